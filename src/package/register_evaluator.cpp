#include "package/package.h"

namespace rf {

void register_evaluator_procedures() {}

} // namespace rf
