/*
 * Implements the arithmetic, comparison, number-conversion, bitwise, equality and output
 * primitives, and binds them by name through one registration table. Each primitive checks its
 * arguments with the arg_* helpers or raise_type_error and passes the work to the num_* routines.
 * Procedures that take any number of arguments share fold, compare_chain, min_max and bitwise.
 * Output always goes to standard output. The names are bound only once register_value_procedures
 * has run.
 */
#include "library/value_procedures.h"
#include "core/args.h"
#include "core/call.h"
#include "core/equality.h"
#include "core/failures.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/written_form.h"

#include <cmath>

namespace rf {
namespace {

// ---- arithmetic ----

using BinaryOp = Value (*)(const Call&, Value, Value, int, int);

// Folds the arguments from the left; `identity` is the value of a call without arguments.
Value fold(Call& c, BinaryOp op, Value identity) {
    // With no arguments the identity is the result, so (+) is 0 and (*) is 1; - and / are
    // registered with at least one argument, so they never get here empty.
    if (c.size() == 0) return identity;
    Value acc = c.arg(1);
    if (c.size() == 1) {
        // A lone argument is still checked: (+ "a") is a type error.
        return op(c, identity, acc, 1, 1);
    }
    // Each step passes the positions of both operands so a failure can name the argument. For (+ 1
    // 2 3), acc goes from 1 to 3 (positions 1,2) to 6 (positions 2,3).
    for (int pos = 2; pos <= c.arg_count(); ++pos)
        acc = op(c, acc, c.arg(pos), pos - 1, pos);
    return acc;
}

Value prim_add(Call& c) {
    return fold(c, num_add, Value::fixnum(0));
}

Value prim_mul(Call& c) {
    return fold(c, num_mul, Value::fixnum(1));
}

Value prim_sub(Call& c) {
    // A lone argument is negated, so (- 5) is -5; otherwise the fold starts from the first
    // argument, so (- 10 3 2) is 5.
    if (c.size() == 1) return num_negate(c, c.arg(1), 1);
    return fold(c, num_sub, Value::fixnum(0));
}

Value prim_div(Call& c) {
    // A lone argument is divided into 1 while keeping its own position for errors, so (/ 4) is
    // 1/4.
    if (c.size() == 1) return num_div(c, Value::fixnum(1), c.arg(1), 1, 1);
    return fold(c, num_div, Value::fixnum(1));
}

Value prim_quotient(Call& c) {
    return num_quotient(c, c.arg(1), c.arg(2));
}
Value prim_remainder(Call& c) {
    return num_remainder(c, c.arg(1), c.arg(2));
}
Value prim_modulo(Call& c) {
    return num_modulo(c, c.arg(1), c.arg(2));
}

// ---- comparisons: every argument is checked, then each neighbouring pair compared ----

enum class Cmp { Eq, Lt, Gt, Le, Ge };

Value compare_chain(Call& c, Cmp cmp) {
    // Every argument is type-checked before any pair is compared, so (< 3 1 "a") is a type error,
    // not #f. = needs numbers; the orderings need reals.
    for (int pos = 1; pos <= c.arg_count(); ++pos) {
        if (cmp == Cmp::Eq ? !is_number(c.arg(pos)) : !is_real(c.arg(pos)))
            raise_type_error(c, pos, cmp == Cmp::Eq ? TypeId::Number : TypeId::Real);
    }
    // With a single argument no pair is compared and the result is #t. For the orderings, a false
    // pair does not stop the loop, so num_compare still meets every later pair.
    bool result = true;
    for (int pos = 1; pos < c.arg_count(); ++pos) {
        if (cmp == Cmp::Eq) {
            result = result && num_equal(c.arg(pos), c.arg(pos + 1));
            continue;
        }
        int r = num_compare(c, c.arg(pos), c.arg(pos + 1), pos, pos + 1);
        bool ok = false;
        // An unordered pair leaves ok false, which makes the whole chain false.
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
    // zero? accepts any number, while positive? and negative? need reals.
    arg_number(c, 1);
    return Value::boolean(num_is_zero(c.arg(1)));
}
Value prim_positive_p(Call& c) {
    arg_real(c, 1);
    return Value::boolean(num_sign(c.arg(1)) > 0);
}
Value prim_negative_p(Call& c) {
    arg_real(c, 1);
    return Value::boolean(num_sign(c.arg(1)) < 0);
}

Value prim_abs(Call& c) {
    arg_real(c, 1);
    // A flonum goes through fabs, so its sign bit is cleared; an exact number is negated only when
    // its sign is negative.
    if (is_flonum(c.arg(1))) return make_flonum(std::fabs(flonum_value(c.arg(1))));
    return num_sign(c.arg(1)) < 0 ? num_negate(c, c.arg(1)) : c.arg(1);
}

Value min_max(Call& c, bool want_max) {
    bool inexact = false;
    // All arguments are checked first. If any of them is a flonum the result is made inexact, so
    // (max 3 2.0) is 3.0.
    for (int pos = 1; pos <= c.arg_count(); ++pos) {
        arg_real(c, pos);
        inexact = inexact || is_flonum(c.arg(pos));
    }
    Value best = c.arg(1);
    for (Value v : c.args_from(2)) {
        // A NaN after the first argument ends the search and becomes the result. A NaN in first
        // place stays as best unless a later NaN replaces it, because comparisons with it are
        // unordered.
        if (is_flonum(v) && std::isnan(flonum_value(v))) {
            best = v;
            break;
        }
        int r = num_compare(c, v, best);
        if (r != kUnordered && (want_max ? r > 0 : r < 0)) best = v;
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
    return Value::boolean(is_number(c.arg(1)));
}
Value prim_real_p(Call& c) {
    return Value::boolean(is_real(c.arg(1)));
}
Value prim_rational_p(Call& c) {
    return Value::boolean(is_rational_number(c.arg(1)));
}
Value prim_integer_p(Call& c) {
    return Value::boolean(is_integer_value(c.arg(1)));
}
Value prim_exact_p(Call& c) {
    arg_number(c, 1);
    return Value::boolean(is_exact(c.arg(1)));
}
Value prim_inexact_p(Call& c) {
    arg_number(c, 1);
    return Value::boolean(!is_exact(c.arg(1)));
}
Value prim_inexact(Call& c) {
    arg_number(c, 1);
    return to_inexact(c.arg(1));
}
Value prim_exact(Call& c) {
    return to_exact(c, c.arg(1), 1);
}

int radix_arg(const Call& c, int pos) {
    // The radix defaults to 10. A non-fixnum is a type error, and any fixnum other than 2, 8, 10
    // or 16 is a range error.
    Value r = c.arg_or(pos, Value::fixnum(10));
    if (!r.is_fixnum()) raise_type_error(c, pos, TypeId::ExactInteger);
    intptr_t v = r.fixnum_value();
    if (v != 2 && v != 8 && v != 10 && v != 16) raise_range_error(c, pos);
    return static_cast<int>(v);
}

Value prim_number_to_string(Call& c) {
    arg_number(c, 1);
    return make_string(ascii_u32(number_to_string(c.arg(1), radix_arg(c, 2))));
}

Value prim_string_to_number(Call& c) {
    arg_string(c, 1);
    int radix = radix_arg(c, 2);
    return string_to_number({string_chars(c.arg(1)), string_length(c.arg(1))}, radix);
}

// ---- exact integer operations ----

Value bitwise(Call& c, int op) {
    for (int pos = 1; pos <= c.arg_count(); ++pos)
        arg_exact_integer(c, pos);
    bool all_small = true;
    for (Value v : c.args())
        all_small = all_small && v.is_fixnum();
    if (all_small) {
        // op 0 is and, whose identity is -1 (all bits set); 1 is inclusive or and 2 is exclusive
        // or, both starting from 0. So (bitwise-and) is -1 and (bitwise-ior) is 0. Bitwise results
        // of fixnums stay within the fixnum range, so the fast path needs no overflow check.
        intptr_t acc = op == 0 ? -1 : 0;
        for (Value v : c.args()) {
            intptr_t x = v.fixnum_value();
            acc = op == 0 ? (acc & x) : op == 1 ? (acc | x) : (acc ^ x);
        }
        return Value::fixnum(acc);
    }
    // Once any argument is a big integer, every argument goes through BigInt with the same
    // identities.
    BigInt acc = op == 0 ? BigInt(-1) : BigInt(0);
    for (Value v : c.args()) {
        BigInt x = to_bigint(v);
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
    if (!c.arg(2).is_fixnum()) raise_type_error(c, 2, TypeId::Fixnum);
    long long s = c.arg(2).fixnum_value();
    // Only left shifts are bounded; a right shift of any size is allowed.
    if (s > kMaxShift) raise_range_error(c, 2);
    if (c.arg(1).is_fixnum()) {
        long long x = c.arg(1).fixnum_value();
        // Right shifts of 63 or more collapse to the sign: (arithmetic-shift -5 -100) is -1.
        // Smaller ones shift arithmetically: (arithmetic-shift -5 -1) is -3.
        if (s <= 0) return make_integer(s <= -63 ? (x < 0 ? -1LL : 0LL) : x >> -s);
        // Left shifts under 32 of a fixnum are done as a long long multiply; all others go through
        // BigInt.
        if (s < 32) return make_integer(x * (1LL << s));
    }
    BigInt x = to_bigint(c.arg(1));
    if (s >= 0) return make_integer(BigInt(x << static_cast<unsigned>(s)));
    unsigned r = static_cast<unsigned>(-s);
    // Shifting right rounds toward negative infinity.
    if (x >= 0) return make_integer(BigInt(x >> r));
    // Shifting a negative number right rounds down: for x = -5 and r = 1, (-x - 1) >> 1 is 2, and
    // -2 - 1 gives -3, which is floor(-5/2).
    return make_integer(BigInt(-((-x - 1) >> r) - 1));
}

Value prim_even_p(Call& c) {
    arg_integer(c, 1);
    // A flonum integer's parity comes from fmod; fmod(-3.0, 2.0) is -1.0, so -3.0 is odd. An exact
    // integer's parity comes from its lowest bit.
    if (is_flonum(c.arg(1))) return Value::boolean(std::fmod(flonum_value(c.arg(1)), 2.0) == 0);
    return Value::boolean((low_bits64(c.arg(1)) & 1) == 0);
}
Value prim_odd_p(Call& c) {
    arg_integer(c, 1);
    if (is_flonum(c.arg(1))) return Value::boolean(std::fmod(flonum_value(c.arg(1)), 2.0) != 0);
    return Value::boolean((low_bits64(c.arg(1)) & 1) == 1);
}

Value prim_gcd(Call& c) {
    // (gcd) is 0 and the result is never negative. Any flonum argument makes the result inexact,
    // so (gcd 4.0 6) is 2.0.
    bool inexact = false;
    for (int pos = 1; pos <= c.arg_count(); ++pos) {
        arg_integer(c, pos);
        inexact = inexact || is_flonum(c.arg(pos));
    }
    BigInt acc = 0;
    for (int pos = 1; pos <= c.arg_count(); ++pos) {
        Value v = c.arg(pos);
        // A flonum is made exact before it joins the BigInt gcd.
        BigInt x = is_flonum(v) ? to_bigint(to_exact(c, v, pos)) : to_bigint(v);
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
    Value base = c.arg(1), e = c.arg(2);
    // An exact base with an exact integer exponent stays exact. Other real pairs fall through to
    // pow on doubles.
    if (is_exact_rational(base) && is_exact_integer(e)) {
        BigInt n = to_bigint(e);
        bool negative = n < 0;
        if (negative) n = -n;
        // Zero raised to a negative exponent would divide by zero, so that error is raised here.
        if (negative && num_is_zero(base)) raise_divide_by_zero(c);
        // Bases 0, 1 and -1 give small results for any exponent.
        if (n > kMaxExactExponent && !(base.is_fixnum() && std::llabs(base.fixnum_value()) <= 1))
            raise_range_error(c, 2);
        // For bases 0, 1 and -1 only the exponent's parity matters, so a huge exponent is cut to 2
        // when even and 1 when odd.
        unsigned long long k =
            n > kMaxExactExponent ? (n % 2 == 0 ? 2 : 1) : n.convert_to<unsigned long long>();
        Value result = Value::fixnum(1);
        Value square = base;
        // Square-and-multiply: for k = 5, result takes base (k becomes 2), square goes to base^2
        // and then base^4 (k becomes 1), and result ends as base^5.
        while (k > 0) {
            if (k & 1) result = num_mul(c, result, square);
            k >>= 1;
            if (k > 0) square = num_mul(c, square, square);
        }
        // A negative exponent gives the reciprocal, so (expt 2 -3) is 1/8.
        return negative ? num_div(c, Value::fixnum(1), result) : result;
    }
    if (is_real(base) && is_real(e)) return make_flonum(std::pow(to_double(base), to_double(e)));
    // The type error names the exponent when the base is real, otherwise the base.
    raise_type_error(c, is_real(base) ? 2 : 1, TypeId::Real);
}

// ---- identity and equality ----

Value prim_eq_p(Call& c) {
    // eq? compares the two Values themselves, with no numeric or structural comparison.
    return Value::boolean(c.arg(1) == c.arg(2));
}
Value prim_eqv_p(Call& c) {
    return Value::boolean(is_eqv(c.arg(1), c.arg(2)));
}
Value prim_equal_p(Call& c) {
    return Value::boolean(is_equal(c.arg(1), c.arg(2)));
}
Value prim_not(Call& c) {
    // Only the false value gives #t; every other value, including empty lists, gives #f.
    return Value::boolean(c.arg(1).is_false());
}

// ---- output ----

// Output goes to standard output, the only port of the system; any other port argument
// is refused.
void check_port(const Call& c, int pos) {
    // Absent marks an argument that was not given, so any port actually supplied is refused as a
    // type error.
    if (c.arg_or(pos, Absent) != Absent) raise_type_error(c, pos, TypeId::OutputPort);
}

Value prim_display(Call& c) {
    check_port(c, 2);
    write_stdout(display_form(c.arg(1)));
    return Void;
}

Value prim_write(Call& c) {
    check_port(c, 2);
    write_stdout(written_form(c.arg(1)));
    return Void;
}

Value prim_newline(Call& c) {
    check_port(c, 1);
    write_stdout(U"\n");
    return Void;
}

Value prim_write_string(Call& c) {
    arg_string(c, 1);
    check_port(c, 2);
    write_stdout({string_chars(c.arg(1)), string_length(c.arg(1))});
    return Void;
}

Value prim_object_to_string(Call& c) {
    Value limit = c.arg_or(2, Absent);
    // With no limit the whole written form is returned. A limit must be a non-negative exact
    // integer. One that does not fit in 64 bits, or is not below kNoLimit, becomes kNoLimit - 1,
    // so kNoLimit itself is never passed on.
    if (limit == Absent) return make_string(written_form(c.arg(1)));
    arg_exact_integer(c, 2);
    if (num_sign(limit) < 0) raise_range_error(c, 2);
    std::optional<long long> n = to_int64(limit);
    size_t lim = n && static_cast<unsigned long long>(*n) < kNoLimit ? static_cast<size_t>(*n)
                                                                     : kNoLimit - 1;
    return make_string(written_form_limited(c.arg(1), lim));
}

} // namespace

// The two counts bound how many arguments each name accepts, with kAnyArgs as an open upper bound.
// Several names share one primitive, as complex? with number?, or exact->inexact with inexact.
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
    // Binds every name in the table; the primitives above are reachable only after this call.
    register_procedures(kValueProcedures);
}

} // namespace rf
