#include "card/card.h"

namespace rf {

void register_registry_switch_procedures() {}

} // namespace rf
