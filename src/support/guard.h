// The run guard's report and the native glue's ways of raising an error.
#pragma once

#include "support/value.h"

#include <cstdint>
#include <string>

namespace rf {

// Raises, through the procedure bound to `c-throw-exception`, an error object whose message
// is `tag`, " :: " and `code` in lower-case hexadecimal. Never returns: should a handler
// answer the raise with a value, the enclosing call (the native glue's own procedure)
// returns that value (see ReturnSignal).
[[noreturn]] void c_throw_exception(const char* tag, uint32_t code);
// Raises, through `show-error-msg`, an error object with the message `text`. Never returns,
// as c_throw_exception.
[[noreturn]] void show_error_msg(const char* text);

// The notice the run guard writes for a raised value: "Notice:\n\t", the line, a line feed.
std::u32string guard_notice(Value raised);

} // namespace rf
