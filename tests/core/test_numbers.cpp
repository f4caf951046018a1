/*
 * Tests the numeric tower of fixnums, big integers, ratios, flonums and complex numbers, through
 * both the C++ arithmetic functions and the global procedures. The direct tests build a `Call`
 * around a placeholder host procedure so that failures have a call to report, and they catch the
 * raise signal themselves. `run` maps an operator name onto the matching `num_*` function. The
 * procedure tests go through `call_global` and compare written forms, and their error table
 * compares the displayed text of each raised failure.
 */
#include "core/call.h"
#include "core/display_text.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "core/written_form.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace rf {
namespace {

using test::number_from_text;

// Printed text of a number, so that results of any representation compare as strings.
std::string as_text(Value v) {
    return number_to_string(v);
}

// The value of the raise signal `body` throws (false when it throws none). The arithmetic
// is called directly, outside any handler, so a raise leaves as the signal itself.
template <class F> Value signalled_by(F body) {
    try {
        body();
    } catch (RaiseSignal& s) {
        return s.value;
    }
    return False;
}

// One host procedure, created on first use and shared by every `Call` here. It accepts any number
// of arguments, returns Void, and only serves as the callee named in failures.
Value dummy_proc() {
    static Value p = make_host(
        "t-numbers", [](Call&) { return Void; }, 0, kAnyArgs);
    return p;
}

struct BinCase {
    const char* op;
    const char* a;
    const char* b;
    const char* expected;
};

Value run(const BinCase& t) {
    Value args[2] = {number_from_text(t.a), number_from_text(t.b)};
    // The call carries both operands, so a failure can point at either one by position.
    Call c{dummy_proc(), args, 2};
    std::string op = t.op;
    if (op == "+") return num_add(c, args[0], args[1]);
    if (op == "-") return num_sub(c, args[0], args[1]);
    if (op == "*") return num_mul(c, args[0], args[1]);
    if (op == "/") return num_div(c, args[0], args[1]);
    if (op == "quotient") return num_quotient(c, args[0], args[1]);
    if (op == "remainder") return num_remainder(c, args[0], args[1]);
    if (op == "modulo") return num_modulo(c, args[0], args[1]);
    // An operator name outside this list marks the test failed instead of quietly yielding a
    // value.
    ADD_FAILURE() << op;
    return False;
}

TEST(Numbers, ArithmeticTable) {
    // Quotient truncates toward zero, remainder takes the dividend's sign and modulo the
    // divisor's: -17 by 5 gives quotient -3, remainder -2 and modulo 3. Inexact operands give
    // inexact results, and 1. / 0. yields +inf.0 instead of raising.
    const BinCase cases[] = {
        {"+", "1", "2", "3"},
        // small integers overflow into big integers and come back
        {"+", "536870911", "1", "536870912"},
        {"-", "-536870912", "1", "-536870913"},
        {"-", "536870912", "1", "536870911"},
        {"*", "536870911", "536870911", "288230375077969921"},
        {"*", "4294967296", "4294967296", "18446744073709551616"},
        {"*", "-18446744073709551616", "18446744073709551616",
         "-340282366920938463463374607431768211456"},
        {"+", "1/2", "1/3", "5/6"},
        {"+", "1/2", "1/2", "1"},
        {"/", "6", "4", "3/2"},
        {"/", "6", "-4", "-3/2"},
        {"/", "-6", "3", "-2"},
        {"*", "2/3", "3/2", "1"},
        {"+", "1", "0.5", "1.5"},
        {"/", "1.", "0.", "+inf.0"},
        {"quotient", "17", "5", "3"},
        {"quotient", "-17", "5", "-3"},
        {"remainder", "-17", "5", "-2"},
        {"modulo", "-17", "5", "3"},
        {"modulo", "17", "-5", "-3"},
        {"modulo", "-17", "-5", "-2"},
        {"modulo", "-36893488147419103232", "7", "3"},
        {"quotient", "36893488147419103232", "4294967296", "8589934592"},
        {"remainder", "17.", "5", "2."},
        {"modulo", "-17.", "5", "3."},
    };
    for (const BinCase& t : cases)
        EXPECT_EQ(as_text(run(t)), t.expected) << t.a << " " << t.op << " " << t.b;
}

TEST(Numbers, CanonicalFormsAreSmallIntegersWhenTheyFit) {
    // 536870912 is already a big integer, since make_integer below returns one for it. Subtracting
    // 1 must bring the result back to a fixnum, not leave a big integer holding a small value.
    Value r = run({"-", "536870912", "1", ""});
    EXPECT_TRUE(r.is_fixnum());
    EXPECT_EQ(r, Value::fixnum(536870911));
    EXPECT_TRUE(is_bignum(make_integer(536870912LL)));
    // The negative end reaches one further: -536870912 still fits a fixnum.
    EXPECT_TRUE(make_integer(BigInt(-536870912)).is_fixnum());
    // 2/3 times 3/2 reduces to 1/1, which must come back as the fixnum 1.
    EXPECT_TRUE(run({"*", "2/3", "3/2", ""}).is_fixnum());
}

TEST(Numbers, ConversionsToNativeIntegers) {
    EXPECT_EQ(to_int64(make_integer(0x7fffffffffffffffLL)), 0x7fffffffffffffffLL);
    EXPECT_EQ(to_int64(make_integer(std::numeric_limits<long long>::min())),
              std::numeric_limits<long long>::min());
    // 2^63 is one past the largest int64, so the conversion gives an empty optional instead of
    // wrapping.
    EXPECT_FALSE(to_int64(number_from_text("9223372036854775808")).has_value());
    // low_bits64 keeps the low 64 bits of the two's-complement form. -1 gives all ones, -2^32
    // gives the upper 32 bits set, and 2^64 + 1 loses its top bit and leaves 1.
    EXPECT_EQ(low_bits64(Value::fixnum(-1)), ~uint64_t{0});
    EXPECT_EQ(low_bits64(number_from_text("4294967295")), 0xffffffffULL);
    EXPECT_EQ(low_bits64(number_from_text("-4294967296")), 0xffffffff00000000ULL);
    EXPECT_EQ(low_bits64(number_from_text("18446744073709551617")), 1U);
    EXPECT_EQ(to_bigint(number_from_text("-123456789012345678901234567890")),
              BigInt("-123456789012345678901234567890"));
}

TEST(Numbers, DivisionByExactZeroRaises) {
    // Only exact zero divisors raise here; a flonum zero gives an infinity, as the table above
    // shows for 1. / 0.
    for (const char* op : {"/", "quotient", "remainder", "modulo"})
        EXPECT_TRUE(is_failure(signalled_by([&] {
                                   run({op, "1", "0", ""});
                               }),
                               FailureKind::DivideByZero))
            << op;
}

TEST(Numbers, NonNumberOperandIsATypeErrorAtItsPosition) {
    Value args[2] = {Value::fixnum(1), make_string(std::string_view("x"))};
    Call c{dummy_proc(), args, 2};
    Value raised;
    raised = signalled_by([&] { num_add(c, args[0], args[1]); });
    ASSERT_TRUE(is_failure(raised, FailureKind::Type));
    // Field 2 of the failure holds the argument position, counted from 1, and field 3 holds the id
    // of the expected type.
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(2));
    EXPECT_EQ(failure_field(raised, 3), Value::fixnum(static_cast<int>(TypeId::Number)));
    // num_compare is handed the positions to report, 3 and 4, so the string passed first is blamed
    // as argument 3. Ordering needs a real, so REAL is expected rather than NUMBER.
    raised = signalled_by([&] { num_compare(c, args[1], args[0], 3, 4); });
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(3));
    EXPECT_EQ(failure_field(raised, 3), Value::fixnum(static_cast<int>(TypeId::Real)));
}

TEST(Numbers, EqualityAndOrderAcrossExactness) {
    EXPECT_TRUE(num_equal(number_from_text("2"), number_from_text("2.")));
    EXPECT_TRUE(num_equal(number_from_text("1/2"), number_from_text(".5")));
    // Exact and inexact numbers compare by exact value, and .3333333333333333 is not exactly 1/3,
    // so the two differ.
    EXPECT_FALSE(num_equal(number_from_text("1/3"), number_from_text(".3333333333333333")));
    // NaN is not numerically equal to itself, although the equality table expects eqv? to accept
    // two NaNs.
    EXPECT_FALSE(num_equal(number_from_text("+nan.0"), number_from_text("+nan.0")));
    EXPECT_TRUE(num_equal(number_from_text("18446744073709551616"),
                          number_from_text("18446744073709551616.")));
    // 2^53 + 1 has no double. Converting it to a flonum would round it to 2^53 and make the two
    // compare equal, so the comparison must stay exact.
    EXPECT_FALSE(
        num_equal(number_from_text("9007199254740993"), number_from_text("9007199254740992.")));
    Value args[2] = {};
    Call c{dummy_proc(), args, 0};
    // num_compare answers 1 when the first operand is greater, -1 when it is less, and kUnordered
    // against NaN.
    EXPECT_EQ(
        num_compare(c, number_from_text("9007199254740993"), number_from_text("9007199254740992.")),
        1);
    EXPECT_EQ(num_compare(c, number_from_text("-1/2"), number_from_text("0")), -1);
    EXPECT_EQ(num_compare(c, number_from_text("100000000000000000000"), number_from_text("+inf.0")),
              -1);
    EXPECT_EQ(num_compare(c, number_from_text("1"), number_from_text("+nan.0")), kUnordered);
}

TEST(Numbers, RealsAreWrittenWithShortestDigitsPlacedByTheirExponent) {
    // Flonums are written with the shortest digits that read back to the same double. A leading 0
    // before the point is dropped and integral values end in a point. The table switches to
    // exponent form below .001 (5e-4) and from 1e10 on, while 1e9 is still written out.
    struct {
        double d;
        const char* text;
    } cases[] = {
        {0.0, "0."},
        {0.05, ".05"},
        {0.5, ".5"},
        {0.005, ".005"},
        {0.0005, "5e-4"},
        {100.0, "100."},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {123.456, "123.456"},
        {1e9, "1000000000."},
        {1e10, "1e10"},
        {12345678901.0, "1.2345678901e10"},
        {1e21, "1e21"},
        {1.5e-7, "1.5e-7"},
        {0.1, ".1"},
        {1.0 / 3, ".3333333333333333"},
        {std::numeric_limits<double>::quiet_NaN(), "+nan.0"},
        {std::numeric_limits<double>::infinity(), "+inf.0"},
        {-std::numeric_limits<double>::infinity(), "-inf.0"},
        {5e-324, "5e-324"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(flonum_to_string(t.d), t.text) << t.d;
}

// Parsing rejects text that is only partly a number, and a rejected text comes back as #f. The
// rows show that 1/0 is refused rather than raised, that 8 is no digit in radix 8, and that 1e400
// overflows to +inf.0 instead of failing.
TEST(Numbers, ReadingNumbers) {
    struct {
        const char* text;
        int radix;
        const char* expected; // written form, or nullptr when not a number
    } cases[] = {
        {"42", 10, "42"},     {"-42", 10, "-42"},   {"+7", 10, "7"},         {"ff", 16, "255"},
        {"-101", 2, "-5"},    {"4/6", 10, "2/3"},   {"1.5", 10, "1.5"},      {".5", 10, ".5"},
        {"1e3", 10, "1000."}, {"5.", 10, "5."},     {"1e400", 10, "+inf.0"}, {"abc", 10, nullptr},
        {"", 10, nullptr},    {"-", 10, nullptr},   {"1/0", 10, nullptr},    {"1e", 10, nullptr},
        {".", 10, nullptr},   {"12x", 10, nullptr}, {"8", 8, nullptr},
    };
    for (const auto& t : cases) {
        std::string s = t.text;
        Value v = string_to_number(std::u32string(s.begin(), s.end()), t.radix);
        if (t.expected == nullptr)
            EXPECT_TRUE(v.is_false()) << t.text;
        else
            EXPECT_EQ(v.truthy() ? as_text(v) : "#f", t.expected) << t.text;
    }
}

TEST(Numbers, ExactAndInexactConversions) {
    Value args[1] = {};
    Call c{dummy_proc(), args, 0};
    // .5 is exactly 1/2 in binary, so to_exact gives that ratio. 1e20 is an integral double and
    // comes back as an exact integer.
    EXPECT_EQ(as_text(to_exact(c, number_from_text(".5"))), "1/2");
    EXPECT_EQ(as_text(to_exact(c, number_from_text("1e20"))), "100000000000000000000");
    EXPECT_EQ(as_text(to_inexact(number_from_text("1/3"))), ".3333333333333333");
    // A big integer converts to the nearest double, written with 17 significant digits.
    EXPECT_EQ(as_text(to_inexact(number_from_text("123456789012345678901234567890"))),
              "1.2345678901234568e29");
    Value raised;
    // Infinity has no exact value, so to_exact raises a type failure.
    raised = signalled_by([&] { to_exact(c, number_from_text("+inf.0")); });
    EXPECT_TRUE(is_failure(raised, FailureKind::Type));
}

TEST(Numbers, ComplexNumbers) {
    Value args[1] = {};
    Call c{dummy_proc(), args, 0};
    Value i = make_complex(Value::fixnum(0), Value::fixnum(1));
    EXPECT_EQ(as_text(i), "+1i");
    // i times i gives -1 with an exact zero imaginary part, which leaves a real rather than a
    // complex written with 0i.
    EXPECT_EQ(as_text(num_mul(c, i, i)), "-1"); // an exact zero imaginary part collapses
    Value z = make_complex(Value::fixnum(1), Value::fixnum(-2));
    EXPECT_EQ(as_text(z), "1-2i");
    EXPECT_EQ(as_text(num_add(c, z, Value::fixnum(1))), "2-2i");
    EXPECT_TRUE(num_equal(num_div(c, z, z), Value::fixnum(1)));
}

} // namespace
} // namespace rf

namespace rf {
namespace {

using namespace rf::test;

// Calls each global procedure by name and compares the written result. With no arguments, + and *
// give their identities 0 and 1. With one argument, - negates and / takes the reciprocal. Negating
// -536870912 leaves the fixnum range. A single inexact operand makes max return 1 as 1., and
// number->string drops the sign of -0.0.
TEST(NumberProcedures, Table) {
    // Bitwise operations treat negative integers as infinite two's complement, so -1 and 2^64 - 1
    // gives 2^64 - 1. arithmetic-shift rounds toward minus infinity: -5 shifted right by one gives
    // -3, and -(2^64 + 1) shifted right by 64 gives -2.
    struct {
        const char* name;
        std::vector<Value> args;
        const char* expected;
    } cases[] = {
        {"+", {}, "0"},
        {"+", {fix(1), fix(2), fix(3)}, "6"},
        {"*", {}, "1"},
        {"*", {fix(65536), fix(65536), fix(65536)}, "281474976710656"},
        {"-", {fix(5)}, "-5"},
        {"-", {fix(-536870912)}, "536870912"},
        {"-", {fix(10), fix(1), fix(2)}, "7"},
        {"/", {fix(4)}, "1/4"},
        {"/", {fix(12), fix(2), fix(3)}, "2"},
        {"<", {fix(1), fix(2), fix(3)}, "#t"},
        {"<", {fix(1), fix(3), fix(2)}, "#f"},
        {"<=", {fix(1), fix(1), make_flonum(1.5)}, "#t"},
        {">", {number_from_text("1/2"), number_from_text("1/3")}, "#t"},
        {">=", {fix(1), make_flonum(NAN)}, "#f"},
        {"abs", {fix(-536870912)}, "536870912"},
        {"abs", {number_from_text("-1/2")}, "1/2"},
        {"min", {fix(3), fix(1), fix(2)}, "1"},
        {"max", {fix(1), make_flonum(0.5)}, "1."},
        {"zero?", {make_flonum(0.0)}, "#t"},
        {"positive?", {number_from_text("-1/2")}, "#f"},
        {"negative?", {number_from_text("-99999999999999999999")}, "#t"},
        {"integer?", {make_flonum(2.0)}, "#t"},
        {"integer?", {number_from_text("1/2")}, "#f"},
        {"rational?", {make_flonum(INFINITY)}, "#f"},
        {"real?", {str("1")}, "#f"},
        {"number?", {number_from_text("1/2")}, "#t"},
        {"exact?", {number_from_text("1/2")}, "#t"},
        {"inexact?", {make_flonum(1.0)}, "#t"},
        {"exact->inexact", {number_from_text("1/4")}, ".25"},
        {"inexact->exact", {make_flonum(0.25)}, "1/4"},
        {"number->string", {fix(255), fix(16)}, "\"ff\""},
        {"number->string", {number_from_text("-1/2")}, "\"-1/2\""},
        {"number->string", {make_flonum(100.0)}, "\"100.\""},
        {"number->string", {make_flonum(-0.0)}, "\"0.\""},
        {"string->number", {str("ff"), fix(16)}, "255"},
        {"string->number", {str("12.5")}, "12.5"},
        {"string->number", {str("nope")}, "#f"},
        {"bitwise-and", {fix(12), fix(10)}, "8"},
        {"bitwise-ior", {fix(12), fix(10)}, "14"},
        {"bitwise-xor", {fix(12), fix(10)}, "6"},
        {"bitwise-and",
         {number_from_text("-1"), number_from_text("18446744073709551615")},
         "18446744073709551615"},
        {"bitwise-and", {fix(-4), number_from_text("4294967295")}, "4294967292"},
        {"arithmetic-shift", {fix(1), fix(32)}, "4294967296"},
        {"arithmetic-shift", {fix(-5), fix(-1)}, "-3"},
        {"arithmetic-shift", {number_from_text("-18446744073709551616"), fix(-63)}, "-2"},
        {"arithmetic-shift", {number_from_text("-18446744073709551617"), fix(-64)}, "-2"},
        {"expt", {fix(2), fix(100)}, "1267650600228229401496703205376"},
        {"expt", {fix(2), fix(-2)}, "1/4"},
        {"expt", {make_flonum(2.0), fix(3)}, "8."},
        {"expt", {fix(-1), number_from_text("100000000000000000001")}, "-1"},
        {"gcd", {fix(12), fix(-18)}, "6"},
        {"gcd", {}, "0"},
        {"even?", {number_from_text("18446744073709551616")}, "#t"},
        {"odd?", {fix(-3)}, "#t"},
        {"quotient", {fix(7), fix(2)}, "3"},
        {"not", {False}, "#t"},
        {"not", {Nil}, "#f"},
    };
    for (const auto& t : cases) {
        Value r = call_global(t.name, std::span<const Value>(t.args.data(), t.args.size()));
        EXPECT_EQ(written(r), t.expected) << t.name;
    }
}

// Each row expects the displayed text of the raised failure. That text is either the 1-based
// argument position and the expected type, or the failure's own message for a division by zero,
// and then the call in written form. Radix 3 is out of range for number->string, and display
// rejects a second argument that is not an output port.
TEST(NumberProcedures, TypeErrorsNameTheArgumentAndType) {
    struct {
        const char* name;
        std::vector<Value> args;
        const char* expected;
    } cases[] = {
        {"+", {fix(1), fix(2), str("x")}, "(Argument 3) NUMBER expected\n(+ 1 2 \"x\")\n"},
        {"+", {sym("a")}, "(Argument 1) NUMBER expected\n(+ 'a)\n"},
        {"<", {fix(1), Nil}, "(Argument 2) REAL expected\n(< 1 '())\n"},
        {"quotient",
         {make_flonum(1.5), fix(1)},
         "(Argument 1) INTEGER expected\n(quotient 1.5 1)\n"},
        {"modulo", {fix(1), fix(0)}, "Divide by zero\n(modulo 1 0)\n"},
        {"/", {fix(1), fix(0)}, "Divide by zero\n(/ 1 0)\n"},
        {"bitwise-and",
         {fix(1), make_flonum(1.0)},
         "(Argument 2) Exact INTEGER expected\n(bitwise-and 1 1.)\n"},
        {"number->string", {fix(1), fix(3)}, "(Argument 2) Out of range\n(number->string 1 3)\n"},
        {"inexact->exact",
         {make_flonum(NAN)},
         "(Argument 1) Finite REAL expected\n(inexact->exact +nan.0)\n"},
        {"display", {fix(1), fix(2)}, "(Argument 2) OUTPUT PORT expected\n(display 1 2)\n"},
    };
    for (const auto& t : cases) {
        std::vector<Value> args = t.args;
        Value raised = False;
        // The failure is caught into `raised`. A call that raises nothing leaves it False, so its
        // text cannot match the expected failure.
        catch_raised([&] { call_global(t.name, std::span<const Value>(args.data(), args.size())); },
                     raised);
        EXPECT_EQ(display_text(raised), t.expected) << t.name;
    }
}

} // namespace
} // namespace rf
