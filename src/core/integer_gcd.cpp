#include "core/integer_gcd.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace rf {
namespace {

namespace mp = boost::multiprecision;

// A magnitude in 32-bit limbs, low first, without high zero limbs.
using Limbs = ChargedVector<uint32_t>;

Limbs limbs_of(const BigInt& v) {
    Limbs out;
    BigInt mag = mp::abs(v);
    mp::export_bits(mag, std::back_inserter(out), 32, false);
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return out;
}

BigInt big_of(const Limbs& l) {
    BigInt v;
    if (!l.empty()) mp::import_bits(v, l.begin(), l.end(), 32, false);
    return v;
}

size_t bit_length(const Limbs& l) {
    if (l.empty()) return 0;
    return 32 * (l.size() - 1) + (32 - static_cast<size_t>(__builtin_clz(l.back())));
}

// Bits [shift, shift + 64) of `l`.
uint64_t bits_from(const Limbs& l, size_t shift) {
    size_t at = shift / 32, off = shift % 32;
    auto limb = [&](size_t i) -> uint64_t { return i < l.size() ? l[i] : 0; };
    uint64_t lo = limb(at) | limb(at + 1) << 32;
    if (off == 0) return lo;
    return lo >> off | limb(at + 2) << (64 - off);
}

// The cofactors of a run of Euclid steps on the leading bits: the pair (a, b) becomes
// (a0 a + a1 b, b0 a + b1 b). Entries stay below 2^31 in magnitude, and a0 and a1 (as b0
// and b1) never have the same sign, so the update below cannot overflow 64 bits.
struct Cofactors {
    int64_t a0 = 1, a1 = 0, b0 = 0, b1 = 1;
    bool identity() const { return a1 == 0; }
};

constexpr int64_t kCofactorLimit = int64_t{1} << 31;

// Steps taken only while the quotient of the leading bits is certain to be the quotient
// of the whole numbers (both bounds agree).
Cofactors leading_steps(uint64_t ah, uint64_t bh) {
    Cofactors m;
    int64_t x = static_cast<int64_t>(ah), y = static_cast<int64_t>(bh);
    for (;;) {
        if (y + m.b0 == 0 || y + m.b1 == 0) break;
        int64_t q = (x + m.a0) / (y + m.b0);
        if (q != (x + m.a1) / (y + m.b1)) break;
        int64_t n0 = m.a0 - q * m.b0, n1 = m.a1 - q * m.b1;
        if (n0 >= kCofactorLimit || n0 <= -kCofactorLimit || n1 >= kCofactorLimit ||
            n1 <= -kCofactorLimit)
            break;
        m = Cofactors{m.b0, m.b1, n0, n1};
        int64_t r = x - q * y;
        x = y;
        y = r;
    }
    return m;
}

// (a, b) <- (a0 a + a1 b, b0 a + b1 b), both known to be non-negative.
void apply_cofactors(Limbs& a, Limbs& b, const Cofactors& m) {
    b.resize(a.size(), 0);
    int64_t ca = 0, cb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int64_t x = a[i], y = b[i];
        int64_t ta = m.a0 * x + m.a1 * y + ca;
        int64_t tb = m.b0 * x + m.b1 * y + cb;
        a[i] = static_cast<uint32_t>(ta);
        b[i] = static_cast<uint32_t>(tb);
        ca = ta >> 32;
        cb = tb >> 32;
    }
    while (!a.empty() && a.back() == 0)
        a.pop_back();
    while (!b.empty() && b.back() == 0)
        b.pop_back();
}

uint64_t small_gcd(uint64_t a, uint64_t b) {
    while (b != 0)
        a = std::exchange(b, a % b);
    return a;
}

} // namespace

BigInt lehmer_gcd(const BigInt& x, const BigInt& y) {
    Limbs a = limbs_of(x), b = limbs_of(y);
    for (;;) {
        if (a.size() < b.size() || (a.size() == b.size() && bit_length(a) < bit_length(b)))
            std::swap(a, b);
        if (b.empty()) return big_of(a);
        size_t n = bit_length(a);
        if (n <= 64) return BigInt(small_gcd(bits_from(a, 0), bits_from(b, 0)));
        size_t shift = n - 62;
        Cofactors m = leading_steps(bits_from(a, shift), bits_from(b, shift));
        if (m.identity()) {
            // No certain step on the leading bits (b is far shorter, say): one division.
            BigInt r = big_of(a) % big_of(b);
            a = std::move(b);
            b = limbs_of(r);
        } else {
            apply_cofactors(a, b, m);
        }
    }
}

} // namespace rf
