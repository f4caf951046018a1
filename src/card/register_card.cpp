#include "card/card.h"

namespace rf {

void register_card_procedures() {}

} // namespace rf
