#include "support/support.h"

namespace rf {

void register_byteorder_procedures() {}

} // namespace rf
