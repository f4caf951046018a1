#include "support/support.h"

namespace rf {

void register_file_procedures() {}

} // namespace rf
