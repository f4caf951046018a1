#include "package/package.h"

namespace rf {

void register_serialisation_procedures() {}

} // namespace rf
