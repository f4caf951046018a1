#include "support/support.h"

namespace rf {

void register_text_procedures() {}

} // namespace rf
