/*
 * Registers the seven firmware-update commands of reader_commands.h under their cmd- names.
 */
#include "commands/commands.h"
#include "commands/reader_commands.h"
#include "support/tool_procedures.h"

namespace rf {

// The two numbers after each handler equal the argument count the header gives it: 0 for the
// getters and endUpdate, 1 for sendFT, sendCheck and sendUpdateCode, and 2 for checkAddr.
void register_command_procedures() {
    make_tool_procedure("cmd-getFirmwareVersion", prim_cmd_getFirmwareVersion, 0, 0);
    make_tool_procedure("cmd-getFirmwareRunningAreaCode", prim_cmd_getFirmwareRunningAreaCode, 0,
                        0);
    make_tool_procedure("cmd-checkUIDBeforeJumpBOOT-sendFT", prim_cmd_checkUIDBeforeJumpBOOT_sendFT,
                        1, 1);
    make_tool_procedure("cmd-checkUIDBeforeJumpBOOT-sendCheck",
                        prim_cmd_checkUIDBeforeJumpBOOT_sendCheck, 1, 1);
    make_tool_procedure("cmd-checkAddr", prim_cmd_checkAddr, 2, 2);
    make_tool_procedure("cmd-sendUpdateCode", prim_cmd_sendUpdateCode, 1, 1);
    make_tool_procedure("cmd-endUpdate", prim_cmd_endUpdate, 0, 0);
}

} // namespace rf
