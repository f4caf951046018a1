/*
 * Restores card tests' shared state: drops the PC/SC connection and rebinds tarvo-SCardTransmit to
 * the tool's procedure.
 */
#include "helpers/card_state.h"

#include "card/native_state.h"
#include "core/symbols.h"
#include "tool/tool_procedures.h"

namespace rf::test {

void reset_card_state() {
    reset_card_connection();
    define_global("tarvo-SCardTransmit", provided_tool_procedure("tarvo-SCardTransmit"));
}

} // namespace rf::test
