/*
 * Registers TEAEncrypt as a tool stub and TEAEncryptAll as a procedure, both taking two arguments.
 */
#include "commands/commands.h"
#include "commands/tea.h"
#include "support/tool_procedures.h"

namespace rf {

void register_tea_procedures() {
    make_tool_stub(12, "TEAEncrypt", prim_TEAEncrypt, 2, 2);
    make_tool_procedure("TEAEncryptAll", prim_TEAEncryptAll, 2, 2);
}

} // namespace rf
