// The run guard's report and the native glue's ways of raising an error.
#pragma once

#include "core/call.h"
#include "core/charged.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rf {

// Raises, through the procedure bound to `c-throw-exception`, an error object whose message
// is `tag`, " :: " and `code` in lower-case hexadecimal. Never returns: should a handler
// answer the raise with a value, the enclosing call (the native glue's own procedure)
// returns that value (see ReturnSignal).
[[noreturn]] void c_throw_exception(const char* tag, uint32_t code);
// Raises, through `show-error-msg`, an error object with the message `text`. Never returns,
// as c_throw_exception.
[[noreturn]] void show_error_msg(const char* text);

// The message of an error raised for a numeric result code: `tag`, " :: " and `code` (a
// number) in lower-case hexadecimal, as in "tarvo-SCardListReaders :: 8010002e".
ChargedText coded_message(std::u32string_view tag, Value code);
ChargedText coded_message(std::u32string_view tag, uint32_t code);

// The notice the run guard writes for a raised value: "Notice:\n\t", the line, a line feed.
// A notice that would run the heap out is the notice of that heap overflow.
ChargedText guard_notice(Value raised);

// The tool's guard and error procedures.
Value prim_c_throw_exception(Call& c); // c-throw-exception: raises "tag :: code"
Value prim_show_error_msg(Call& c);    // show-error-msg: raises the text
Value prim_run_with_safe(Call& c);     // run-with-safe: runs a thunk under the run guard
Value prim_se(Call& c);                // se: a thunk's value, or its failure as text
// error, error-exception?, raise, with-exception-handler and their kin.
void register_error_procedures();

} // namespace rf
