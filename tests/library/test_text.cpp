/*
 * Tests text and list helpers: split, filter, substring=?, string-head, string-tail, string-slice,
 * accumulate and the case-folding procedures. split returns a new procedure that cuts a string at
 * one separator character. Each helper is called by its global name, and results are compared as
 * compact text or by identity. For failures, the tests check which inner primitive raised and with
 * which argument position, which shows how each helper is built from other procedures and in what
 * order it checks its inputs. Several tests rebind a global with GlobalsOverride to show that a
 * helper looks up another procedure by name at call time.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "helpers/failure_checks.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rf {
namespace {

using namespace rf::test;

Value split_with(Value sep, Value text) {
    // split takes only the separator and returns the procedure that is then applied to the text.
    return apply(call("split", {sep}), {text});
}

struct SplitCase {
    char32_t sep;
    const char* text;
    const char* fields;
};

TEST(Split, FieldRule) {
    const SplitCase cases[] = {
        {U'.', "", "()"},
        {U'.', "abc", "(\"abc\")"},
        {U'.', "a.b", "(\"a\" \"b\")"},
        {U'.', "a.b.", "(\"a\" \"b\")"},
        {U'.', "a.b..", "(\"a\" \"b\" \"\")"},
        {U'.', ".a", "(\"\" \"a\")"},
        {U'.', "a..b", "(\"a\" \"\" \"b\")"},
        {U'.', ".", "(\"\")"},
        {U'.', "..", "(\"\" \"\")"},
        {U'=', "a=b=c", "(\"a\" \"b\" \"c\")"},
        {U'a', "A.a", "(\"A.\")"},
        {U'.', " a \n.\tb ", "(\" a \n\" \"\tb \")"},
        {U'.', "file.META", "(\"file\" \"META\")"},
    };
    for (const SplitCase& k : cases)
        EXPECT_EQ(compact_text(split_with(chr(k.sep), str(k.text))), k.fields) << k.text;
}

TEST(Split, NonCharacterSeparatorMatchesNothing) {
    // A string or the integer code 46 is not a character, so it never matches and the text stays
    // one field. Empty text still gives no fields.
    EXPECT_EQ(compact_text(split_with(str("."), str("a.b"))), "(\"a.b\")");
    EXPECT_EQ(compact_text(split_with(str("."), str(""))), "()");
    EXPECT_EQ(compact_text(split_with(int_value(46), str("a.b"))), "(\"a.b\")");
}

TEST(Split, EachCallMakesANewProcedureHoldingItsSeparator) {
    Value dots = call("split", {chr(U'.')});
    Value commas = call("split", {chr(U',')});
    // Every call builds a new procedure, so two splits with the same separator are not the same
    // object.
    EXPECT_NE(dots, call("split", {chr(U'.')}));
    EXPECT_EQ(compact_text(apply(dots, {str("a.b,c")})), "(\"a\" \"b,c\")");
    EXPECT_EQ(compact_text(apply(commas, {str("a.b,c")})), "(\"a.b\" \"c\")");
}

TEST(Split, FieldsAreFreshStrings) {
    Value text = str("ab");
    Value fields = split_with(chr(U'.'), text);
    // Even with no separator present, the single field is a new string, not the text itself.
    EXPECT_NE(car(fields), text);
}

TEST(Split, FieldsProcedureFailures) {
    Value fields = call("split", {chr(U'.')});
    Value raised;
    // catch_raised returns false when the body raised, and stores the raised object. The fields
    // procedure fails in string-length for a non-string.
    ASSERT_FALSE(catch_raised([&] { apply(fields, {ints({1, 2})}); }, raised));
    expect_type_error(raised, "string-length", 1, TypeId::String);
    ASSERT_FALSE(catch_raised([&] { apply(fields, {str("a"), str("b")}); }, raised));
    EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments));
    EXPECT_TRUE(is_failure(raised_by("split", {}), FailureKind::WrongNumberOfArguments));
}

// Records the elements it is called with; true for odd numbers.
std::vector<long long> seen;
Value odd_recorder(Call& c) {
    // Assumes every element is a fixnum.
    seen.push_back(c.arg(1).fixnum_value());
    return Value::boolean(c.arg(1).fixnum_value() % 2 != 0);
}
Value always_zero(Call&) {
    // Only false rejects an element, so 0 keeps it.
    return Value::fixnum(0); // not false, so it counts as true
}

TEST(Filter, KeepsElementsInOrderCallingThePredicateOncePerElement) {
    Value pred = make_host("t-odd-recorder", odd_recorder, 1, 1);
    seen.clear();
    Value lst = ints({1, 2, 3, 4, 5});
    EXPECT_EQ(compact_text(call("filter", {pred, lst})), "(1 3 5)");
    // The predicate is called exactly once per element, in list order, and the input list is left
    // unchanged.
    EXPECT_EQ(seen, (std::vector<long long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(compact_text(lst), "(1 2 3 4 5)");
}

TEST(Filter, EveryNonFalseCountsAsTrueAndTheResultIsFresh) {
    Value pred = make_host("t-always-zero", always_zero, 1, 1);
    Value lst = list({str("a"), str("b")});
    Value out = call("filter", {pred, lst});
    EXPECT_EQ(compact_text(out), "(\"a\" \"b\")");
    // The result is a new list that shares the input's element objects.
    EXPECT_NE(out, lst);
    EXPECT_EQ(car(out), car(lst)); // the list's own elements
}

TEST(Filter, EmptyListNeverCallsThePredicate) {
    // With the empty list the predicate is never called, so even the non-procedure 5 goes
    // unnoticed.
    EXPECT_EQ(call("filter", {int_value(5), Nil}), Nil);
}

TEST(Filter, Failures) {
    Value pred = make_host("t-odd-recorder-2", odd_recorder, 1, 1);
    seen.clear();
    Value raised =
        raised_by("filter", {pred, cons(int_value(1), cons(int_value(2), int_value(3)))});
    expect_type_error(raised, "car", 1, TypeId::Pair);
    EXPECT_EQ(failure_args(raised), "(3)");
    EXPECT_EQ(seen, (std::vector<long long>{1, 2}));

    expect_type_error(raised_by("filter", {pred, int_value(7)}), "car", 1, TypeId::Pair);
    // With a non-empty list, calling 5 fails as a non-procedure operator.
    EXPECT_TRUE(is_failure(raised_by("filter", {int_value(5), ints({1})}),
                           FailureKind::NonprocedureOperator));
    EXPECT_TRUE(is_failure(raised_by("filter", {pred}), FailureKind::WrongNumberOfArguments));
}

TEST(Filter, CircularListFailsInsteadOfRunningForever) {
    Value never = make_host(
        "t-never", [](Call&) { return False; }, 1, 1);
    Value cycle = ints({1, 2, 3});
    // The third pair's tail now points back at the first, making the list circular.
    set_cdr(cdr(cdr(cycle)), cycle);
    // A cycle is refused in length before any element is tested. accumulate and make-xor-fromlist
    // refuse it the same way.
    expect_type_error(raised_by("filter", {never, cycle}), "length", 1, TypeId::List);
    expect_type_error(raised_by("accumulate", {cycle}), "length", 1, TypeId::List);
    expect_type_error(raised_by("make-xor-fromlist", {cycle}), "length", 1, TypeId::List);
}

// A million elements must complete, so filter must not recurse once per element.
TEST(Filter, MillionElementsInBoundedStack) {
    Value pred = make_host("t-always-zero-2", always_zero, 1, 1);
    ListBuilder b;
    for (int i = 0; i < 1000000; ++i)
        b.push(Value::fixnum(i));
    Value out = call("filter", {pred, b.result()});
    EXPECT_EQ(list_length(out), 1000000);
}

struct SubstringCase {
    std::vector<Value> args;
    Value expected;
};

TEST(SubstringEq, TestsInOrderAndCompares) {
    // Arguments are text1, start1, end1, text2, start2, end2. A start below 0, an end past the
    // text's length, a start above the end or pieces of different length all give false rather
    // than failing. Bounds are tested before the texts, so a non-string text with bad bounds still
    // gives false. Equal pieces at different offsets give true.
    const SubstringCase cases[] = {
        {{str("abcdef"), int_value(1), int_value(3), str("xbcx"), int_value(1), int_value(3)},
         True},
        {{str("abc"), int_value(0), int_value(3), str("abd"), int_value(0), int_value(3)}, False},
        {{str("abc"), int_value(0), int_value(4), str("abcd"), int_value(0), int_value(4)}, False},
        {{str("abcd"), int_value(0), int_value(4), str("abc"), int_value(0), int_value(4)}, False},
        {{str("abc"), int_value(-1), int_value(2), str("abc"), int_value(0), int_value(2)}, False},
        {{str("abc"), int_value(0), int_value(2), str("abc"), int_value(-1), int_value(2)}, False},
        {{str("abc"), int_value(2), int_value(1), str("abc"), int_value(2), int_value(1)}, False},
        {{str("abc"), int_value(1), int_value(1), str("xyz"), int_value(2), int_value(2)}, True},
        {{str("abc"), int_value(0), int_value(2), str("ab"), int_value(0), int_value(1)},
         False}, // lengths differ
        {{str("aBc"), int_value(0), int_value(3), str("abc"), int_value(0), int_value(3)},
         False}, // case matters
        // the start test comes before the text is looked at
        {{int_value(5), int_value(-1), int_value(0), str("a"), int_value(0), int_value(0)}, False},
        {{int_value(5), int_value(0), int_value(0), str("a"), make_flonum(-0.5), int_value(0)},
         False},
        {{str("abc"), make_flonum(0.5), int_value(0), int_value(5), int_value(0), int_value(0)},
         False},
        {{str("abc"), int_value(0), make_integer((1LL << 40)), int_value(5), int_value(0),
          int_value(0)},
         False},
        {{str("xabc"), int_value(1), int_value(4), str("abc"), int_value(0), int_value(3)}, True},
    };
    for (const SubstringCase& k : cases) {
        // The vector becomes a span so all six arguments pass unchanged.
        Value r = call_global("substring=?", std::span<const Value>(k.args));
        EXPECT_EQ(r, k.expected) << compact_text(list_from(k.args));
    }
}

TEST(SubstringEq, Failures) {
    // a text that is not a string fails when its length is taken
    expect_type_error(raised_by("substring=?", {int_value(5), int_value(0), int_value(0), str("a"),
                                                int_value(0), int_value(0)}),
                      "string-length", 1, TypeId::String);
    expect_type_error(raised_by("substring=?", {str("a"), int_value(0), int_value(0), sym("b"),
                                                int_value(0), int_value(0)}),
                      "string-length", 1, TypeId::String);
    // a bound that is not a real fails in its first comparison
    Value r = raised_by("substring=?",
                        {str("a"), sym("x"), int_value(0), str("a"), int_value(0), int_value(0)});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    EXPECT_EQ(failing_operator(r), "<");
    r = raised_by("substring=?",
                  {str("a"), int_value(0), chr(U'x'), str("a"), int_value(0), int_value(0)});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    EXPECT_EQ(failing_operator(r), ">");
    // inexact bounds pass the tests, then taking the piece fails
    expect_type_error(raised_by("substring=?", {str("abc"), make_flonum(1.0), int_value(2),
                                                str("abc"), int_value(1), int_value(2)}),
                      "substring", 2, TypeId::ExactInteger);
    EXPECT_TRUE(is_failure(
        raised_by("substring=?", {str("a"), int_value(0), int_value(0), str("a"), int_value(0)}),
        FailureKind::WrongNumberOfArguments));
}

TEST(StringHeadTail, Pieces) {
    struct Case {
        const char* proc;
        const char* text;
        long long n;
        const char* expected;
    };
    const Case cases[] = {
        {"string-head", "hello", 2, "\"he\""}, {"string-head", "hello", 5, "\"hello\""},
        {"string-head", "hello", 0, "\"\""},   {"string-tail", "hello", 2, "\"lo\""},
        {"string-tail", "hello", 0, "\"\""},   {"string-tail", "hello", 5, "\"hello\""},
        {"string-head", "", 0, "\"\""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(compact_text(call(k.proc, {str(k.text), int_value(k.n)})), k.expected)
            << k.proc << " " << k.text << " " << k.n;
    Value s = str("abc");
    // Even taking the whole text gives a new string.
    EXPECT_NE(call("string-head", {s, int_value(3)}), s); // a new string
}

TEST(StringHeadTail, Failures) {
    struct Case {
        const char* proc;
        Value text;
        Value n;
        FailureKind kind;
        const char* op;
        int arg;
    };
    const Case cases[] = {
        {"string-head", str("hello"), int_value(6), FailureKind::Range, "substring", 3},
        {"string-head", str("hello"), int_value(-1), FailureKind::Range, "substring", 3},
        {"string-head", str("hello"), make_integer(1LL << 40), FailureKind::Range, "substring", 3},
        {"string-head", str("hello"), make_flonum(2.0), FailureKind::Type, "substring", 3},
        {"string-head", sym("hello"), int_value(2), FailureKind::Type, "substring", 1},
        {"string-tail", str("hello"), int_value(6), FailureKind::Range, "substring", 2},
        {"string-tail", str("hello"), int_value(-1), FailureKind::Range, "substring", 2},
        {"string-tail", str("hello"), make_flonum(2.0), FailureKind::Type, "substring", 2},
        {"string-tail", str("hello"), sym("x"), FailureKind::Type, "-", 2},
        {"string-tail", ints({1}), int_value(0), FailureKind::Type, "string-length", 1},
    };
    for (const Case& k : cases) {
        Value r = raised_by(k.proc, {k.text, k.n});
        ASSERT_TRUE(is_failure(r, k.kind)) << k.proc << " " << compact_text(k.n);
        EXPECT_EQ(failing_operator(r), k.op) << k.proc << " " << compact_text(k.n);
        // Field 2 is the argument position the failing operator refused.
        EXPECT_EQ(failure_field(r, 2), Value::fixnum(k.arg)) << k.proc << " " << compact_text(k.n);
    }
}

TEST(StringSlice, FollowsTheRulesOfSlice) {
    struct Case {
        long long start, count;
        const char* expected;
    };
    // count past the end is cut short, a start below 0 begins at 0, a start past the end or a
    // count of 0 or less gives "", and start 1.5 gives the same piece as start 2.
    const Case cases[] = {{2, 3, "\"cde\""}, {4, 10, "\"ef\""}, {-2, 2, "\"ab\""},
                          {6, 1, "\"\""},    {1, 0, "\"\""},    {0, -3, "\"\""}};
    for (const Case& k : cases)
        EXPECT_EQ(compact_text(call("string-slice",
                                    {str("abcdef"), int_value(k.start), int_value(k.count)})),
                  k.expected)
            << k.start << " " << k.count;
    EXPECT_EQ(compact_text(call("string-slice", {str("abcdef"), make_flonum(1.5), int_value(2)})),
              "\"cd\"");
}

// Ignores the bounds and returns its first argument, a list, reversed.
Value reversing_slice(Call& c) {
    Value out = Nil;
    for (Value l = c.arg(1); is_pair(l); l = cdr(l))
        out = cons(car(l), out);
    return out;
}

TEST(StringSlice, CallsSliceThroughItsName) {
    Value r;
    {
        // string-slice passes the string to slice as a list of characters and turns the result
        // back with list->string, so the reversed list becomes "cba".
        GlobalsOverride bound("slice", make_host("t-reversing-slice", reversing_slice, 3, 3));
        r = call("string-slice", {str("abc"), int_value(0), int_value(1)});
    }
    EXPECT_EQ(compact_text(r), "\"cba\"");
}

Value cyclic_slice(Call&) {
    // A two-character list whose tail points back at its head.
    Value l = list({chr(U'a'), chr(U'b')});
    set_cdr(cdr(l), l);
    return l;
}

// A slice re-bound to give back a cyclic list of characters is refused as no list of
// characters, instead of being copied until memory runs out.
TEST(StringSlice, ACyclicSliceIsNoListOfCharacters) {
    GlobalsOverride bound("slice", make_host("t-cyclic-slice", cyclic_slice, 3, 3));
    // list->string refuses the cycle as no list of characters.
    expect_type_error(raised_by("string-slice", {str("abc"), int_value(0), int_value(1)}),
                      "list->string", 1, TypeId::CharacterList);
}

TEST(StringSlice, Failures) {
    expect_type_error(raised_by("string-slice", {sym("abc"), int_value(0), int_value(1)}),
                      "string->list", 1, TypeId::String);
    Value r = raised_by("string-slice", {str("abc"), str("x"), int_value(1)});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    // A string start fails in the > comparison.
    EXPECT_EQ(failing_operator(r), ">");
}

TEST(Accumulate, JoinsInOrder) {
    EXPECT_EQ(compact_text(call("accumulate", {Nil})), "\"\"");
    EXPECT_EQ(compact_text(call("accumulate", {list({str("ab"), str(""), str("c")})})), "\"abc\"");
    Value a = str("a");
    Value one = call("accumulate", {list({a})});
    EXPECT_EQ(compact_text(one), "\"a\"");
    // One element still gives a new string.
    EXPECT_NE(one, a);
}

TEST(Accumulate, Failures) {
    Value r = raised_by("accumulate", {list({int_value(1), str("a"), int_value(2)})});
    expect_type_error(r, "string-append", 1, TypeId::String);
    // Elements are joined from the right, each one before the text built so far. The last element,
    // 2, is joined with "" and fails first as argument 1.
    EXPECT_EQ(compact_text(car(failure_field(r, 1))), "2"); // the last non-string, joined first
    r = raised_by("accumulate", {list({int_value(1), str("a"), str("b")})});
    // "b" and then "a" join into "ab" before 1 fails against it.
    EXPECT_EQ(failure_args(r), "(1 \"ab\")");
    // an improper list fails before any joining
    r = raised_by("accumulate", {cons(int_value(1), cons(str("a"), str("b")))});
    // The improper tail is reached before any joining, so car fails.
    expect_type_error(r, "car", 1, TypeId::Pair);
    expect_type_error(raised_by("accumulate", {str("abc")}), "car", 1, TypeId::Pair);
}

TEST(Accumulate, MillionTexts) {
    ListBuilder b;
    Value x = str("x");
    for (int i = 0; i < 1000000; ++i)
        b.push(x);
    // A million pieces must be joined without running out of stack.
    Value r = call("accumulate", {b.result()});
    ASSERT_TRUE(is_string(r));
    EXPECT_EQ(string_length(r), 1000000u);
}

TEST(CaseFolding, Characters) {
    struct Case {
        const char* proc;
        char32_t in, out;
    };
    const Case cases[] = {
        {"toLowerChar", U'A', U'a'}, {"toLowerChar", U'Z', U'z'},
        {"toLowerChar", 64, 64},     {"toLowerChar", 91, 91},
        {"toLowerChar", 201, 201},   {"toLowerChar", U'a', U'a'},
        {"toLowerChar", U'5', U'5'}, {"toUpperChar", U'a', U'A'},
        {"toUpperChar", U'z', U'Z'}, {"toUpperChar", 96, 96},
        {"toUpperChar", 123, 123},   {"toUpperChar", 233, 233},
        {"toUpperChar", U'Q', U'Q'}, {"toUpperChar", 0x10FFFF, 0x10FFFF},
    };
    for (const Case& k : cases)
        EXPECT_EQ(call(k.proc, {chr(k.in)}), chr(k.out)) << k.proc << " " << int(k.in);
}

TEST(CaseFolding, Strings) {
    EXPECT_EQ(compact_text(call("toLowerString", {str("MeTa.TXT")})), "\"meta.txt\"");
    EXPECT_EQ(compact_text(call("toUpperString", {str("abc-Z9")})), "\"ABC-Z9\"");
    EXPECT_EQ(compact_text(call("toLowerString", {str("")})), "\"\"");
    Value s = str("abc");
    // The result is discarded; the check below shows the argument is not changed in place.
    call("toUpperString", {s});
    EXPECT_EQ(compact_text(s), "\"abc\""); // the argument is unchanged
    // The result is a new string even when nothing changes case.
    EXPECT_NE(call("toLowerString", {s}), s);
}

Value star_char(Call&) {
    return Value::character(U'*');
}

TEST(CaseFolding, StringsUseTheCurrentCharacterProcedure) {
    Value r;
    {
        // toLowerString calls toLowerChar by name for each character, so the rebound version turns
        // "AbC" into three stars.
        GlobalsOverride bound("toLowerChar", make_host("t-star-char", star_char, 1, 1));
        r = call("toLowerString", {str("AbC")});
    }
    EXPECT_EQ(compact_text(r), "\"***\"");
}

TEST(CaseFolding, Failures) {
    // The character procedures begin with a char>=? comparison, so a non-character fails there.
    // The string procedures begin with string->list.
    expect_type_error(raised_by("toLowerChar", {str("A")}), "char>=?", 1, TypeId::Character);
    expect_type_error(raised_by("toUpperChar", {int_value(97)}), "char>=?", 1, TypeId::Character);
    expect_type_error(raised_by("toLowerString", {chr(U'A')}), "string->list", 1, TypeId::String);
    expect_type_error(raised_by("toUpperString", {ints({65})}), "string->list", 1, TypeId::String);
    EXPECT_TRUE(is_failure(raised_by("toUpperChar", {chr(U'a'), chr(U'b')}),
                           FailureKind::WrongNumberOfArguments));
}

} // namespace
} // namespace rf
