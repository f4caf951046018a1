// The card procedures the tool binds: the native operations over the PC/SC table (the
// tool's native stubs), the card-access procedures over them and the escape switch.
#pragma once

#include "core/call.h"

namespace rf {

// Native operations: each converts its arguments, calls PC/SC and converts the result.
Value prim_tarvo_SCardEstablishContext(Call& c);
Value prim_tarvo_SCardReleaseContext(Call& c);
Value prim_tarvo_SCardListReaders_internal(Call& c);
Value prim_tarvo_SCardConnect_internal(Call& c);
Value prim_tarvo_SCardReconnect_internal(Call& c);
Value prim_tarvo_SCardDisconnect_internal(Call& c);
Value prim_tarvo_SCardTransmit_internal(Call& c);
Value prim_tarvo_SCardControl_internal(Call& c);

// Card access: keyword defaults, the status-word check and re-issues.
Value prim_apdu_result(Call& c);
Value prim_apdu_status(Call& c);
Value prim_tarvo_SCardListReaders(Call& c); // no reader reads as the empty list
Value prim_set_transmit_protocol(Call& c);
Value prim_tarvo_SCardConnect(Call& c);
Value prim_tarvo_SCardReconnect(Call& c);
Value prim_tarvo_SCardDisconnect(Call& c);
Value prim_tarvo_SCardTransmit(Call& c);
Value prim_tarvo_SCardControl(Call& c);
Value prim_SCardControl(Call& c);
Value prim_SCardConnect_withsafe(Call& c);
// Adds to set-transmit-protocol (label 0 given) the closure entry of the transmit
// procedures it makes; run once, when set-transmit-protocol is made.
void add_transmit_entry(Value set_transmit_protocol);

// tarvo-changeRegedit: sets the readers' escape-command switch.
Value prim_tarvo_changeRegedit(Call& c);

} // namespace rf
