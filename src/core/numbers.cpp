/*
 * Implements the numeric tower of fixnums, bignums, ratnums, flonums and cpxnums, with predicates,
 * constructors, arithmetic, comparison, printing and parsing. Each public operation classifies its
 * operands with level_of and raises type errors at the operand's Call position. It then dispatches
 * to a fixnum fast path, to BigInt or rational arithmetic, to double arithmetic when any operand
 * is a flonum, or to part-wise complex arithmetic. Results go back through make_integer,
 * make_ratnum or make_complex, so in-range integers are fixnums, ratios are reduced with a
 * positive denominator, and an exact-zero imaginary part disappears. The bignum limb layout is
 * read and written only by alloc_bignum, bignum_value and low_bits64.
 */
#include "core/numbers.h"

#include "core/failures.h"
#include "core/heap.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace rf {
namespace mp = boost::multiprecision;

namespace {

// ---- big integer storage: sign in `sub`, magnitude in 32-bit limbs, low first ----

uint32_t* limbs(Value b) {
    // The limbs start right after the Object header; alloc_bignum sizes each allocation to hold
    // `length` of them.
    return reinterpret_cast<uint32_t*>(b.obj() + 1);
}

// Exports the magnitude as 32-bit chunks, least significant first (the false argument), and copies
// them behind a fresh header. The sign is kept apart in sub, 1 for negative. Callers go through
// make_integer so that values in fixnum range never become bignums.
Value alloc_bignum(const BigInt& v) {
    BigInt mag = mp::abs(v);
    ChargedVector<uint32_t> parts;
    mp::export_bits(mag, std::back_inserter(parts), 32, false);
    auto* o = static_cast<Object*>(heap_alloc(sizeof(Object) + parts.size() * sizeof(uint32_t)));
    o->kind = Kind::Bignum;
    o->sub = v < 0 ? 1 : 0;
    o->length = static_cast<uint32_t>(parts.size());
    Value b = Value::object(o);
    if (!parts.empty()) std::memcpy(limbs(b), parts.data(), parts.size() * sizeof(uint32_t));
    return b;
}

BigInt bignum_value(Value b) {
    BigInt mag;
    uint32_t n = b.obj()->length;
    // Import mirrors the export in alloc_bignum, with the same chunk width and order; with no
    // limbs the magnitude stays 0.
    if (n > 0) mp::import_bits(mag, limbs(b), limbs(b) + n, 32, false);
    return b.obj()->sub ? BigInt(-mag) : mag;
}

// Levels of the numeric tower, in the order of contagion.
enum class Level { Integer, Ratnum, Flonum, Cpxnum, None };

// Fixnums and bignums share Integer. Non-objects and objects of any non-numeric kind give None,
// which the checked_ helpers turn into type errors.
Level level_of(Value v) {
    if (v.is_fixnum()) return Level::Integer;
    if (!v.is_object()) return Level::None;
    switch (kind_of(v)) {
    case Kind::Bignum:
        return Level::Integer;
    case Kind::Ratnum:
        return Level::Ratnum;
    case Kind::Flonum:
        return Level::Flonum;
    case Kind::Cpxnum:
        return Level::Cpxnum;
    case Kind::String:
    case Kind::Symbol:
    case Kind::Keyword:
    case Kind::Pair:
    case Kind::Vector:
    case Kind::HVector:
    case Kind::Structure:
    case Kind::Label:
    case Kind::Closure:
    case Kind::Box:
    case Kind::Promise:
    case Kind::Values:
    case Kind::GlobalVar:
    case Kind::Continuation:
    case Kind::Frame:
    case Kind::WeakTable:
    case Kind::Extension6:
    case Kind::Extension7:
        break;
    }
    return Level::None;
}

struct Ratio {
    BigInt num;
    BigInt den;
};

Ratio ratio_of(Value v) { // v exact rational
    // Precondition: v is a fixnum, bignum or ratnum. A ratnum keeps numerator and denominator as
    // exact integer Values in words 0 and 1, and an integer reads as n/1.
    if (is_ratnum(v)) return {to_bigint(v.obj()->word(0)), to_bigint(v.obj()->word(1))};
    return {to_bigint(v), BigInt(1)};
}

Value make_ratio(BigInt num, BigInt den) {
    return make_ratnum(num, den);
}

double ratio_to_double(const BigInt& num, const BigInt& den) {
    // The quotient is formed exactly as a rational and only then converted to double, rather than
    // converting numerator and denominator separately.
    mp::cpp_rational q(num, den);
    return q.convert_to<double>();
}

// The operand check shared by the arithmetic: a non-number is a type error at its position.
Level checked_level(const Call& c, Value v, int pos) {
    Level l = level_of(v);
    if (l == Level::None) raise_type_error(c, pos, TypeId::Number);
    return l;
}

Level checked_real_level(const Call& c, Value v, int pos) {
    Level l = level_of(v);
    // Complex numbers are rejected here as well as non-numbers, so ordering comparisons only ever
    // see reals.
    if (l == Level::None || l == Level::Cpxnum) raise_type_error(c, pos, TypeId::Real);
    return l;
}

// A real acts as a complex number with an exact-zero imaginary part, so complex arithmetic,
// equality and printing can treat every operand alike.
Value real_part(Value v) {
    return is_cpxnum(v) ? v.obj()->word(0) : v;
}
Value imag_part(Value v) {
    return is_cpxnum(v) ? v.obj()->word(1) : Value::fixnum(0);
}

bool is_integral_double(double d) {
    // isfinite runs first, so infinities and NaN are never integral.
    return std::isfinite(d) && std::floor(d) == d;
}

// Integer operand of quotient, remainder, modulo, gcd ...: exact, or a real with an
// integral value.
void check_integer(const Call& c, Value v, int pos) {
    // Accepts 7 and 7.0 but raises for 7.5, 1/2 or +inf.0.
    if (!is_integer_value(v)) raise_type_error(c, pos, TypeId::Integer);
}

} // namespace

// ---- kinds ----

bool is_bignum(Value v) {
    return has_kind(v, Kind::Bignum);
}
bool is_ratnum(Value v) {
    return has_kind(v, Kind::Ratnum);
}
bool is_cpxnum(Value v) {
    return has_kind(v, Kind::Cpxnum);
}
bool is_number(Value v) {
    return level_of(v) != Level::None;
}
bool is_real(Value v) {
    Level l = level_of(v);
    return l != Level::None && l != Level::Cpxnum;
}
bool is_rational_number(Value v) {
    Level l = level_of(v);
    if (l == Level::Integer || l == Level::Ratnum) return true;
    // A flonum counts as rational only when finite, so +inf.0 and +nan.0 are real but not
    // rational.
    return l == Level::Flonum && std::isfinite(flonum_value(v));
}
bool is_exact_integer(Value v) {
    return v.is_fixnum() || is_bignum(v);
}
bool is_exact_rational(Value v) {
    return is_exact_integer(v) || is_ratnum(v);
}
bool is_exact(Value v) {
    if (is_exact_rational(v)) return true;
    // A cpxnum is exact only when both of its parts are.
    if (is_cpxnum(v)) return is_exact_rational(real_part(v)) && is_exact_rational(imag_part(v));
    return false;
}
bool is_integer_value(Value v) {
    if (is_exact_integer(v)) return true;
    // A flonum qualifies by integral value: 3.0 does, 3.5 does not.
    if (is_flonum(v)) return is_integral_double(flonum_value(v));
    return false;
}

// ---- exact integers ----

Value make_integer(long long v) {
    // Values inside the fixnum range stay immediate; only larger magnitudes allocate.
    if (Value::fits_fixnum(v)) return Value::fixnum(static_cast<intptr_t>(v));
    return alloc_bignum(BigInt(v));
}

Value make_integer(unsigned long long v) {
    // The unsigned overload needs only the upper bound, as it cannot be negative.
    if (v <= static_cast<unsigned long long>(Value::kFixnumMax))
        return Value::fixnum(static_cast<intptr_t>(v));
    return alloc_bignum(BigInt(v));
}

Value make_integer(const BigInt& v) {
    // The range check is done on the BigInt, so convert_to only ever sees a value that fits a
    // fixnum.
    if (v >= Value::kFixnumMin && v <= Value::kFixnumMax)
        return Value::fixnum(static_cast<intptr_t>(v.convert_to<long long>()));
    return alloc_bignum(v);
}

BigInt to_bigint(Value v) {
    // Precondition: an exact integer; any non-fixnum is read as a bignum.
    if (v.is_fixnum()) return BigInt(static_cast<long long>(v.fixnum_value()));
    return bignum_value(v);
}

std::optional<long long> to_int64(Value v) {
    if (v.is_fixnum()) return static_cast<long long>(v.fixnum_value());
    // Non-integers give nothing, as do bignums outside the long long range.
    if (!is_bignum(v)) return std::nullopt;
    BigInt b = bignum_value(v);
    if (b < std::numeric_limits<long long>::min() || b > std::numeric_limits<long long>::max())
        return std::nullopt;
    return b.convert_to<long long>();
}

uint64_t low_bits64(Value v) {
    if (v.is_fixnum()) return static_cast<uint64_t>(static_cast<long long>(v.fixnum_value()));
    // Only the lowest two limbs affect 64 bits. For a negative value, the low 64 bits of the
    // magnitude are negated in two's complement, so magnitude 2^40 with sub 1 gives 2^64 - 2^40.
    uint32_t n = v.obj()->length;
    uint64_t mag = 0;
    if (n > 0) mag = limbs(v)[0];
    if (n > 1) mag |= static_cast<uint64_t>(limbs(v)[1]) << 32;
    return v.obj()->sub ? ~mag + 1 : mag;
}

// ---- other numbers ----

Value make_ratnum(const BigInt& num, const BigInt& den) {
    // Moves the sign to the numerator and then reduces by the gcd, so 6/-4 becomes -6/4 and then
    // -3/2. A zero numerator reduces to 0/1, and any ratio whose reduced denominator is 1 comes
    // back as an integer.
    BigInt n = num, d = den;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    BigInt g = mp::gcd(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    if (d == 1) return make_integer(n);
    Value nv = make_integer(n);
    Value dv = make_integer(d);
    Value q = make_words_object(Kind::Ratnum, 2);
    q.obj()->word(0) = nv;
    q.obj()->word(1) = dv;
    return q;
}

Value make_complex(Value re, Value im) {
    // Only an exact fixnum zero drops the imaginary part; an inexact 0.0 keeps the cpxnum, so
    // 1+0.0i stays complex.
    if (im.is_fixnum() && im.fixnum_value() == 0) return re;
    Value z = make_words_object(Kind::Cpxnum, 2);
    z.obj()->word(0) = re;
    z.obj()->word(1) = im;
    return z;
}

Value ratnum_numerator(Value q) {
    return q.obj()->word(0);
}
Value ratnum_denominator(Value q) {
    return q.obj()->word(1);
}

// Complex numbers and non-numbers yield NaN rather than raising.
double to_double(Value v) {
    if (v.is_fixnum()) return static_cast<double>(v.fixnum_value());
    switch (kind_of(v)) {
    case Kind::Flonum:
        return flonum_value(v);
    case Kind::Bignum:
        return bignum_value(v).convert_to<double>();
    case Kind::Ratnum: {
        Ratio r = ratio_of(v);
        return ratio_to_double(r.num, r.den);
    }
    case Kind::Cpxnum:
    case Kind::String:
    case Kind::Symbol:
    case Kind::Keyword:
    case Kind::Pair:
    case Kind::Vector:
    case Kind::HVector:
    case Kind::Structure:
    case Kind::Label:
    case Kind::Closure:
    case Kind::Box:
    case Kind::Promise:
    case Kind::Values:
    case Kind::GlobalVar:
    case Kind::Continuation:
    case Kind::Frame:
    case Kind::WeakTable:
    case Kind::Extension6:
    case Kind::Extension7:
        break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Precondition: d is finite. frexp splits d so that scaling the mantissa by 2^53 gives an exact
// integer, and the value is then mant * 2^(exp-53). For 0.75: m is 0.75, exp is 0, mant is
// 6755399441055744 and den is 2^53, which make_ratnum reduces to 3/4. Only magnitudes of 2^52 or
// more take the shift-left path.
Value exact_of_double(double d) {
    if (d == 0) return Value::fixnum(0);
    int exp = 0;
    double m = std::frexp(d, &exp); // d = m * 2^exp, 0.5 <= |m| < 1
    auto mant = static_cast<long long>(std::ldexp(m, 53));
    exp -= 53;
    BigInt num(mant);
    if (exp >= 0) return make_integer(BigInt(num << exp));
    BigInt den = BigInt(1) << -exp;
    return make_ratnum(num, den);
}

Value to_inexact(Value n) {
    // Exact reals become flonums. A cpxnum whose parts are both flonums is returned as is;
    // otherwise both parts convert, so an exact-zero part becomes 0.0 and the result stays
    // complex.
    switch (level_of(n)) {
    case Level::Integer:
    case Level::Ratnum:
        return make_flonum(to_double(n));
    case Level::Cpxnum: {
        Value re = real_part(n), im = imag_part(n);
        if (is_flonum(re) && is_flonum(im)) return n;
        return make_complex(make_flonum(to_double(re)), make_flonum(to_double(im)));
    }
    case Level::Flonum:
    case Level::None:
        break;
    }
    // Flonums and non-numbers come back unchanged.
    return n;
}

Value to_exact(const Call& c, Value n, int pos) {
    switch (level_of(n)) {
    case Level::Integer:
    case Level::Ratnum:
        return n;
    case Level::Flonum: {
        double d = flonum_value(n);
        // NaN and infinities have no exact value, so they raise a FiniteReal type error at pos.
        if (!std::isfinite(d)) raise_type_error(c, pos, TypeId::FiniteReal);
        return exact_of_double(d);
    }
    case Level::Cpxnum:
        // Each part converts separately. An imaginary 0.0 becomes exact 0, and make_complex then
        // returns just the real part.
        return make_complex(to_exact(c, real_part(n), pos), to_exact(c, imag_part(n), pos));
    case Level::None:
        break;
    }
    raise_type_error(c, pos, TypeId::Number);
}

bool num_is_zero(Value n) {
    if (n.is_fixnum()) return n.fixnum_value() == 0;
    if (is_flonum(n)) return flonum_value(n) == 0;
    if (is_cpxnum(n)) return num_is_zero(real_part(n)) && num_is_zero(imag_part(n));
    return false; // bignums and ratnums are never zero
}

// NaN gives 0 because neither comparison holds. A bignum's sign comes from sub, and a ratnum's
// from its numerator, since the denominator is always positive.
int num_sign(Value n) {
    if (n.is_fixnum()) return n.fixnum_value() < 0 ? -1 : n.fixnum_value() > 0 ? 1 : 0;
    if (is_flonum(n)) {
        double d = flonum_value(n);
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    if (is_bignum(n)) return n.obj()->sub ? -1 : 1;
    if (is_ratnum(n)) return num_sign(ratnum_numerator(n));
    return 0;
}

// ---- arithmetic ----

namespace {

enum class Op { Add, Sub, Mul };

// Uses three tiers. Two fixnums use long long, where the sum and difference of 30-bit values
// cannot overflow. Two exact integers use BigInt. Anything with a ratnum uses cross-multiplied
// fractions, e.g. 1/2 + 1/3 = (1*3 + 1*2)/(2*3) = 5/6, with make_ratio reducing the result.
Value exact_op(Op op, Value a, Value b) {
    if (a.is_fixnum() && b.is_fixnum()) {
        long long x = a.fixnum_value(), y = b.fixnum_value();
        switch (op) {
        case Op::Add:
            return make_integer(x + y);
        case Op::Sub:
            return make_integer(x - y);
        case Op::Mul:
            return make_integer(BigInt(x) * y); // 30-bit operands: fits 64 bits, but stay safe
        }
    }
    if (is_exact_integer(a) && is_exact_integer(b)) {
        BigInt x = to_bigint(a), y = to_bigint(b);
        switch (op) {
        case Op::Add:
            return make_integer(BigInt(x + y));
        case Op::Sub:
            return make_integer(BigInt(x - y));
        case Op::Mul:
            return make_integer(BigInt(x * y));
        }
    }
    Ratio p = ratio_of(a), q = ratio_of(b);
    switch (op) {
    case Op::Add:
        return make_ratio(p.num * q.den + q.num * p.den, p.den * q.den);
    case Op::Sub:
        return make_ratio(p.num * q.den - q.num * p.den, p.den * q.den);
    case Op::Mul:
        return make_ratio(p.num * q.num, p.den * q.den);
    }
    return False;
}

Value real_op(Op op, Value a, Value b) {
    // A single flonum operand makes the whole result inexact; the exact operand goes through
    // to_double.
    if (is_flonum(a) || is_flonum(b)) {
        double x = to_double(a), y = to_double(b);
        switch (op) {
        case Op::Add:
            return make_flonum(x + y);
        case Op::Sub:
            return make_flonum(x - y);
        case Op::Mul:
            return make_flonum(x * y);
        }
    }
    return exact_op(op, a, b);
}

// Complex results whose imaginary part is an exact zero collapse to their real part.
Value cpx_op(const Call& c, Op op, Value a, Value b) {
    // Real operands get imaginary part 0, so mixed real and complex operands need no separate
    // path. The product uses (ar + ai i)(br + bi i) = (ar br - ai bi) + (ar bi + ai br)i.
    Value ar = real_part(a), ai = imag_part(a), br = real_part(b), bi = imag_part(b);
    (void)c;
    switch (op) {
    case Op::Add:
        return make_complex(real_op(Op::Add, ar, br), real_op(Op::Add, ai, bi));
    case Op::Sub:
        return make_complex(real_op(Op::Sub, ar, br), real_op(Op::Sub, ai, bi));
    case Op::Mul:
        return make_complex(real_op(Op::Sub, real_op(Op::Mul, ar, br), real_op(Op::Mul, ai, bi)),
                            real_op(Op::Add, real_op(Op::Mul, ar, bi), real_op(Op::Mul, ai, br)));
    }
    return False;
}

Value arith(const Call& c, Op op, Value a, Value b, int pa, int pb) {
    // Two fixnums skip the type checks. Otherwise the operands are checked in order, so with two
    // non-numbers the first position is reported.
    if (a.is_fixnum() && b.is_fixnum()) return exact_op(op, a, b);
    Level la = checked_level(c, a, pa), lb = checked_level(c, b, pb);
    if (la == Level::Cpxnum || lb == Level::Cpxnum) return cpx_op(c, op, a, b);
    return real_op(op, a, b);
}

Value real_div(const Call& c, Value a, Value b) {
    // With a flonum involved, only an exact zero divisor raises; a 0.0 divisor follows IEEE rules,
    // so 1/0.0 gives +inf.0 while 1.0/0 raises.
    if (is_flonum(a) || is_flonum(b)) {
        if (!is_flonum(b) && num_is_zero(b)) raise_divide_by_zero(c);
        return make_flonum(to_double(a) / to_double(b));
    }
    if (num_is_zero(b)) raise_divide_by_zero(c);
    Ratio p = ratio_of(a), q = ratio_of(b);
    // a/b = (pn qd)/(pd qn); make_ratio restores a positive denominator when qn is negative.
    return make_ratio(p.num * q.den, p.den * q.num);
}

} // namespace

Value num_add(const Call& c, Value a, Value b, int pa, int pb) {
    return arith(c, Op::Add, a, b, pa, pb);
}
Value num_sub(const Call& c, Value a, Value b, int pa, int pb) {
    return arith(c, Op::Sub, a, b, pa, pb);
}
Value num_mul(const Call& c, Value a, Value b, int pa, int pb) {
    return arith(c, Op::Mul, a, b, pa, pb);
}

Value num_div(const Call& c, Value a, Value b, int pa, int pb) {
    Level la = checked_level(c, a, pa), lb = checked_level(c, b, pb);
    // Reals go straight to real_div. For a complex division only an exact zero divisor raises; an
    // inexact zero gives an inexact zero den and IEEE results. Example: (1+2i)/(3+4i) gives den
    // 25, re 11 and im 2, so the result is 11/25+2/25i.
    if (la != Level::Cpxnum && lb != Level::Cpxnum) return real_div(c, a, b);
    if (num_is_zero(b) && is_exact(b)) raise_divide_by_zero(c);
    // (a+bi)/(c+di) = ((ac+bd) + (bc-ad)i) / (c^2+d^2)
    Value ar = real_part(a), ai = imag_part(a), br = real_part(b), bi = imag_part(b);
    Value den = real_op(Op::Add, real_op(Op::Mul, br, br), real_op(Op::Mul, bi, bi));
    Value re = real_op(Op::Add, real_op(Op::Mul, ar, br), real_op(Op::Mul, ai, bi));
    Value im = real_op(Op::Sub, real_op(Op::Mul, ai, br), real_op(Op::Mul, ar, bi));
    return make_complex(real_div(c, re, den), real_div(c, im, den));
}

Value num_negate(const Call& c, Value a, int pos) {
    // Negating a fixnum cannot overflow long long; make_integer handles the single case, -(-2^29),
    // that leaves the fixnum range.
    if (a.is_fixnum()) return make_integer(-static_cast<long long>(a.fixnum_value()));
    checked_level(c, a, pos);
    // Other numbers compute 0 - a, so any error names pos.
    return num_sub(c, Value::fixnum(0), a, pos, pos);
}

namespace {

enum class DivKind { Quotient, Remainder, Modulo };

// Both operands must be integral, either exact or a flonum of integral value, and the divisor must
// be non-zero. Quotient and remainder truncate toward zero. Modulo shifts a non-zero remainder by
// the divisor when their signs differ, so -7 and 2 give quotient -3, remainder -1 and modulo 1.
Value integer_division(const Call& c, DivKind k, Value a, Value b, int pa, int pb) {
    check_integer(c, a, pa);
    check_integer(c, b, pb);
    if (num_is_zero(b)) raise_divide_by_zero(c);
    if (is_flonum(a) || is_flonum(b)) {
        double x = to_double(a), y = to_double(b);
        // fmod gives the truncated remainder, and the quotient is then formed from x minus that
        // remainder.
        double r = std::fmod(x, y);
        switch (k) {
        case DivKind::Quotient:
            return make_flonum((x - r) / y);
        case DivKind::Remainder:
            return make_flonum(r);
        case DivKind::Modulo:
            if (r != 0 && ((r < 0) != (y < 0))) r += y;
            return make_flonum(r);
        }
    }
    if (a.is_fixnum() && b.is_fixnum()) {
        long long x = a.fixnum_value(), y = b.fixnum_value();
        switch (k) {
        case DivKind::Quotient:
            return make_integer(x / y);
        case DivKind::Remainder:
            return make_integer(x % y);
        case DivKind::Modulo: {
            long long r = x % y;
            if (r != 0 && ((r < 0) != (y < 0))) r += y;
            return make_integer(r);
        }
        }
    }
    // For bignums, BigInt / and % truncate like the fixnum case, so the same modulo adjustment
    // applies.
    BigInt x = to_bigint(a), y = to_bigint(b);
    switch (k) {
    case DivKind::Quotient:
        return make_integer(BigInt(x / y));
    case DivKind::Remainder:
        return make_integer(BigInt(x % y));
    case DivKind::Modulo: {
        BigInt r = x % y;
        if (r != 0 && ((r < 0) != (y < 0))) r += y;
        return make_integer(r);
    }
    }
    return False;
}

// -1, 0, 1 for two exact rationals.
int exact_compare(Value a, Value b) {
    // Denominators are positive, so cross-multiplying keeps the order: 1/3 against 2/5 compares 5
    // with 6 and gives -1.
    if (a.is_fixnum() && b.is_fixnum()) {
        intptr_t x = a.fixnum_value(), y = b.fixnum_value();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (is_exact_integer(a) && is_exact_integer(b)) {
        BigInt x = to_bigint(a), y = to_bigint(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    Ratio p = ratio_of(a), q = ratio_of(b);
    BigInt l = p.num * q.den, r = q.num * p.den;
    return l < r ? -1 : l > r ? 1 : 0;
}

// Compares two reals; mixed exact and inexact operands compare by their exact values.
int real_compare(Value a, Value b) {
    // Two flonums compare as doubles, and NaN on either side gives kUnordered.
    bool fa = is_flonum(a), fb = is_flonum(b);
    if (fa && fb) {
        double x = flonum_value(a), y = flonum_value(b);
        if (std::isnan(x) || std::isnan(y)) return kUnordered;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (fa || fb) {
        double d = fa ? flonum_value(a) : flonum_value(b);
        if (std::isnan(d)) return kUnordered;
        // An infinity lies above or below every exact number, so only its sign matters, negated
        // when the flonum is b.
        if (std::isinf(d)) {
            int s = d < 0 ? -1 : 1;
            return fa ? s : -s;
        }
        // The flonum is made exact instead of the exact operand made inexact. So 0.1 compares
        // above 1/10, because its binary value is slightly larger, and large integers are not
        // rounded.
        Value ea = fa ? exact_of_double(d) : a;
        Value eb = fb ? exact_of_double(d) : b;
        return exact_compare(ea, eb);
    }
    return exact_compare(a, b);
}

} // namespace

Value num_quotient(const Call& c, Value a, Value b, int pa, int pb) {
    return integer_division(c, DivKind::Quotient, a, b, pa, pb);
}
Value num_remainder(const Call& c, Value a, Value b, int pa, int pb) {
    return integer_division(c, DivKind::Remainder, a, b, pa, pb);
}
Value num_modulo(const Call& c, Value a, Value b, int pa, int pb) {
    return integer_division(c, DivKind::Modulo, a, b, pa, pb);
}

int num_compare(const Call& c, Value a, Value b, int pa, int pb) {
    checked_real_level(c, a, pa);
    checked_real_level(c, b, pb);
    return real_compare(a, b);
}

bool num_equal(Value a, Value b) {
    // Fixnums are immediates, so identity is value equality. Non-numbers equal nothing, and a real
    // against a cpxnum compares with an imaginary part of 0. NaN gives kUnordered, never 0, so NaN
    // is unequal even to itself.
    if (a.is_fixnum() && b.is_fixnum()) return a == b;
    if (!is_number(a) || !is_number(b)) return false;
    if (is_cpxnum(a) || is_cpxnum(b))
        return real_compare(real_part(a), real_part(b)) == 0 &&
               real_compare(imag_part(a), imag_part(b)) == 0;
    return real_compare(a, b) == 0;
}

// ---- written form of numbers ----

std::string flonum_to_string(double d) {
    // Takes the shortest round-trip digits from to_chars in scientific form and strips the point
    // and trailing zeros. With k the exponent of 0.d1...dn, k from 0 to 10 gives fixed notation, k
    // of -1 or -2 gives a leading point, and any other k gives scientific notation. Examples:
    // 123.45 has digits 12345 and k 3, giving "123.45"; 100 has digits 1 and k 3, giving "100.";
    // 0.05 has k -1, giving ".05"; 1e21 has k 22, giving "1e21".
    if (std::isnan(d)) return "+nan.0";
    if (std::isinf(d)) return d > 0 ? "+inf.0" : "-inf.0";
    if (d == 0) return "0."; // negative zero too: a zero is written without a sign
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci: "d[.ddd]e[+-]xx"
    size_t e = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int k = std::stoi(sci.substr(e + 1)) + 1; // value = 0.d1...dn * 10^k
    int n = static_cast<int>(digits.size());
    std::string out = d < 0 ? "-" : "";
    if (k >= 0 && k <= 10) {
        if (k < n) {
            out += digits.substr(0, static_cast<size_t>(k));
            out += '.';
            out += digits.substr(static_cast<size_t>(k));
        } else {
            out += digits;
            out.append(static_cast<size_t>(k - n), '0');
            out += '.';
        }
    } else if (k == -1 || k == -2) {
        out += '.';
        out.append(static_cast<size_t>(-k), '0');
        out += digits;
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(k - 1);
    }
    return out;
}

namespace {

std::string integer_to_string(Value v, int radix) {
    // Decimal fixnums use to_string directly; everything else works on the magnitude and adds the
    // sign at the end.
    if (v.is_fixnum() && radix == 10) return std::to_string(v.fixnum_value());
    BigInt x = to_bigint(v);
    bool neg = x < 0;
    if (neg) x = -x;
    if (x == 0) return "0";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (radix == 10) {
        // str() gives the most significant digit first. Reversing it here leaves both branches
        // least significant first, ready for the shared sign push and the final reverse.
        out = x.str();
        std::reverse(out.begin(), out.end());
    } else {
        while (x > 0) {
            // The digit table covers radixes up to 16.
            unsigned d = static_cast<unsigned>(x % radix);
            out.push_back(digits[d]);
            x /= radix;
        }
    }
    if (neg) out.push_back('-');
    std::reverse(out.begin(), out.end());
    return out;
}

std::string real_to_string(Value v, int radix) {
    // Flonums always print in base 10, whatever radix is asked for.
    if (is_flonum(v)) return flonum_to_string(flonum_value(v));
    if (is_ratnum(v))
        return integer_to_string(ratnum_numerator(v), radix) + "/" +
               integer_to_string(ratnum_denominator(v), radix);
    return integer_to_string(v, radix);
}

} // namespace

std::string number_to_string(Value n, int radix) {
    if (!is_cpxnum(n)) return real_to_string(n, radix);
    // An exact zero real part is omitted, and the imaginary part always gets an explicit sign: re
    // 1 with im -3 prints "1-3i", and re 0 with im 2 prints "+2i".
    std::string re = num_is_zero(real_part(n)) && is_exact(real_part(n))
                         ? ""
                         : real_to_string(real_part(n), radix);
    std::string im = real_to_string(imag_part(n), radix);
    if (im[0] != '-' && im[0] != '+') im = "+" + im;
    return re + im + "i";
}

// ---- reading numbers ----

namespace {

int digit_value(char32_t ch) {
    if (ch >= '0' && ch <= '9') return static_cast<int>(ch - '0');
    if (ch >= 'a' && ch <= 'z') return static_cast<int>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z') return static_cast<int>(ch - 'A' + 10);
    // 99 exceeds any radix, so every other character fails the d >= radix test.
    return 99;
}

// An unsigned integer of at least one digit, all of `text`.
bool parse_uinteger(std::u32string_view text, int radix, BigInt& out) {
    // Rejecting empty text makes a lone sign, "1/" and "/2" fail.
    if (text.empty()) return false;
    out = 0;
    for (char32_t ch : text) {
        int d = digit_value(ch);
        if (d >= radix) return false;
        out = out * radix + d;
    }
    return true;
}

// A decimal with a point or exponent: digits [. digits] [e [+-] digits].
bool parse_decimal(std::u32string_view text, double& out) {
    // Builds an ASCII copy of the accepted characters for from_chars. It counts digits so that a
    // bare "." or an exponent without digits is rejected.
    ChargedString s;
    size_t i = 0, n = text.size();
    size_t int_digits = 0, frac_digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        s.push_back(static_cast<char>(text[i++]));
        ++int_digits;
    }
    if (i < n && text[i] == '.') {
        s.push_back('.');
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            s.push_back(static_cast<char>(text[i++]));
            ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        s.push_back('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) s.push_back(static_cast<char>(text[i++]));
        size_t exp_digits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            s.push_back(static_cast<char>(text[i++]));
            ++exp_digits;
        }
        if (exp_digits == 0) return false;
    }
    // Any trailing characters reject the whole text.
    if (i != n) return false;
    // A leading point gets a 0 in front, so ".5" becomes "0.5".
    if (s[0] == '.') s.insert(s.begin(), '0');
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity, underflow zero.
        bool tiny = s.find("e-") != ChargedString::npos;
        out = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return true;
    }
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

} // namespace

Value string_to_number(std::u32string_view text, int radix) {
    // The special flonums are matched as whole words before any sign handling.
    if (text == U"+nan.0" || text == U"-nan.0")
        return make_flonum(std::numeric_limits<double>::quiet_NaN());
    if (text == U"+inf.0") return make_flonum(std::numeric_limits<double>::infinity());
    if (text == U"-inf.0") return make_flonum(-std::numeric_limits<double>::infinity());
    bool neg = false;
    std::u32string_view body = text;
    // The sign is removed once and applied to the parsed magnitude, so "-.5" gives -0.5 and "-3/6"
    // gives -1/2.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) return False;
    BigInt num, den;
    size_t slash = body.find(U'/');
    if (slash != std::u32string_view::npos) {
        // Both sides of the slash must be unsigned integers in the radix, and the denominator must
        // be non-zero; otherwise the result is False.
        if (!parse_uinteger(body.substr(0, slash), radix, num) ||
            !parse_uinteger(body.substr(slash + 1), radix, den) || den == 0)
            return False;
        return make_ratnum(neg ? BigInt(-num) : num, den);
    }
    if (parse_uinteger(body, radix, num)) return make_integer(neg ? BigInt(-num) : num);
    double d = 0;
    // Points and exponents are read only in radix 10. So "1e5" is 100000.0 in radix 10, but in
    // radix 16 parse_uinteger already accepts it as the integer 485.
    if (radix == 10 && parse_decimal(body, d)) return make_flonum(neg ? -d : d);
    return False;
}

} // namespace rf
