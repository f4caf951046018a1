/*
 * Checks `lehmer_gcd` against Boost.Multiprecision's `gcd`, on chosen edge cases in both argument
 * orders and on seeded random operands with and without a forced common factor.
 */
#include "core/integer_gcd.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace rf {
namespace {

// Returns F(n) with F(0) = 0. Successive Fibonacci numbers make Euclid's algorithm take the most
// steps for their size.
BigInt fibonacci(int n) {
    BigInt a = 0, b = 1;
    for (int i = 0; i < n; ++i) {
        BigInt t = a + b;
        a = b;
        b = t;
    }
    return a;
}

// Joins `limbs` random 64-bit words, high word first. A zero top word leaves the value shorter
// than `limbs` words.
BigInt random_big(std::mt19937_64& rng, int limbs) {
    BigInt v = 0;
    for (int i = 0; i < limbs; ++i)
        v = (v << 64) + BigInt(rng());
    return v;
}

TEST(LehmerGcd, AgreesWithEuclidOnEdgeCases) {
    BigInt p = (BigInt(1) << 127) - 1; // a prime
    const struct {
        const char* name;
        BigInt a, b;
    } cases[] = {
        {"both zero", 0, 0},
        {"zero and a number", 0, BigInt(12345)},
        {"a number and zero", (BigInt(1) << 200) + 7, 0},
        {"equal", p * 3, p * 3},
        {"one divides the other", p, p * p * 5},
        {"far shorter second", (BigInt(1) << 4000) + 1, BigInt(3)},
        {"negative", -(p * 6), p * 4},
        {"consecutive Fibonacci numbers", fibonacci(3000), fibonacci(3001)},
        {"powers of two", BigInt(1) << 300, BigInt(1) << 170},
        {"common factor 2^40", (BigInt(1) << 40) * 3, (BigInt(1) << 40) * 5},
        {"words just over one", (BigInt(1) << 64) + 1, (BigInt(1) << 64) - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lehmer_gcd(c.a, c.b), boost::multiprecision::gcd(c.a, c.b));
        // The swapped order is checked too, so the larger operand comes both first and second.
        EXPECT_EQ(lehmer_gcd(c.b, c.a), boost::multiprecision::gcd(c.a, c.b));
    }
}

TEST(LehmerGcd, AgreesWithEuclidOnRandomNumbersWithAndWithoutCommonFactors) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        BigInt g = random_big(rng, 1 + i % 3);
        // On odd `i` both operands are multiplied by the same `g`, which forces a common factor;
        // on even `i` only chance gives one. Operand lengths vary independently through `i % 37`
        // and `(i * 7) % 41`.
        BigInt a = random_big(rng, 1 + i % 37) * (i % 2 ? g : 1);
        BigInt b = random_big(rng, 1 + (i * 7) % 41) * (i % 2 ? g : 1);
        EXPECT_EQ(lehmer_gcd(a, b), boost::multiprecision::gcd(a, b));
    }
}

} // namespace
} // namespace rf
