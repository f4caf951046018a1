// The UTF-8 encoding of code points, at the bottom so that the operating-system seam and
// the value layer share one encoder.
#pragma once

#include <cstddef>

namespace rf {

// Writes the UTF-8 encoding of one code point to `out` and returns its length (1 to 4).
int encode_utf8(char32_t c, char* out);
// Appends the UTF-8 encoding of one code point to a byte string (of any allocator).
template <class Bytes> void append_utf8(Bytes& out, char32_t c) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(encode_utf8(c, bytes)));
}

} // namespace rf
