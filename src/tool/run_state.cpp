#include "tool/run_state.h"

namespace rf {

ToolState tool_state;

} // namespace rf
