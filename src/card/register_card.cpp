/*
 * Start-up registration of the card procedures: native operations first, then card access.
 */
#include "card/card.h"
#include "card/card_internal.h"

namespace rf {

void register_card_procedures() {
    register_native_card_operations();
    register_card_access_procedures();
}

} // namespace rf
