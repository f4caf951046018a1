// Exact integers as two's-complement byte strings, for the serialisation format.
//
// Works on the big-integer layout directly (sign in `sub`, 32-bit magnitude limbs, low
// first) so the format needs nothing from the arithmetic beyond the object layout.
#include "serial/serial_format.h"

#include "core/heap.h"

#include <cstring>

namespace rf {
namespace {

const uint32_t* bignum_limbs(Value v) {
    return reinterpret_cast<const uint32_t*>(v.obj() + 1);
}

// Two's complement negation in place (invert, add one).
void negate(ChargedVector<uint8_t>& b) {
    unsigned carry = 1;
    for (auto& byte : b) {
        unsigned x = static_cast<uint8_t>(~byte) + carry;
        byte = static_cast<uint8_t>(x);
        carry = x >> 8;
    }
}

// The length of a two's-complement byte string without its redundant sign bytes on top
// (at least one byte).
size_t significant_length(std::span<const uint8_t> b) {
    size_t n = b.size();
    while (n > 1) {
        uint8_t top = b[n - 1], next = b[n - 2];
        if ((top == 0x00 && !(next & 0x80)) || (top == 0xFF && (next & 0x80)))
            --n;
        else
            break;
    }
    return n;
}

} // namespace

ChargedVector<uint8_t> integer_twos_complement(Value n) {
    ChargedVector<uint8_t> b;
    if (n.is_fixnum()) {
        auto u = static_cast<uint64_t>(static_cast<int64_t>(n.fixnum_value()));
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<uint8_t>(u >> (8 * i)));
    } else {
        const uint32_t* limbs = bignum_limbs(n);
        size_t len = n.obj()->length;
        b.reserve(len * 4 + 1);
        for (size_t i = 0; i < len; ++i)
            for (int k = 0; k < 4; ++k)
                b.push_back(static_cast<uint8_t>(limbs[i] >> (8 * k)));
        b.push_back(0); // room for the sign bit
        if (n.obj()->sub == 1) negate(b);
    }
    b.resize(significant_length(b));
    return b;
}

Value integer_from_twos_complement(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return Value::fixnum(0);
    if (bytes.size() == 1) return Value::fixnum(static_cast<int8_t>(bytes[0])); // the usual case
    bool negative = (bytes.back() & 0x80) != 0;
    // Every small integer takes at most 8 bytes once a padded encoding loses its sign bytes.
    size_t len = significant_length(bytes);
    if (len <= 8) {
        uint64_t u = negative ? ~uint64_t{0} : 0;
        for (size_t i = 0; i < len; ++i) {
            u &= ~(uint64_t{0xFF} << (8 * i));
            u |= uint64_t{bytes[i]} << (8 * i);
        }
        auto v = static_cast<int64_t>(u);
        if (Value::fits_fixnum(v)) return Value::fixnum(static_cast<intptr_t>(v));
    }
    // Magnitude, little-endian.
    ChargedVector<uint8_t> mag(bytes.begin(), bytes.end());
    if (negative) negate(mag);
    while (!mag.empty() && mag.back() == 0)
        mag.pop_back();
    size_t nlimbs = (mag.size() + 3) / 4;
    auto* o = static_cast<Object*>(heap_alloc(sizeof(Object) + nlimbs * 4));
    o->kind = Kind::Bignum;
    o->sub = negative ? 1 : 0;
    o->length = static_cast<uint32_t>(nlimbs);
    auto* limbs = reinterpret_cast<uint32_t*>(o + 1);
    for (size_t i = 0; i < mag.size(); ++i)
        limbs[i / 4] |= uint32_t{mag[i]} << (8 * (i % 4));
    return Value::object(o);
}

} // namespace rf
