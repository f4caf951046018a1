// Checks of the failure records that procedures raise.
#pragma once

#include "core/failures.h"

#include <string>
#include <string_view>

namespace rf::test {

// The name of the procedure a failure record shows as failing (its operator).
std::string failing_operator(Value rec);

// Checks a type error: its operator, the failing argument's position and expected type.
void expect_type_error(Value raised, std::string_view op, int arg, TypeId type);

// The arguments recorded in a failure, as text.
std::string failure_args(Value rec);

} // namespace rf::test
