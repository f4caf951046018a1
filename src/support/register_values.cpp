#include "support/support.h"

namespace rf {

void register_values_procedures() {}

} // namespace rf
