/*
 * Holds the single connection record; reset clears every field except the transmit entry, which it
 * saves and then restores.
 */
#include "card/native_state.h"

namespace rf {

CardConnection card_connection;

void reset_card_connection() {
    Value transmit_entry = card_connection.transmit_entry;
    card_connection = CardConnection{};
    card_connection.transmit_entry = transmit_entry;
}

} // namespace rf
