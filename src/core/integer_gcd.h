// The greatest common divisor of two big integers by Lehmer's method: most steps of
// Euclid's algorithm are taken on the leading machine words, and the big numbers are
// updated once per run of steps instead of divided at each one.
#pragma once

#include "core/numbers.h"

namespace rf {

// gcd(a, b) >= 0; gcd(0, 0) is 0.
BigInt lehmer_gcd(const BigInt& a, const BigInt& b);

} // namespace rf
