// Helpers shared by the serialisation tests: hex byte strings and raised-error checks.
#pragma once

#include "helpers/test_values.h"
#include "serial/serial_format.h"
#include "support/call.h"
#include "support/failures.h"
#include "support/list.h"
#include "support/symbols.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rf::test {

// Turns hex text into bytes two digits at a time and skips every character that is not a hex
// digit, so spacing is free: "5D C8 00" gives 0x5D, 0xC8, 0x00. A final lone digit never reaches
// the output, so "ABC" gives only 0xAB.
inline std::vector<uint8_t> hex(std::string_view s) {
    std::vector<uint8_t> out;
    unsigned v = 0;
    int digits = 0;
    for (char ch : s) {
        int d = ch >= '0' && ch <= '9'   ? ch - '0'
                : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                         : -1;
        if (d < 0) continue;
        v = v * 16 + static_cast<unsigned>(d);
        // v holds the pending pair and is reset with the count, so each byte starts from zero.
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    return out;
}

// Renders bytes as uppercase two-digit pairs with one space between them and none at either end,
// the form the expected strings use; an empty vector gives an empty string. buf holds the space,
// the two digits and the terminator.
inline std::string to_hex(const std::vector<uint8_t>& b) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// Decoding and encoding through the registered procedures, so that raised failures
// reach the handler of the caller.
inline Value decode(const std::vector<uint8_t>& b, Value transform = False) {
    // The procedure reads from a U8 byte vector, so the bytes are copied into one first.
    Value v = make_hvector(HType::U8, b.size());
    for (size_t i = 0; i < b.size(); ++i)
        hvector_bytes(v)[i] = b[i];
    Value proc = global_value("##u8vector->object");
    // The transform is passed only when truthy; with the default False the procedure is called
    // with the vector alone.
    return transform.truthy() ? apply(proc, {v, transform}) : apply(proc, {v});
}

inline std::vector<uint8_t> encode(Value obj, Value transform = False) {
    Value proc = global_value("##object->u8vector");
    Value v = transform.truthy() ? apply(proc, {obj, transform}) : apply(proc, {obj});
    // The result bytes are copied out up to the byte vector's length field.
    return {hvector_bytes(v), hvector_bytes(v) + v.obj()->length};
}

inline Value read_hex(std::string_view h, Value transform = False) {
    return decode(hex(h), transform);
}

inline std::string write_hex(Value v, Value transform = False) {
    return to_hex(encode(v, transform));
}

// Builds an exact integer from two's-complement bytes given as hex; the tests write them low byte
// first, so "00 00 00 80" is -2^31.
inline Value integer(std::string_view twos_complement_hex) {
    std::vector<uint8_t> b = hex(twos_complement_hex);
    return integer_from_twos_complement(b);
}

} // namespace rf::test
