#include "card/card.h"
#include "commands/commands.h"
#include "eval/package.h"
#include "support/failures.h"
#include "support/support.h"
#include "tool/tool.h"

namespace rf {

void init_system() {
    static bool done = false;
    if (done) return;
    done = true;
    init_failures();
    register_values_procedures();
    register_guard_procedures();
    register_text_procedures();
    register_file_procedures();
    register_bytelist_procedures();
    register_byteorder_procedures();
    register_evaluator_procedures();
    register_builtin_procedures();
    register_serialisation_procedures();
    register_card_procedures();
    register_registry_switch_procedures();
    register_command_procedures();
    register_tea_procedures();
    register_tool_procedures();
}

} // namespace rf
