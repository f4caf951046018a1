#include "support/support.h"

namespace rf {

void register_bytelist_procedures() {}

} // namespace rf
