// The written form of values (write, object->string) and their display form (display).
#pragma once

#include "core/charged.h"
#include "core/value.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace rf {

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

// Appends the written form (or, with `display`, the display form) of `v` to `out`. With a
// `stop` count, writing ends soon after `out` holds more than `stop` characters, so a
// huge value costs no more than its first characters.
void append_form(ChargedText& out, Value v, bool display, size_t stop = kNoLimit);

ChargedText written_form(Value v);
ChargedText display_form(Value v);
// The written form cut as object->string cuts it: a form longer than `limit` characters
// becomes its first limit-3 characters and "..." (for limits below 3, that many dots).
ChargedText written_form_limited(Value v, size_t limit);
// Applies that cut to a text.
ChargedText cut_to_limit(ChargedText text, size_t limit);

// The written form of a string's characters between double quotes, escaped.
void append_string_literal(ChargedText& out, std::u32string_view chars);
// The serial number a procedure or other unnamed object is shown with; stable for the run.
uint64_t object_serial(Value v);

// The bytes sent to the console for a text: characters up to 255 as one byte each, any
// other character in UTF-8.
ChargedString console_bytes(std::u32string_view text);
// Writes the text to standard output and flushes.
void write_stdout(std::u32string_view text);

ChargedText ascii_u32(std::string_view ascii);

} // namespace rf
