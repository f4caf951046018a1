/*
 * Implements the numeric, equality and output primitives and lists them in kValueProcedures with
 * their argument counts. Variadic arithmetic goes through fold, comparisons through compare_chain
 * and bit operations through bitwise. Each checks argument types by 1-based position, so an error
 * names the offending argument. The num_ helpers do the arithmetic itself; fixnums take fast paths
 * and other exact integers use BigInt.
 */
#include "support/value_procedures.h"
#include "support/args.h"
#include "support/call.h"
#include "support/equality.h"
#include "support/failures.h"
#include "support/numbers.h"
#include "support/procedure.h"
#include "support/written_form.h"

#include <cmath>

namespace rf {
namespace {

// ---- arithmetic ----

using BinaryOp = Value (*)(const Call&, Value, Value, int, int);

// Folds the arguments from the left; `identity` is the value of a call without arguments.
Value fold(Call& c, BinaryOp op, Value identity) {
    // For example, (+) gives 0 and (*) gives 1.
    if (c.size() == 0) return identity;
    Value acc = c[0];
    if (c.size() == 1) {
        // A lone argument is still checked: (+ "a") is a type error.
        return op(c, identity, acc, 1, 1);
    }
    // The 1-based positions i and i + 1 go to op so that a failure can name them. For (+ 1 2 x),
    // the last step gets 2 and 3.
    for (size_t i = 1; i < c.size(); ++i)
        acc = op(c, acc, c[i], static_cast<int>(i), static_cast<int>(i + 1));
    return acc;
}

Value prim_add(Call& c) {
    return fold(c, num_add, Value::fixnum(0));
}

Value prim_mul(Call& c) {
    return fold(c, num_mul, Value::fixnum(1));
}

Value prim_sub(Call& c) {
    // A single argument is negated, so (- 5) gives -5.
    if (c.size() == 1) return num_negate(c, c[0], 1);
    return fold(c, num_sub, Value::fixnum(0));
}

Value prim_div(Call& c) {
    // (/ x) is the reciprocal, 1 divided by x, with x reported as argument 1.
    if (c.size() == 1) return num_div(c, Value::fixnum(1), c[0], 1, 1);
    return fold(c, num_div, Value::fixnum(1));
}

Value prim_quotient(Call& c) {
    return num_quotient(c, c[0], c[1]);
}
Value prim_remainder(Call& c) {
    return num_remainder(c, c[0], c[1]);
}
Value prim_modulo(Call& c) {
    return num_modulo(c, c[0], c[1]);
}

// ---- comparisons: every argument is checked, then each neighbouring pair compared ----

enum class Cmp { Eq, Lt, Gt, Le, Ge };

Value compare_chain(Call& c, Cmp cmp) {
    // Every argument is type-checked before any comparison, so (< 2 1 "a") is a type error rather
    // than false. = needs numbers; the ordering tests need reals.
    for (size_t i = 0; i < c.size(); ++i) {
        if (cmp == Cmp::Eq ? !is_number(c[i]) : !is_real(c[i]))
            raise_type_error(c, static_cast<int>(i + 1),
                             cmp == Cmp::Eq ? TypeId::Number : TypeId::Real);
    }
    bool result = true;
    for (size_t i = 0; i + 1 < c.size(); ++i) {
        if (cmp == Cmp::Eq) {
            result = result && num_equal(c[i], c[i + 1]);
            continue;
        }
        int r = num_compare(c, c[i], c[i + 1], static_cast<int>(i + 1), static_cast<int>(i + 2));
        bool ok = false;
        // An unordered result makes that pair fail every ordering test.
        if (r != kUnordered) {
            switch (cmp) {
            case Cmp::Lt:
                ok = r < 0;
                break;
            case Cmp::Gt:
                ok = r > 0;
                break;
            case Cmp::Le:
                ok = r <= 0;
                break;
            case Cmp::Ge:
                ok = r >= 0;
                break;
            case Cmp::Eq:
                break;
            }
        }
        result = result && ok;
    }
    return Value::boolean(result);
}

Value prim_num_eq(Call& c) {
    return compare_chain(c, Cmp::Eq);
}
Value prim_lt(Call& c) {
    return compare_chain(c, Cmp::Lt);
}
Value prim_gt(Call& c) {
    return compare_chain(c, Cmp::Gt);
}
Value prim_le(Call& c) {
    return compare_chain(c, Cmp::Le);
}
Value prim_ge(Call& c) {
    return compare_chain(c, Cmp::Ge);
}

Value prim_zero_p(Call& c) {
    arg_number(c, 1);
    return Value::boolean(num_is_zero(c[0]));
}
Value prim_positive_p(Call& c) {
    arg_real(c, 1);
    return Value::boolean(num_sign(c[0]) > 0);
}
Value prim_negative_p(Call& c) {
    arg_real(c, 1);
    return Value::boolean(num_sign(c[0]) < 0);
}

Value prim_abs(Call& c) {
    arg_real(c, 1);
    // Flonums use fabs, which also clears the sign of -0.0.
    if (is_flonum(c[0])) return make_flonum(std::fabs(flonum_value(c[0])));
    return num_sign(c[0]) < 0 ? num_negate(c, c[0]) : c[0];
}

Value min_max(Call& c, bool want_max) {
    bool inexact = false;
    // All arguments are checked first. One flonum among them makes the result inexact: (max 3 2.0)
    // gives 3.0.
    for (size_t i = 0; i < c.size(); ++i) {
        arg_real(c, static_cast<int>(i + 1));
        inexact = inexact || is_flonum(c[i]);
    }
    Value best = c[0];
    for (size_t i = 1; i < c.size(); ++i) {
        // A NaN after the first argument is returned at once.
        if (is_flonum(c[i]) && std::isnan(flonum_value(c[i]))) {
            best = c[i];
            break;
        }
        int r = num_compare(c, c[i], best);
        if (r != kUnordered && (want_max ? r > 0 : r < 0)) best = c[i];
    }
    return inexact ? to_inexact(best) : best;
}

Value prim_min(Call& c) {
    return min_max(c, false);
}
Value prim_max(Call& c) {
    return min_max(c, true);
}

Value prim_number_p(Call& c) {
    return Value::boolean(is_number(c[0]));
}
Value prim_real_p(Call& c) {
    return Value::boolean(is_real(c[0]));
}
Value prim_rational_p(Call& c) {
    return Value::boolean(is_rational_number(c[0]));
}
Value prim_integer_p(Call& c) {
    return Value::boolean(is_integer_value(c[0]));
}
Value prim_exact_p(Call& c) {
    arg_number(c, 1);
    return Value::boolean(is_exact(c[0]));
}
Value prim_inexact_p(Call& c) {
    arg_number(c, 1);
    return Value::boolean(!is_exact(c[0]));
}
Value prim_inexact(Call& c) {
    arg_number(c, 1);
    return to_inexact(c[0]);
}
Value prim_exact(Call& c) {
    return to_exact(c, c[0], 1);
}

// Argument i (0-based) defaults to 10. Any radix other than 2, 8, 10 or 16 raises a range error
// naming position i + 1.
int radix_arg(const Call& c, size_t i) {
    Value r = c.arg_or(i, Value::fixnum(10));
    if (!r.is_fixnum()) raise_type_error(c, static_cast<int>(i + 1), TypeId::ExactInteger);
    intptr_t v = r.fixnum_value();
    if (v != 2 && v != 8 && v != 10 && v != 16) raise_range_error(c, static_cast<int>(i + 1));
    return static_cast<int>(v);
}

Value prim_number_to_string(Call& c) {
    arg_number(c, 1);
    return make_string(ascii_u32(number_to_string(c[0], radix_arg(c, 1))));
}

Value prim_string_to_number(Call& c) {
    arg_string(c, 1);
    int radix = radix_arg(c, 1);
    return string_to_number({string_chars(c[0]), string_length(c[0])}, radix);
}

// ---- exact integer operations ----

Value bitwise(Call& c, int op) {
    // op 0 is and, 1 is inclusive or and 2 is exclusive or. All arguments are checked before any
    // work.
    for (size_t i = 0; i < c.size(); ++i)
        arg_exact_integer(c, static_cast<int>(i + 1));
    bool all_small = true;
    for (size_t i = 0; i < c.size(); ++i)
        all_small = all_small && c[i].is_fixnum();
    if (all_small) {
        // The start values are identities: -1 (all bits set) for and, 0 for or and xor. So
        // (bitwise-and) gives -1 and (bitwise-xor) gives 0.
        intptr_t acc = op == 0 ? -1 : 0;
        for (size_t i = 0; i < c.size(); ++i) {
            intptr_t x = c[i].fixnum_value();
            acc = op == 0 ? (acc & x) : op == 1 ? (acc | x) : (acc ^ x);
        }
        return Value::fixnum(acc);
    }
    BigInt acc = op == 0 ? BigInt(-1) : BigInt(0);
    for (size_t i = 0; i < c.size(); ++i) {
        BigInt x = to_bigint(c[i]);
        if (op == 0)
            acc &= x;
        else if (op == 1)
            acc |= x;
        else
            acc ^= x;
    }
    return make_integer(acc);
}

Value prim_bitwise_and(Call& c) {
    return bitwise(c, 0);
}
Value prim_bitwise_ior(Call& c) {
    return bitwise(c, 1);
}
Value prim_bitwise_xor(Call& c) {
    return bitwise(c, 2);
}

// Shifts beyond this many bits would build numbers no run could use.
constexpr long long kMaxShift = 1LL << 24;

Value prim_arithmetic_shift(Call& c) {
    arg_exact_integer(c, 1);
    if (!c[1].is_fixnum()) raise_type_error(c, 2, TypeId::Fixnum);
    long long s = c[1].fixnum_value();
    // Only left shifts are capped: a shift of 2^24 + 1 bits raises a range error.
    if (s > kMaxShift) raise_range_error(c, 2);
    if (c[0].is_fixnum()) {
        long long x = c[0].fixnum_value();
        // A right shift of 63 bits or more gives just the sign, -1 or 0, which keeps the shift
        // count below 64. (arithmetic-shift -5 -100) gives -1, and (arithmetic-shift -5 -1) gives
        // -3.
        if (s <= 0) return make_integer(s <= -63 ? (x < 0 ? -1LL : 0LL) : x >> -s);
        // Left shifts of fewer than 32 bits multiply in long long. Other cases use BigInt.
        if (s < 32) return make_integer(x * (1LL << s));
    }
    BigInt x = to_bigint(c[0]);
    if (s >= 0) return make_integer(BigInt(x << static_cast<unsigned>(s)));
    unsigned r = static_cast<unsigned>(-s);
    // Shifting right rounds toward negative infinity.
    if (x >= 0) return make_integer(BigInt(x >> r));
    // For negative x this rounds toward negative infinity. With x = -5 and r = 1 it gives -(4 >>
    // 1) - 1 = -3, which is floor(-2.5).
    return make_integer(BigInt(-((-x - 1) >> r) - 1));
}

Value prim_even_p(Call& c) {
    arg_integer(c, 1);
    if (is_flonum(c[0])) return Value::boolean(std::fmod(flonum_value(c[0]), 2.0) == 0);
    return Value::boolean((low_bits64(c[0]) & 1) == 0);
}
Value prim_odd_p(Call& c) {
    arg_integer(c, 1);
    if (is_flonum(c[0])) return Value::boolean(std::fmod(flonum_value(c[0]), 2.0) != 0);
    return Value::boolean((low_bits64(c[0]) & 1) == 1);
}

// The fold starts at 0, and gcd(0, x) is |x|, so (gcd) gives 0. An inexact argument makes the
// result inexact: (gcd 4.0 6) gives 2.0.
Value prim_gcd(Call& c) {
    bool inexact = false;
    for (size_t i = 0; i < c.size(); ++i) {
        arg_integer(c, static_cast<int>(i + 1));
        inexact = inexact || is_flonum(c[i]);
    }
    BigInt acc = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        // Integral flonums are made exact before BigInt conversion.
        BigInt x = is_flonum(c[i]) ? to_bigint(to_exact(c, c[i], static_cast<int>(i + 1)))
                                   : to_bigint(c[i]);
        acc = boost::multiprecision::gcd(acc, x);
    }
    Value r = make_integer(BigInt(boost::multiprecision::abs(acc)));
    return inexact ? to_inexact(r) : r;
}

// Exponents beyond this would build numbers no run could use.
constexpr unsigned long long kMaxExactExponent = 1ULL << 20;

Value prim_expt(Call& c) {
    arg_number(c, 1);
    arg_number(c, 2);
    Value base = c[0], e = c[1];
    // An exact rational base with an exact integer exponent is computed exactly.
    if (is_exact_rational(base) && is_exact_integer(e)) {
        BigInt n = to_bigint(e);
        bool negative = n < 0;
        if (negative) n = -n;
        // Zero to a negative power is a division by zero, raised before any multiplying.
        if (negative && num_is_zero(base)) raise_divide_by_zero(c);
        // Bases 0, 1 and -1 give small results for any exponent.
        if (n > kMaxExactExponent && !(base.is_fixnum() && std::llabs(base.fixnum_value()) <= 1))
            raise_range_error(c, 2);
        // Past the cap only bases 0, 1 and -1 remain, and for them only the exponent's parity
        // matters. So k becomes 2 or 1, and (-1)^3000001 is computed as (-1)^1 = -1.
        unsigned long long k =
            n > kMaxExactExponent ? (n % 2 == 0 ? 2 : 1) : n.convert_to<unsigned long long>();
        Value result = Value::fixnum(1);
        Value square = base;
        // Binary exponentiation: for k = 5 (binary 101), result is multiplied by base and by
        // base^4. squaring happens only while bits remain.
        while (k > 0) {
            if (k & 1) result = num_mul(c, result, square);
            k >>= 1;
            if (k > 0) square = num_mul(c, square, square);
        }
        // A negative exponent gives the reciprocal: 2^-3 becomes 1 divided by 8.
        return negative ? num_div(c, Value::fixnum(1), result) : result;
    }
    // Every other pair of reals goes through pow on doubles and gives a flonum, for example exact
    // 2 with exponent 0.5.
    if (is_real(base) && is_real(e)) return make_flonum(std::pow(to_double(base), to_double(e)));
    // The message names the base (position 1) when it is not real, and otherwise the exponent
    // (position 2).
    raise_type_error(c, is_real(base) ? 2 : 1, TypeId::Real);
}

// ---- identity and equality ----

Value prim_eq_p(Call& c) {
    return Value::boolean(c[0] == c[1]);
}
Value prim_eqv_p(Call& c) {
    return Value::boolean(is_eqv(c[0], c[1]));
}
Value prim_equal_p(Call& c) {
    return Value::boolean(is_equal(c[0], c[1]));
}
Value prim_not(Call& c) {
    // Only false gives true; every other value, including empty lists and zero, gives false.
    return Value::boolean(c[0].is_false());
}

// ---- output ----

// Output goes to standard output, the only port of the system; any other port argument
// is refused.
void check_port(const Call& c, size_t i) {
    // Only a missing or Absent port argument passes.
    if (i < c.size() && c[i] != Absent)
        raise_type_error(c, static_cast<int>(i + 1), TypeId::OutputPort);
}

Value prim_display(Call& c) {
    check_port(c, 1);
    write_stdout(display_form(c[0]));
    return Void;
}

Value prim_write(Call& c) {
    check_port(c, 1);
    write_stdout(written_form(c[0]));
    return Void;
}

Value prim_newline(Call& c) {
    check_port(c, 0);
    write_stdout(U"\n");
    return Void;
}

Value prim_write_string(Call& c) {
    // The string is checked before the port, so a call with both wrong names argument 1.
    arg_string(c, 1);
    check_port(c, 1);
    write_stdout({string_chars(c[0]), string_length(c[0])});
    return Void;
}

Value prim_object_to_string(Call& c) {
    Value limit = c.arg_or(1, Absent);
    if (limit == Absent) return make_string(written_form(c[0]));
    arg_exact_integer(c, 2);
    // A negative limit raises a range error.
    if (num_sign(limit) < 0) raise_range_error(c, 2);
    std::optional<long long> n = to_int64(limit);
    // A limit too large for int64, or one at or above kNoLimit, is clamped to kNoLimit - 1. For
    // example, 2^70 becomes kNoLimit - 1.
    size_t lim = n && static_cast<unsigned long long>(*n) < kNoLimit ? static_cast<size_t>(*n)
                                                                     : kNoLimit - 1;
    return make_string(written_form_limited(c[0], lim));
}

} // namespace

// Each entry gives a name, a function and the minimum and maximum argument counts. Several names
// share a function, such as complex? with number? and inexact with exact->inexact.
constexpr ProcReg kValueProcedures[] = {
    {"+", prim_add, 0, kAnyArgs},
    {"*", prim_mul, 0, kAnyArgs},
    {"-", prim_sub, 1, kAnyArgs},
    {"/", prim_div, 1, kAnyArgs},
    {"quotient", prim_quotient, 2, 2},
    {"remainder", prim_remainder, 2, 2},
    {"modulo", prim_modulo, 2, 2},
    {"=", prim_num_eq, 1, kAnyArgs},
    {"<", prim_lt, 1, kAnyArgs},
    {">", prim_gt, 1, kAnyArgs},
    {"<=", prim_le, 1, kAnyArgs},
    {">=", prim_ge, 1, kAnyArgs},
    {"zero?", prim_zero_p, 1, 1},
    {"positive?", prim_positive_p, 1, 1},
    {"negative?", prim_negative_p, 1, 1},
    {"abs", prim_abs, 1, 1},
    {"min", prim_min, 1, kAnyArgs},
    {"max", prim_max, 1, kAnyArgs},
    {"number?", prim_number_p, 1, 1},
    {"complex?", prim_number_p, 1, 1},
    {"real?", prim_real_p, 1, 1},
    {"rational?", prim_rational_p, 1, 1},
    {"integer?", prim_integer_p, 1, 1},
    {"exact?", prim_exact_p, 1, 1},
    {"inexact?", prim_inexact_p, 1, 1},
    {"exact->inexact", prim_inexact, 1, 1},
    {"inexact", prim_inexact, 1, 1},
    {"inexact->exact", prim_exact, 1, 1},
    {"exact", prim_exact, 1, 1},
    {"number->string", prim_number_to_string, 1, 2},
    {"string->number", prim_string_to_number, 1, 2},
    {"bitwise-and", prim_bitwise_and, 0, kAnyArgs},
    {"bitwise-ior", prim_bitwise_ior, 0, kAnyArgs},
    {"bitwise-xor", prim_bitwise_xor, 0, kAnyArgs},
    {"arithmetic-shift", prim_arithmetic_shift, 2, 2},
    {"expt", prim_expt, 2, 2},
    {"gcd", prim_gcd, 0, kAnyArgs},
    {"even?", prim_even_p, 1, 1},
    {"odd?", prim_odd_p, 1, 1},
    {"eq?", prim_eq_p, 2, 2},
    {"eqv?", prim_eqv_p, 2, 2},
    {"equal?", prim_equal_p, 2, 2},
    {"not", prim_not, 1, 1},
    {"display", prim_display, 1, 2},
    {"write", prim_write, 1, 2},
    {"newline", prim_newline, 0, 1},
    {"write-string", prim_write_string, 1, 2},
    {"object->string", prim_object_to_string, 1, 2},
};

void register_value_procedures() {
    // Registers every entry of the table.
    register_procedures(kValueProcedures);
}

} // namespace rf
