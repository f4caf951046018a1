/*
 * Converts between byte vectors and hex text.
 */
#include "helpers/hex_bytes.h"

#include <cstdio>

namespace rf::test {

std::vector<uint8_t> hex(std::string_view s) {
    std::vector<uint8_t> out;
    unsigned v = 0;
    int digits = 0;
    for (char ch : s) {
        // Value of a hex digit in either case, or -1 for anything else.
        int d = ch >= '0' && ch <= '9'   ? ch - '0'
                : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                         : -1;
        // Non-digits are skipped, so "0A ff" and "0aff" both give {10, 255}; a lone trailing digit
        // is dropped.
        if (d < 0) continue;
        v = v * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    return out;
}

std::string to_hex(const std::vector<uint8_t>& b) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        // Only bytes after the first get a leading blank: {10, 255} becomes "0A FF"; buf fits a
        // blank, two digits and the terminator.
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

} // namespace rf::test
