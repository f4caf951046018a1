#include "commands/commands.h"

namespace rf {

void register_command_procedures() {}

} // namespace rf
