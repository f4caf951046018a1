// Values as texts for comparisons: a compact text of lists, strings, characters and
// numbers, the written form and the display text of a failure, and texts without the
// serial numbers that vary from run to run.
#pragma once

#include "core/value.h"

#include <string>
#include <string_view>

namespace rf::test {

// A compact text: (1 "ab" #\c (x)), #t, #f, #!eof, #!void, 3.5, sym, #<proc>, #<failure>.
std::string compact_text(Value v);

// The number a text denotes; a text that denotes none is a test failure.
Value number_from_text(std::string_view text);

// A text of code points as UTF-8 (the tests' texts are ASCII).
std::string utf8(std::u32string_view text);
// The written form of a value, as UTF-8.
std::string written(Value v);
// The display text of a raised failure, as UTF-8.
std::string display_text(Value raised);

// The text with every serial number ("#" and digits) shown as "#N".
std::string without_serials(const std::string& text);

} // namespace rf::test
