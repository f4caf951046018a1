#include "commands/commands.h"

namespace rf {

void register_tea_procedures() {}

} // namespace rf
