// Text procedures: split and its field rule, filter, substring tests and slices,
// accumulate, ASCII case folding.
#pragma once

#include "core/call.h"

#include <string_view>

namespace rf {

// The field rule: the fields of `text` (a string) cut at each character equal to `sep`,
// as a fresh list of fresh strings. A `sep` that is not a character matches nothing.
Value split_fields(std::u32string_view text, Value sep);

Value prim_split(Call& c);
Value prim_filter(Call& c);
Value prim_substring_eq(Call& c); // substring=?
Value prim_string_head(Call& c);
Value prim_string_tail(Call& c);
Value prim_string_slice(Call& c);
Value prim_accumulate(Call& c);
Value prim_toLowerChar(Call& c);
Value prim_toUpperChar(Call& c);
Value prim_toLowerString(Call& c);
Value prim_toUpperString(Call& c);

// The host of `split`, whose closure entry the fields procedures run; set at registration.
void set_split_host(Value split_main);

} // namespace rf
