// Start-up registration of the card-access procedures.
#pragma once

namespace rf {

void register_card_procedures();            // native layer and card-access procedures
void register_registry_switch_procedures(); // tarvo-changeRegedit

} // namespace rf
