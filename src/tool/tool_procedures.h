// The procedures the tool binds by name when it starts.
//
// Start-up makes them from the tool's table and hands each over here under its name; the
// program's entry binds them to their names in the table's order before it runs anything.
// Tests hand over their own procedures in place of the real ones.
#pragma once

#include "core/value.h"

#include <string_view>

namespace rf {

// Hands over `proc` for binding under `name` (in place of any handed over before).
void provide_tool_procedure(std::string_view name, Value proc);
// The procedure handed over for `name`, or false when none was.
Value provided_tool_procedure(std::string_view name);

} // namespace rf
