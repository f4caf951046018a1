// Nodes with a stepper of their own, and the check of the call a step handler receives.
#pragma once

#include "core/value.h"

#include <cstddef>

namespace rf::test {

// Gives `node` a stepper of its own whose word k holds `handler`; returns the node.
Value with_step(Value node, size_t k, Value handler);

// Checks the one call a step handler recorded first (in recorded()): false, `node`,
// `frame`, and the continuation that takes the step, which it hands back in `continuation`.
void expect_step_handler_call(Value node, Value frame, Value& continuation);

} // namespace rf::test
