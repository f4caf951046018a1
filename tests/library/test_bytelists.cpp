/*
 * Tests the byte-list library procedures through their global bindings. Each test calls a
 * procedure by name with call or raised_by, then compares the result's compact_text or checks the
 * failure's kind, operator and fields. Some tests change process-wide state, a global binding or
 * the heap ceiling, for their scope only through restoring guards. The genRand tests read or copy
 * the process-wide generator.
 */
#include "core/call.h"
#include "core/display_text.h"
#include "core/failures.h"
#include "core/heap.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "helpers/failure_checks.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"
#include "library/bytelists.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace rf {
namespace {

using namespace rf::test;

// One slice call: the list, start and count arguments, and the compact text the result must print
// as.
struct SliceCase {
    Value lst;
    Value start, count;
    const char* expected;
};

TEST(Slice, Rules) {
    Value answer = ints({1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0x00});
    // On (1 2 3), start 1 with count 5 stops at the end, giving (2 3), and a negative start takes
    // from the front. A real start of 1.5 skips while above 0, twice (1.5 then 0.5), giving (3). A
    // real count of 1.5 takes twice, giving (1 2).
    const SliceCase cases[] = {
        {ints({1, 2, 3}), int_value(1), int_value(5), "(2 3)"},
        {ints({1, 2, 3}), int_value(3), int_value(1), "()"},
        {ints({1, 2, 3}), int_value(7), int_value(1), "()"},
        {ints({1, 2, 3}), int_value(-2), int_value(2), "(1 2)"},
        {ints({1, 2, 3}), int_value(0), int_value(0), "()"},
        {ints({1, 2, 3}), int_value(0), int_value(-1), "()"},
        {ints({1, 2, 3}), int_value(0), int_value(3), "(1 2 3)"},
        {answer, int_value(8), int_value(2), "(144 0)"},
        {answer, int_value(0), int_value(8), "(1 2 3 4 5 6 7 8)"},
        {Nil, int_value(0), int_value(3), "()"},
        {Nil, sym("x"), sym("y"), "()"}, // the empty list is tested first
        {ints({1, 2, 3}), make_flonum(1.5), int_value(5), "(3)"},
        {ints({1, 2, 3}), int_value(0), make_flonum(1.5), "(1 2)"},
        {ints({1, 2, 3}), make_integer(1LL << 40), int_value(1), "()"},
        {ints({1, 2, 3}), int_value(1), make_integer(1LL << 40), "(2 3)"},
        {ints({1, 2, 3}), make_flonum(0.0 / 0.0), int_value(1), "(1)"}, // NaN is not above 0
        {list({str("a"), sym("b")}), int_value(1), int_value(1), "(b)"},
    };
    for (const SliceCase& k : cases)
        EXPECT_EQ(compact_text(call("slice", {k.lst, k.start, k.count})), k.expected)
            << compact_text(k.lst) << " " << compact_text(k.start) << " " << compact_text(k.count);
}

TEST(Slice, ResultIsFresh) {
    Value lst = ints({1, 2});
    Value r = call("slice", {lst, int_value(0), int_value(2)});
    // Even when the whole list is taken the result is a new list, and changing its first car
    // leaves the input unchanged.
    EXPECT_NE(r, lst);
    set_car(r, int_value(9));
    EXPECT_EQ(compact_text(lst), "(1 2)");
}

TEST(Slice, Failures) {
    Value improper = cons(int_value(1), int_value(2));
    // the improper end met while taking (car) or while skipping (cdr)
    Value r = raised_by("slice", {improper, int_value(0), int_value(5)});
    expect_type_error(r, "car", 1, TypeId::Pair);
    // With start 0 and count 5 on (1 . 2), the 1 is taken and then car is applied to the tail 2,
    // which is the reported argument.
    EXPECT_EQ(failure_args(r), "(2)");
    // Start 3 on the same pair fails while skipping instead, in cdr.
    expect_type_error(raised_by("slice", {improper, int_value(3), int_value(1)}), "cdr", 1,
                      TypeId::Pair);
    EXPECT_EQ(compact_text(call("slice", {improper, int_value(0), int_value(1)})), "(1)");
    // A non-number start or count fails in the > comparison that slice uses to decide whether to
    // go on.
    r = raised_by("slice", {ints({1}), str("0"), int_value(1)});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    EXPECT_EQ(failing_operator(r), ">");
    r = raised_by("slice", {ints({1}), int_value(0), sym("n")});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    EXPECT_EQ(failing_operator(r), ">");
    EXPECT_TRUE(is_failure(raised_by("slice", {ints({1}), int_value(0)}),
                           FailureKind::WrongNumberOfArguments));
}

// Skipping round a circular list would never end; taking from one stops at the count.
TEST(Slice, StartBeyondACircularListFailsInsteadOfRunningForever) {
    Value cycle = ints({1, 2, 3});
    set_cdr(cdr(cdr(cycle)), cycle);
    // An infinite or huge start makes slice fail in length, with List expected, instead of
    // skipping forever.
    for (Value start : {make_flonum(std::numeric_limits<double>::infinity()), int_value(1LL << 40)})
        expect_type_error(raised_by("slice", {cycle, start, int_value(1)}), "length", 1,
                          TypeId::List);
    // Taking is bounded by the count, so start 1 with count 4 wraps round the cycle to (2 3 1 2).
    EXPECT_EQ(compact_text(call("slice", {cycle, int_value(1), int_value(4)})), "(2 3 1 2)");
    // A list whose cycle begins after one element still slices at a small start: (0 1 2 3 1 ...)
    // from 2 gives (2).
    Value tail = cons(int_value(0), cycle);
    EXPECT_EQ(compact_text(call("slice", {tail, int_value(2), int_value(1)})), "(2)");
}

TEST(Slice, MillionElements) {
    ListBuilder b;
    for (int i = 0; i < 1000000; ++i)
        b.push(Value::fixnum(i & 255));
    // 10 + 999980 = 999990 stops 10 short of the end, so the count, not the end of the list, stops
    // the taking, and element 10 is 10 & 255 = 10.
    Value r = call("slice", {b.result(), int_value(10), int_value(999980)});
    EXPECT_EQ(list_length(r), 999980);
    EXPECT_EQ(car(r), int_value(10));
}

TEST(ListGrouping, Groups) {
    struct Case {
        Value lst, n;
        const char* expected;
    };
    // A size at or below 0, exact or real, gives #f rather than a failure. The empty list gives
    // one empty group, (()). A size at or above the length gives the whole list as one group.
    const Case cases[] = {
        {ints({1, 2, 3, 4, 5}), int_value(2), "((1 2) (3 4) (5))"},
        {ints({1, 2, 3, 4}), int_value(2), "((1 2) (3 4))"},
        {Nil, int_value(3), "(())"},
        {ints({1, 2, 3}), int_value(0), "#f"},
        {ints({1, 2, 3}), int_value(-4), "#f"},
        {ints({1, 2, 3}), make_flonum(-1.0), "#f"},
        {ints({1, 2, 3}), int_value(3), "((1 2 3))"},
        {ints({1, 2, 3}), int_value(10), "((1 2 3))"},
        {ints({1, 2, 3}), int_value(1), "((1) (2) (3))"},
        {ints({1, 2, 3}), make_integer(1LL << 40), "((1 2 3))"},
        // a non-integer size follows the rule literally: slices of 2, rest counted by 1.5
        {ints({1, 2}), make_flonum(1.5), "((1 2) ())"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(compact_text(call("list-grouping", {k.lst, k.n})), k.expected)
            << compact_text(k.lst) << " " << compact_text(k.n);
}

TEST(ListGrouping, Failures) {
    // an improper end inside the first group fails in slice's car, later in length
    expect_type_error(raised_by("list-grouping", {cons(int_value(1), int_value(2)), int_value(3)}),
                      "car", 1, TypeId::Pair);
    // (1 2 . 3) in groups of 1 takes the first group (1), and the improper tail is then met by
    // length.
    expect_type_error(
        raised_by("list-grouping",
                  {cons(int_value(1), cons(int_value(2), int_value(3))), int_value(1)}),
        "length", 1, TypeId::List);
    // A string size fails in the <= test that sends sizes at or below 0 to #f.
    Value r = raised_by("list-grouping", {ints({1}), str("2")});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    EXPECT_EQ(failing_operator(r), "<=");
}

// A replacement slice: a one-element list of the first element when start is the fixnum 0 and the
// list is a pair, and () otherwise.
Value first_only_slice(Call& c) {
    return is_pair(c.arg(1)) && c.arg(2) == Value::fixnum(0) ? list({car(c.arg(1))}) : Nil;
}

TEST(ListGrouping, UsesTheCurrentSlice) {
    Value r;
    {
        // The override lasts only for this block, and its destructor rebinds the real slice before
        // the check.
        GlobalsOverride bound("slice", make_host("t-first-only-slice", first_only_slice, 3, 3));
        r = call("list-grouping", {ints({1, 2, 3, 4}), int_value(2)});
    }
    // ((1) ()) shows that list-grouping looks slice up at each use and passes a start other than 0
    // for the second group, since slicing the rest from 0 would have given (3).
    EXPECT_EQ(compact_text(r), "((1) ())");
}

TEST(ListGrouping, LongList) {
    ListBuilder b;
    for (int i = 0; i < 300000; ++i)
        b.push(Value::fixnum(i));
    Value r = call("list-grouping", {b.result(), int_value(1)});
    EXPECT_EQ(list_length(r), 300000);
}

TEST(Xor, ListsAndFolds) {
    // Element by element, 1 xor 3 = 2 and 2 xor 2 = 0, and the walk ends with the shorter list, so
    // the 3 is dropped.
    EXPECT_EQ(compact_text(call("lst-xor", {ints({1, 2, 3}), ints({3, 2})})), "(2 0)");
    EXPECT_EQ(compact_text(call("lst-xor", {Nil, ints({3, 2})})), "()");
    EXPECT_EQ(compact_text(call("lst-xor", {int_value(5), Nil})), "()"); // b ends the walk first
    // Exact two's-complement xor: -1 xor 255 = -256 and 256 xor 1 = 257.
    EXPECT_EQ(compact_text(call("lst-xor", {ints({-1, 256}), ints({255, 1})})), "(-256 257)");
    Value big = make_integer(BigInt(1) << 70);
    // 2^70 xor 1 = 2^70 + 1 = 1180591620717411303425, so bignums go through too.
    EXPECT_EQ(compact_text(call("lst-xor", {list({big}), ints({1})})), "(1180591620717411303425)");

    // The fold starts from 0: () gives 0, three 255s give 255, -1 xor 1 = -2, and two equal
    // bignums cancel.
    EXPECT_EQ(call("make-xor-fromlist", {Nil}), int_value(0));
    EXPECT_EQ(call("make-xor-fromlist", {ints({255, 255, 255})}), int_value(255));
    EXPECT_EQ(call("make-xor-fromlist", {ints({0x12, 0x34, 0x56})}), int_value(0x12 ^ 0x34 ^ 0x56));
    EXPECT_EQ(call("make-xor-fromlist", {ints({-1, 1})}), int_value(-2));
    EXPECT_EQ(compact_text(call("make-xor-fromlist", {list({big, big, int_value(7)})})), "7");
}

TEST(Xor, Failures) {
    // An element of the second list is argument 2 of bitwise-xor, and an element of the first list
    // is argument 1.
    Value r = raised_by("lst-xor", {ints({1, 2}), list({int_value(1), chr(U'a')})});
    expect_type_error(r, "bitwise-xor", 2, TypeId::ExactInteger);
    expect_type_error(raised_by("lst-xor", {list({make_flonum(1.0)}), ints({1})}), "bitwise-xor", 1,
                      TypeId::ExactInteger);
    expect_type_error(raised_by("lst-xor", {cons(int_value(1), int_value(2)), ints({1, 2})}), "car",
                      1, TypeId::Pair);
    expect_type_error(
        raised_by("make-xor-fromlist", {list({int_value(1), str("x"), int_value(2)})}),
        "bitwise-xor", 1, TypeId::ExactInteger);
    expect_type_error(raised_by("make-xor-fromlist", {cons(int_value(1), int_value(2))}), "car", 1,
                      TypeId::Pair);
}

TEST(MakeU8list, Lists) {
    EXPECT_EQ(compact_text(call("make-u8list", {int_value(3)})), "(0 0 0)");
    EXPECT_EQ(compact_text(call("make-u8list", {int_value(2), int_value(7)})), "(7 7)");
    EXPECT_EQ(compact_text(call("make-u8list", {int_value(0)})), "()");
    EXPECT_EQ(compact_text(call("make-u8list", {int_value(1), int_value(255)})), "(255)");
}

TEST(MakeU8list, Failures) {
    struct Case {
        std::vector<Value> args;
        FailureKind kind;
        int arg;
    };
    // Non-integer lengths are type failures, and negative or oversized ones are range failures,
    // all in argument 1 of make-u8vector. Fills outside 0..255, or of another type, are type
    // failures in argument 2. A bad length is reported before a bad fill.
    const Case cases[] = {
        {{make_flonum(3.0)}, FailureKind::Type, 1},
        {{str("3")}, FailureKind::Type, 1},
        {{int_value(-1)}, FailureKind::Range, 1},
        {{make_integer(1LL << 40)}, FailureKind::Range, 1},
        {{int_value(Value::kFixnumMax)}, FailureKind::Range, 1},
        {{int_value(400000000)}, FailureKind::Range, 1},
        {{int_value(400000000), int_value(256)}, FailureKind::Range, 1},
        {{int_value(2), int_value(256)}, FailureKind::Type, 2},
        {{int_value(2), int_value(-1)}, FailureKind::Type, 2},
        {{int_value(2), chr(U'a')}, FailureKind::Type, 2},
    };
    for (const Case& k : cases) {
        Value r = raised_by("make-u8list", k.args);
        ASSERT_TRUE(is_failure(r, k.kind)) << compact_text(list_from(k.args));
        EXPECT_EQ(failing_operator(r), "make-u8vector");
        EXPECT_EQ(failure_field(r, 2), Value::fixnum(k.arg)) << compact_text(list_from(k.args));
    }
    Value r = raised_by("make-u8list", {int_value(2), int_value(256)});
    EXPECT_EQ(failure_field(r, 3),
              Value::fixnum(static_cast<int>(TypeId::Unsigned8BitExactInteger)));
    EXPECT_TRUE(is_failure(raised_by("make-u8list", {int_value(1), int_value(2), int_value(3)}),
                           FailureKind::WrongNumberOfArguments));
}

// A length whose byte vector and list do not fit under the heap's ceiling is out of range,
// refused before the list is built.
TEST(MakeU8list, OversizedLengthIsARangeErrorBeforeAnythingIsBuilt) {
    Value huge = raised_by("make-u8list", {int_value(400000000)});
    // Even with no ceiling set, 400000000 is refused, and the display text names argument 1 and
    // shows the call with the default fill 0.
    EXPECT_EQ(string_utf8(make_string(failure_display_text(huge))),
              "(Argument 1) Out of range\n(make-u8vector 400000000 0)\n");
    // From here to the end of the test the heap may grow by only 1 << 20 bytes.
    HeapCeiling ceiling(size_t{1} << 20);
    struct Case {
        intptr_t n;
        bool fits;
    };
    // 0 and 1000 elements fit. 1 << 20 elements do not, and neither do 131072, whose byte vector
    // alone is an eighth of the room, so the list is counted too.
    const Case cases[] = {{0, true}, {1000, true}, {1 << 20, false}, {(1 << 20) / 8, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        if (k.fits) {
            EXPECT_EQ(list_length(call("make-u8list", {int_value(k.n)})), k.n);
            continue;
        }
        size_t before = heap_used();
        Value r = raised_by("make-u8list", {int_value(k.n)});
        ASSERT_TRUE(is_failure(r, FailureKind::Range)) << compact_text(r);
        EXPECT_EQ(failure_field(r, 2), Value::fixnum(1));
        // Growth under 4096 bytes shows the refusal came before the vector or the list was built.
        EXPECT_LT(heap_used() - before, size_t{4096}); // only the failure's record
    }
}

// The texts of n successive calls of the counter, each followed by a space.
std::string counts(Value counter, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += compact_text(apply(counter, {})) + " ";
    return out;
}

TEST(MakeCounter, Sequences) {
    // The defaults are start 0 and step 1, and (10 -3) counts down by 3. A real start of .5 stays
    // real. From 536870911 the next value, 536870912, is still exact.
    EXPECT_EQ(counts(call("make-counter", {}), 3), "0 1 2 ");
    EXPECT_EQ(counts(call("make-counter", {int_value(1)}), 2), "1 2 ");
    EXPECT_EQ(counts(call("make-counter", {int_value(10), int_value(-3)}), 3), "10 7 4 ");
    EXPECT_EQ(counts(call("make-counter", {make_flonum(0.5), int_value(1)}), 2),
              ".5 1.5 "); // reals stay reals
    EXPECT_EQ(counts(call("make-counter", {int_value(Value::kFixnumMax)}), 2),
              "536870911 536870912 "); // stays exact past the small range
}

TEST(MakeCounter, CountersAreIndependent) {
    Value a = call("make-counter", {});
    Value b = call("make-counter", {});
    apply(a, {});
    apply(a, {});
    EXPECT_EQ(apply(b, {}), int_value(0));
    EXPECT_EQ(apply(a, {}), int_value(2));
}

TEST(MakeCounter, Failures) {
    Value r = raised_by("make-counter", {sym("x")});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    // A symbol start already fails when the counter is made, in -, and not at its first call.
    EXPECT_EQ(failing_operator(r), "-");
    EXPECT_TRUE(is_failure(raised_by("make-counter", {int_value(1), int_value(2), int_value(3)}),
                           FailureKind::WrongNumberOfArguments));
    Value counter = call("make-counter", {});
    Value raised;
    // catch_raised returns false when the body raised. A counter takes no arguments, so passing
    // one is an arity failure.
    ASSERT_FALSE(catch_raised([&] { apply(counter, {int_value(1)}); }, raised));
    EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments));
}

TEST(GenRand, CountsAndRange) {
    // Counts of 0 and -1 give (), while a real count of 2.5 gives 3 draws.
    EXPECT_EQ(call("genRand", {int_value(0)}), Nil);
    EXPECT_EQ(call("genRand", {int_value(-1)}), Nil);
    EXPECT_EQ(list_length(call("genRand", {make_flonum(2.5)})), 3);
    Value r = call("genRand", {int_value(3000)});
    ASSERT_EQ(list_length(r), 3000);
    for (Value l = r; is_pair(l); l = cdr(l)) {
        ASSERT_TRUE(car(l).is_fixnum());
        EXPECT_GE(car(l).fixnum_value(), 1);
        EXPECT_LE(car(l).fixnum_value(), 255);
    }
    Value bad = raised_by("genRand", {str("3")});
    EXPECT_TRUE(is_failure(bad, FailureKind::Type));
}

TEST(GenRand, DrawsFromTheProcessWideGeneratorInOrder) {
    // A value copy of the process-wide generator replays what genRand should draw: the same five
    // below(255) + 1 values, in the same order.
    Mrg32k3a copy = random_source();
    Value r = call("genRand", {int_value(5)});
    std::string expected = "(";
    for (int i = 0; i < 5; ++i)
        expected += std::to_string(copy.below(255) + 1) + (i < 4 ? " " : ")");
    EXPECT_EQ(compact_text(r), expected);
}

TEST(GenRand, FixedStartingStateGivesTheSameSequenceEveryRun) {
    // A default-built generator starts from a fixed state, so its first eight draws are the same
    // on every run.
    Mrg32k3a fresh;
    std::vector<uint32_t> got;
    for (int i = 0; i < 8; ++i)
        got.push_back(fresh.below(255) + 1);
    EXPECT_EQ(got, (std::vector<uint32_t>{131, 22, 83, 131, 102, 19, 20, 13}));
}

TEST(GenRand, GeneratorMatchesThePublishedSequence) {
    // The published generator from seeds 12345 (x6): 0.1270111220, 0.3185275653, ...
    const uint64_t seed[6] = {12345, 12345, 12345, 12345, 12345, 12345};
    // Seeded with six 12345s, the first draw is compared as a raw integer and the next two after
    // scaling, to within 1e-9.
    Mrg32k3a g(seed);
    EXPECT_EQ(g.next(), 545508589u);
    EXPECT_NEAR(g.next() * 2.328306549295727688e-10, 0.3185275654, 1e-9);
    EXPECT_NEAR(g.next() * 2.328306549295727688e-10, 0.3091860156, 1e-9);
}

TEST(GenRand, DrawsAreSpreadOverAllValues) {
    Mrg32k3a g;
    std::vector<int> hits(255, 0);
    // 255 * 400 = 102000 draws below 255 give 400 hits per value on average, and each value must
    // land strictly between 300 and 500.
    for (int i = 0; i < 255 * 400; ++i)
        ++hits[g.below(255)];
    for (int h : hits) {
        EXPECT_GT(h, 300);
        EXPECT_LT(h, 500);
    }
}

} // namespace
} // namespace rf
