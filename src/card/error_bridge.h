// How native code raises: a failed platform call becomes an error object through the
// tool procedures `c-throw-exception` and `show-error-msg`, reached by their names.
#pragma once

#include "support/objects.h"

#include <cstdint>
#include <string_view>

namespace rf {

// Raises the error "<tag> :: <code in lower-case hex>" with no parameters.
[[noreturn]] void c_throw_exception(std::string_view tag, uint32_t code);
// Raises the error `message` with no parameters.
[[noreturn]] void show_error_msg(std::string_view message);

// Thrown when a handler returned from one of the raises above: the native operation
// stops at once and returns the handler's value instead of continuing its platform work.
struct NativeExit {
    Value value;
};

} // namespace rf
