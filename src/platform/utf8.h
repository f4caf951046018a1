// The UTF-8 encoding of code points, at the bottom so that the operating-system seam and
// the value layer share one encoder.
#pragma once

#include <string>

namespace rf {

// Appends the UTF-8 encoding of one code point.
void append_utf8(std::string& out, char32_t c);

} // namespace rf
