// The procedures the tool binds by name when it starts.
//
// Each subsystem makes its share of them at start-up and hands them over here; the
// program's entry binds them to their names in its fixed order before it runs anything.
// None of them is registered as a primitive (serialised references cannot name them),
// except the tool's native stubs, which are registered under their stub names.
#pragma once

#include "support/objects.h"

#include <string_view>

namespace rf {

// A tool procedure named `name`, handed over for binding.
Value make_tool_procedure(std::string_view name, PrimFn fn, int min_args, int max_args);
// Native stub number `k` of the tool's module: registered as " start_update#k" and
// handed over for binding under `name`.
Value make_tool_stub(int k, std::string_view name, PrimFn fn, int min_args, int max_args);
// Hands over an already made procedure.
void provide_tool_procedure(std::string_view name, Value proc);
// The procedure handed over for `name`, or false when none was.
Value provided_tool_procedure(std::string_view name);

} // namespace rf
