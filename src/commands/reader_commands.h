// The reader's firmware-update commands, carried in escape frames through `SCardControl`.
#pragma once

#include "core/call.h"

namespace rf {

Value prim_cmd_getFirmwareVersion(Call& c);               // () -> version text, "1.05"
Value prim_cmd_getFirmwareRunningAreaCode(Call& c);       // () -> running area code
Value prim_cmd_checkAddr(Call& c);                        // (start max-length) -> answer
Value prim_cmd_checkUIDBeforeJumpBOOT_sendFT(Call& c);    // (ft-code) -> answer
Value prim_cmd_checkUIDBeforeJumpBOOT_sendCheck(Call& c); // (check-byte) -> answer
Value prim_cmd_sendUpdateCode(Call& c);                   // (image-block) -> answer
Value prim_cmd_endUpdate(Call& c);                        // () -> answer

} // namespace rf
