#include "support/support.h"

namespace rf {

void register_guard_procedures() {}

} // namespace rf
