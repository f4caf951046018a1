#include "package/package.h"

namespace rf {

void register_builtin_procedures() {}

} // namespace rf
