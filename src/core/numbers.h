// Numbers: exact integers (small and big), exact rationals, reals and complex numbers.
//
// Small integers are immediate values; integers outside -2^29..2^29-1 are big integers
// (heap objects holding their magnitude in 32-bit limbs). Every constructor returns the
// canonical form: a big integer that fits the small range becomes a small integer, a
// rational with denominator 1 becomes an integer, a rational is kept in lowest terms.
#pragma once

#include "core/call.h"
#include "core/charged.h"
#include "core/objects.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace rf {

// An integer of any size, its limbs charged against the heap while the arithmetic holds them.
using BigInt = boost::multiprecision::number<boost::multiprecision::cpp_int_backend<
    0, 0, boost::multiprecision::signed_magnitude, boost::multiprecision::unchecked,
    Charged<boost::multiprecision::limb_type>>>;

// ---- kinds ----
bool is_number(Value v);
bool is_real(Value v);            // exact integer, exact rational or real
bool is_rational_number(Value v); // exact, or a finite real
bool is_exact_integer(Value v);   // small or big
bool is_exact_rational(Value v);  // exact integer or ratnum
bool is_bignum(Value v);
bool is_ratnum(Value v);
bool is_cpxnum(Value v);
bool is_exact(Value v); // exact integer or exact rational (or complex of exact parts)

// ---- exact integers ----
Value make_integer(long long v);
Value make_integer(unsigned long long v);
Value make_integer(const BigInt& v);
BigInt to_bigint(Value exact_integer);
// The value when it fits, else nothing.
std::optional<long long> to_int64(Value exact_integer);
// The low 64 bits of the value in two's complement (any size of integer).
uint64_t low_bits64(Value exact_integer);

// ---- other numbers ----
Value make_ratnum(const BigInt& num, const BigInt& den); // normalises; den != 0
Value make_complex(Value re, Value im);                  // im exact 0 gives re
Value ratnum_numerator(Value q);
Value ratnum_denominator(Value q);
double to_double(Value real);

// ---- arithmetic, as the procedures +, -, *, / ... compute it. Each failure (a
// non-number, a division by zero) is raised for the call `c` with argument position
// `pos` of the offending operand. ----
// `pos_a` and `pos_b` are the argument positions of a and b in `c` (for a fold over
// many arguments, the position of each operand).
Value num_add(const Call& c, Value a, Value b, int pos_a = 1, int pos_b = 2);
Value num_sub(const Call& c, Value a, Value b, int pos_a = 1, int pos_b = 2);
Value num_mul(const Call& c, Value a, Value b, int pos_a = 1, int pos_b = 2);
Value num_div(const Call& c, Value a, Value b, int pos_a = 1, int pos_b = 2);
Value num_quotient(const Call& c, Value a, Value b, int pos_a = 1, int pos_b = 2);
Value num_remainder(const Call& c, Value a, Value b, int pos_a = 1, int pos_b = 2);
Value num_modulo(const Call& c, Value a, Value b, int pos_a = 1, int pos_b = 2);
// -1, 0, 1; both must be real (a type error names REAL otherwise). A NaN operand makes
// the pair unordered: the result is then kUnordered.
constexpr int kUnordered = 2;
int num_compare(const Call& c, Value a, Value b, int pos_a = 1, int pos_b = 2);
bool num_equal(Value a, Value b); // `=` of two numbers, exactness ignored
// Negation and the conversions between exact and inexact.
Value num_negate(const Call& c, Value a, int pos = 1);
Value to_inexact(Value n);                           // any number
Value to_exact(const Call& c, Value n, int pos = 1); // raises for NaN and infinities
bool num_is_zero(Value n);
int num_sign(Value real);       // -1, 0, 1 (0 for NaN)
bool is_integer_value(Value v); // exact integer, or a real with an integral value
// Exact rational of a finite double, exactly.
Value exact_of_double(double d);

// Written form of a number in base 10 (or `radix` for exact numbers).
std::string number_to_string(Value n, int radix = 10);
// Written form of a real (its shortest round-trip digits placed as the written form places
// them: "0.", ".05", "100.", "1e21", "+nan.0").
std::string flonum_to_string(double d);
// Reads a number in the given radix (2, 8, 10, 16); false when the text is not a number.
Value string_to_number(std::u32string_view text, int radix = 10);

} // namespace rf
