// The card tests' one reset point.
#pragma once

namespace rf::test {

// Forgets the PC/SC state and puts the start binding of tarvo-SCardTransmit back.
void reset_card_state();

} // namespace rf::test
