/*
 * Lets native code raise tool errors: each function calls the named tool procedure, then throws
 * NativeExit with whatever value came back, which ends the native operation at once.
 */
#include "card/error_bridge.h"

#include "support/call.h"
#include "support/numbers.h"

namespace rf {

void c_throw_exception(std::string_view tag, uint32_t code) {
    Value v = call_global("c-throw-exception",
                          {make_string(tag), make_integer(static_cast<unsigned long long>(code))});
    throw NativeExit{v};
}

void show_error_msg(std::string_view message) {
    Value v = call_global("show-error-msg", {make_string(message)});
    throw NativeExit{v};
}

} // namespace rf
