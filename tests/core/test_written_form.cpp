/*
 * Tests the written and displayed text of values: numbers, specials, lists with quote
 * abbreviations, vectors, homogeneous vectors, boxes, keywords, string and character escapes,
 * symbols that need bars, and procedures. It also covers `object->string` with a length limit and
 * values a million elements long or deep. Most tests compare `written` against expected text;
 * display output is captured from stdout.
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

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace rf {
namespace {

using namespace rf::test;

// A string built from UTF-32 text, so that tests can hold characters above 0xff.
Value ustr(std::u32string_view s) {
    return make_string(s);
}

TEST(WrittenForm, TableOfKinds) {
    Value vec = make_vector(3, fix(1));
    vector_ref(vec, 1) = str("a");
    vector_ref(vec, 2) = Nil;
    Value bytes = make_hvector(HType::U8, 3);
    hvector_bytes(bytes)[0] = 0;
    hvector_bytes(bytes)[1] = 106;
    hvector_bytes(bytes)[2] = 255;
    Value s16 = make_hvector(HType::S16, 1);
    // With both bytes 0xff, the one 16-bit element is -1 in either byte order.
    hvector_bytes(s16)[0] = 0xff;
    hvector_bytes(s16)[1] = 0xff;
    Value f64 = make_hvector(HType::F64, 2);
    const double f64_elements[] = {-0.0, -1.5}; // stored little-endian, as on every target
    std::memcpy(hvector_bytes(f64), f64_elements, sizeof f64_elements);
    // Quote, quasiquote, unquote and unquote-splicing are abbreviated only for a proper
    // two-element list; with an extra element or a dotted tail the form is written in full. -0.0
    // is written as 0., dropping the sign.
    struct {
        Value v;
        const char* expected;
    } cases[] = {
        {fix(0), "0"},
        {fix(-536870912), "-536870912"},
        {number_from_text("-123456789012345678901234567890"), "-123456789012345678901234567890"},
        {number_from_text("-6/4"), "-3/2"},
        {make_flonum(0.05), ".05"},
        {make_flonum(100.0), "100."},
        {make_flonum(1e21), "1e21"},
        {make_flonum(0.0), "0."},
        {make_flonum(-0.0), "0."},
        {make_flonum(-0.05), "-.05"},
        {make_flonum(std::numeric_limits<double>::quiet_NaN()), "+nan.0"},
        {make_flonum(-std::numeric_limits<double>::infinity()), "-inf.0"},
        {str(""), "\"\""},
        {str("\n"), "\"\\n\""},
        {Nil, "()"},
        {False, "#f"},
        {True, "#t"},
        {Eof, "#!eof"},
        {Void, "#!void"},
        {Absent, "#<absent>"},
        {Unbound, "#!unbound"},
        {Unbound2, "#!unbound2"},
        {Value::special(Special::Optional), "#!optional"},
        {Value::special(Special::Key), "#!key"},
        {Value::special(Special::Rest), "#!rest"},
        {list({str("cmd-checkAddr"), list({fix(106), fix(130)})}), "(\"cmd-checkAddr\" (106 130))"},
        {list({str("a"), Nil}), "(\"a\" ())"},
        {cons(fix(1), fix(2)), "(1 . 2)"},
        {cons(fix(1), cons(fix(2), str("x"))), "(1 2 . \"x\")"},
        {list({sym("quote"), sym("x")}), "'x"},
        {list({sym("quasiquote"), list({sym("unquote"), sym("a")})}), "`,a"},
        {list({sym("unquote-splicing"), fix(1)}), ",@1"},
        {list({sym("quote"), sym("x"), sym("y")}), "(quote x y)"},
        {cons(sym("quote"), sym("x")), "(quote . x)"},
        {vec, "#(1 \"a\" ())"},
        {make_vector(0), "#()"},
        {bytes, "#u8(0 106 255)"},
        {s16, "#s16(-1)"},
        {f64, "#f64(0. -1.5)"},
        {make_box(str("b")), "#&\"b\""},
        {intern_keyword("tag"), "tag:"},
        {intern_keyword("a b"), "|a b|:"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(written(t.v), t.expected);
}

TEST(WrittenForm, StringEscapes) {
    struct {
        std::u32string chars;
        const char* expected;
    } cases[] = {
        {U"say \"hi\"", R"("say \"hi\"")"},
        {U"back\\slash", R"("back\\slash")"},
        {U"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
        {U"\x1b"
         U"5",
         R"("\33\65")"}, // a digit after a control octal escape is escaped
        {U"\x1b"
         U"8",
         R"("\338")"}, // 8 is no octal digit
        {U"\x01"
         U"07",
         R"("\1\60\67")"}, // so is every digit of a run of digits
        {U"\x7f"
         U"1",
         R"("\1771")"}, // only escapes of characters below 32 do so
        {U"\xe9", R"("\351")"},
        {U"\x00ff"
         U"1",
         R"("\3771")"},
        {U"\x20ac", R"("\u20ac")"},
        {U"\U0001F600", R"("\U0001f600")"},
        {U"|'()", "\"|'()\""},
    };
    for (const auto& t : cases)
        EXPECT_EQ(written(ustr(t.chars)), t.expected) << t.expected;
}

TEST(WrittenForm, CharactersByNameCodeOrThemselves) {
    struct {
        char32_t c;
        const char* expected;
    } cases[] = {
        {0, "#\\nul"},
        {7, "#\\alarm"},
        {8, "#\\backspace"},
        {9, "#\\tab"},
        {10, "#\\newline"},
        {11, "#\\vtab"},
        {12, "#\\page"},
        {13, "#\\return"},
        {27, "#\\esc"},
        {32, "#\\space"},
        {127, "#\\delete"},
        {'a', "#\\a"},
        {'(', "#\\("},
        {1, "#\\x01"},
        {0xe9, "#\\xe9"},
        {0x20ac, "#\\u20ac"},
        {0x1F600, "#\\U0001f600"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(written(Value::character(t.c)), t.expected);
}

// A symbol is written between bars when its text would read back as something else. The rows cover
// numbers, including complex forms such as 1+2i or 1@-2, a keyword (tag:), a #x prefix, the single
// dot, the empty name, and text with spaces, delimiters, quotes or non-ASCII characters. Near
// misses like 2i, a+i and x@y stay bare.
TEST(WrittenForm, SymbolsBetweenBarsWhenTheyWouldNotReadBack) {
    struct {
        std::u32string name;
        const char* expected;
    } cases[] = {
        {U"Version", "Version"},
        {U"cmd-checkAddr", "cmd-checkAddr"},
        {U"##cprc-case", "##cprc-case"},
        {U"#%x", "#%x"},
        {U"...", "..."},
        {U"a b", "|a b|"},
        {U"", "||"},
        {U".", "|.|"},
        {U"123", "|123|"},
        {U"-1.5", "|-1.5|"},
        {U"+inf.0", "|+inf.0|"},
        {U"1+", "1+"},
        {U"tag:", "|tag:|"},
        {U"#x", "|#x|"},
        {U"a|b", "|a\\|b|"},
        {U"a\"b", "|a\"b|"},
        {U"a\nb", "|a\\nb|"},
        {U"caf\xe9", "|caf\\351|"},
        {U"(x)", "|(x)|"},
        {U"x;y", "|x;y|"},
        // names that read as complex numbers, and near misses that do not
        {U"+i", "|+i|"},
        {U"-i", "|-i|"},
        {U"1+2i", "|1+2i|"},
        {U"1.5e-3-.5i", "|1.5e-3-.5i|"},
        {U"-1/2+inf.0i", "|-1/2+inf.0i|"},
        {U"1@-2", "|1@-2|"},
        {U"i", "i"},
        {U"2i", "2i"},
        {U"a+i", "a+i"},
        {U"1+2", "1+2"},
        {U"1@", "1@"},
        {U"x@y", "x@y"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(written(intern_symbol(t.name)), t.expected);
}

// A procedure's written form includes a serial number, which `without_serials` replaces by #N.
TEST(WrittenForm, ProceduresShowSerialAndName) {
    Value p = make_host(
        "t-written-proc", [](Call&) { return Void; }, 0, 0);
    std::string w = written(p);
    EXPECT_EQ(without_serials(w), "#<procedure #N t-written-proc>");
    EXPECT_EQ(written(p), w); // the serial number is stable
    Value q = make_host(
        "t-written-proc-2", [](Call&) { return Void; }, 0, 0);
    // "#<procedure " takes 12 characters, so the next space ends the serial. Comparing up to that
    // space shows the two procedures got different serials.
    EXPECT_NE(written(q).substr(0, w.find(' ', 12)), w.substr(0, w.find(' ', 12)));
}

TEST(WrittenForm, DisplayShowsStringsAndCharactersPlainly) {
    // display writes strings and characters without quotes or escapes at any depth, but the symbol
    // still keeps its bars.
    Value v = list({str("a\"b"), Value::character('c'), make_vector(1, str("d")), sym("a b")});
    EXPECT_EQ(utf8(display_form(v)), "(a\"b c #(d) |a b|)");
    std::string out = capture_stdout([&] { call("display", {v}); });
    EXPECT_EQ(out, "(a\"b c #(d) |a b|)");
    out = capture_stdout([&] {
        call("write", {v});
        call("newline", {});
    });
    EXPECT_EQ(out, "(\"a\\\"b\" #\\c #(\"d\") |a b|)\n");
}

// When the written form is longer than the limit, object->string keeps limit - 3 characters and
// adds three dots. For example, "abcd" is 6 characters when written, so limit 5 leaves a quote and
// an a. A limit under 3 leaves only that many dots.
TEST(WrittenForm, ObjectToStringLimit) {
    Value hundred = make_string(100, U'x');
    struct {
        Value v;
        intptr_t limit;
        const char* expected;
    } cases[] = {
        {hundred, 10, "\"xxxxxx..."},
        {str("abc"), 5, "\"abc\""},
        {str("abcd"), 5, "\"a..."},
        {str("abcd"), 6, "\"abcd\""},
        {str("abc"), 3, "..."},
        {str("abc"), 2, ".."},
        {str("abc"), 1, "."},
        {str("abc"), 0, ""},
        {list({fix(1), fix(2)}), 80, "(1 2)"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(string_text(call("object->string", {t.v, fix(t.limit)})), t.expected) << t.limit;
    // Without a limit, the 100 characters come back whole, plus the two quotes.
    EXPECT_EQ(string_text(call("object->string", {hundred})).size(), 102U);
    // A big-integer limit is accepted and cuts nothing here.
    EXPECT_EQ(string_text(
                  call("object->string", {str("abc"), number_from_text("100000000000000000000")})),
              "\"abc\"");
}

TEST(WrittenForm, ObjectToStringLimitErrors) {
    // The limit must be an exact integer: 3. raises a type failure, and -1 raises a range failure.
    Value r = raised_by("object->string", {str("a"), make_flonum(3.0)});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    EXPECT_EQ(display_text(r), "(Argument 2) Exact INTEGER expected\n(object->string \"a\" 3.)\n");
    r = raised_by("object->string", {str("a"), fix(-1)});
    ASSERT_TRUE(is_failure(r, FailureKind::Range));
    EXPECT_EQ(display_text(r), "(Argument 2) Out of range\n(object->string \"a\" -1)\n");
}

TEST(WrittenForm, HugeAndDeepValues) {
    // A million-element list, whole and with a limit; a million-deep nesting of lists.
    ListBuilder b;
    for (int i = 0; i < 1000000; ++i)
        b.push(fix(i % 10));
    Value big = b.result();
    // A million one-digit elements, 999999 spaces and two parentheses make 2000001 characters.
    EXPECT_EQ(written_form(big).size(), 2000001U);
    std::string cut = string_text(call("object->string", {big, fix(80)}));
    EXPECT_EQ(cut.size(), 80U);
    EXPECT_EQ(cut.substr(0, 8), "(0 1 2 3");
    EXPECT_EQ(cut.substr(77), "...");

    Value deep = Nil;
    for (int i = 0; i < 1000000; ++i)
        deep = list({deep});
    ChargedText w = written_form(deep);
    // Each of the million levels adds an opening and a closing parenthesis, and the innermost
    // empty list adds (), giving 2000002.
    EXPECT_EQ(w.size(), 2000002U);
    EXPECT_EQ(w.substr(0, 3), U"(((");
    // Seven opening parentheses plus the three dots fill the 10-character limit.
    EXPECT_EQ(utf8(written_form_limited(deep, 10)), "(((((((...");

    Value deep_vec = Nil;
    for (int i = 0; i < 1000000; ++i)
        deep_vec = make_vector(1, deep_vec);
    // Each vector level writes #( and ), three characters, and the innermost () adds 2, giving
    // 3000002.
    EXPECT_EQ(written_form(deep_vec).size(), 3000002U);
}

} // namespace
} // namespace rf
