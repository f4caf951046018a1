// Registration of the card-access areas, called from register_card_procedures().
#pragma once

namespace rf {

void register_native_card_operations(); // the eight native operations
void register_card_access_procedures(); // the procedures over them

} // namespace rf
