/*
 * Checks the four procedures that split an exact integer into a list of two or four bytes and
 * rebuild an integer from such a list. An optional endia keyword picks little or big order. Each
 * table-driven test calls a procedure by its global name, either with the bare value or with the
 * keyword pair added, and compares the compact printed result. Further tests cover the round trip,
 * the rejection of unknown orders, how keyword pairs are parsed, and which inner operation raises
 * for a wrong argument kind or a short list.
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

#include <vector>

namespace rf {
namespace {

using namespace rf::test;

// The order is always passed as a symbol. Only the symbols little and big are accepted; a string
// with the same letters is refused in a later test.
Value endia(const char* order) {
    return sym(order);
}

struct PackCase {
    // Global name of the procedure under test, resolved by call.
    const char* proc;
    Value value;
    // When set, the call gets the extra pair endia followed by this order symbol.
    const char* order; // nullptr: no keyword (the default)
    // Compact printed form of the expected result.
    const char* expected;
};

TEST(ByteOrder, NumberToBytes) {
    // 2^32 + 258 is wider than four bytes. Only the low 32 bits survive, so little order gives (2
    // 1 0 0). Bits above the width are dropped, not rejected.
    Value big32 = make_integer((BigInt(1) << 32) + 258);
    // Negative values come out in two's complement of the width: -2 in big order is (255 255 255
    // 254). -(2^80)-1 has all of its low 32 bits set, so it gives four 255s. 0x12345678 in big
    // order gives its hex bytes 12 34 56 78 in decimal.
    const PackCase cases[] = {
        {"build-word-inlst", int_value(258), nullptr, "(2 1)"},
        {"build-word-inlst", int_value(258), "little", "(2 1)"},
        {"build-word-inlst", int_value(258), "big", "(1 2)"},
        {"build-dword-inlst", int_value(-1), nullptr, "(255 255 255 255)"},
        {"build-dword-inlst", int_value(-1), "big", "(255 255 255 255)"},
        {"build-dword-inlst", int_value(-2), "little", "(254 255 255 255)"},
        {"build-dword-inlst", int_value(-2), "big", "(255 255 255 254)"},
        {"build-dword-inlst", big32, nullptr, "(2 1 0 0)"},
        {"build-dword-inlst", make_integer((1LL << 32) + 5), "big", "(0 0 0 5)"},
        {"build-word-inlst", int_value((1 << 16) + 5), nullptr, "(5 0)"},
        {"build-dword-inlst", int_value(0x12345678), "big", "(18 52 86 120)"},
        {"build-dword-inlst", make_integer(-(BigInt(1) << 80) - 1), nullptr, "(255 255 255 255)"},
        {"build-word-inlst", int_value(-32768), "big", "(128 0)"},
    };
    for (const PackCase& k : cases) {
        // Without an order the call has only the value, which tests the default (little, per the
        // first rows).
        Value r = k.order ? call(k.proc, {k.value, kw("endia"), endia(k.order)})
                          : call(k.proc, {k.value});
        // The streamed message names the procedure, the value and the order (or "-"), so a failing
        // row can be found in the table.
        EXPECT_EQ(compact_text(r), k.expected)
            << k.proc << " " << compact_text(k.value) << " " << (k.order ? k.order : "-");
    }
}

// Elements are joined with shifts and bitwise OR, not addition, so overlapping bits merge. (256 1)
// in little order is 256 | (1 << 8) = 256, and (255 -1) is 255 | -256 = -1. Elements past the
// width are ignored, and four 255s give 4294967295, never -1.
TEST(ByteOrder, BytesToNumber) {
    const PackCase cases[] = {
        {"build-word-fromlst", ints({2, 1}), nullptr, "258"},
        {"build-word-fromlst", ints({2, 1}), "big", "513"},
        {"build-word-fromlst", ints({2, 1, 99}), nullptr, "258"},
        {"build-word-fromlst", ints({256, 1}), "little", "256"},
        {"build-word-fromlst", ints({255, -1}), "little", "-1"},
        {"build-dword-fromlst", ints({255, 255, 255, 255}), nullptr, "4294967295"},
        {"build-dword-fromlst", ints({1, 2, 3, 4}), nullptr, "67305985"},
        {"build-dword-fromlst", ints({1, 2, 3, 4}), "big", "16909060"},
        {"build-dword-fromlst", ints({1, 2, 3, 4, 5}), "big", "16909060"},
        // elements are not masked: every bit of a large element counts
        {"build-dword-fromlst", ints({0, 0, 0, 1LL << 28}), "little", "4503599627370496"},
        {"build-dword-fromlst", ints({-1, 0, 0, 0}), "big", "-16777216"},
    };
    for (const PackCase& k : cases) {
        Value r = k.order ? call(k.proc, {k.value, kw("endia"), endia(k.order)})
                          : call(k.proc, {k.value});
        EXPECT_EQ(compact_text(r), k.expected)
            << k.proc << " " << compact_text(k.value) << " " << (k.order ? k.order : "-");
    }
    // In little order the second element is shifted left by 8, so 2^70 becomes 2^78, which is then
    // ORed with the first element, 1.
    Value huge = make_integer(BigInt(1) << 70);
    EXPECT_EQ(compact_text(call("build-word-fromlst", {list({int_value(1), huge})})),
              "302231454903657293676545"); // 2^78 + 1
}

// Every value here fits in four unsigned bytes. Negative values would not come back, since
// unpacking four 255s gives 4294967295.
TEST(ByteOrder, RoundTrip) {
    for (long long v : {0LL, 1LL, 255LL, 256LL, 65535LL, 0x7FFFFFFFLL, 0xFFFFFFFFLL}) {
        for (const char* order : {"little", "big"}) {
            Value bytes = call("build-dword-inlst", {int_value(v), kw("endia"), endia(order)});
            EXPECT_EQ(compact_text(call("build-dword-fromlst", {bytes, kw("endia"), endia(order)})),
                      std::to_string(v))
                << v << " " << order;
        }
    }
}

// The first argument is the symbol junk, which is neither a number nor a list. The failure is
// still the parameter error, which shows that the order is validated before the value is touched.
// The symbol default is refused too, and letter case matters.
TEST(ByteOrder, OrderOtherThanLittleOrBigIsTheParameterError) {
    const char* procs[] = {"build-word-inlst", "build-dword-inlst", "build-word-fromlst",
                           "build-dword-fromlst"};
    for (const char* p : procs) {
        for (Value order : {sym("default"), str("little"), sym("LITTLE"), int_value(0)}) {
            // whatever the other argument: the order is checked first
            Value r = raised_by(p, {sym("junk"), kw("endia"), order});
            ASSERT_TRUE(is_error_object(r)) << p << " " << compact_text(order);
            // Field 0 is the failing procedure's name as a string, and field 1 is the list of
            // parameters.
            EXPECT_EQ(compact_text(failure_field(r, 0)), std::string("\"") + p + "\"");
            EXPECT_EQ(compact_text(failure_field(r, 1)), "(\"parameter error!\")");
        }
    }
}

TEST(ByteOrder, KeywordFailures) {
    // A keyword with no value after it counts as a wrong argument count.
    EXPECT_TRUE(is_failure(raised_by("build-word-inlst", {int_value(1), kw("endia")}),
                           FailureKind::WrongNumberOfArguments));
    EXPECT_TRUE(is_failure(raised_by("build-word-inlst", {int_value(1), kw("order"), sym("big")}),
                           FailureKind::UnknownKeyword));
    // A plain symbol where a keyword should stand is reported as KeywordExpected, not as an
    // unknown keyword.
    EXPECT_TRUE(
        is_failure(raised_by("build-dword-fromlst", {ints({1, 2, 3, 4}), sym("big"), sym("big")}),
                   FailureKind::KeywordExpected));
    EXPECT_TRUE(
        is_failure(raised_by("build-dword-inlst", {}), FailureKind::WrongNumberOfArguments));
}

// The pairs after the number are read in order: the first faulty pair decides the failure,
// even when the count of the rest is odd.
TEST(ByteOrder, KeywordPairsAreCheckedInOrder) {
    struct Case {
        const char* what;
        std::vector<Value> rest;
        FailureKind kind;
    };
    // In the third row, endia big is a valid pair and the trailing symbol little then stands
    // alone. That gives a wrong count rather than KeywordExpected.
    const Case cases[] = {
        {"value before a keyword pair",
         {sym("big"), kw("endia"), sym("big")},
         FailureKind::KeywordExpected},
        {"unknown keyword before a lone keyword",
         {kw("order"), sym("big"), kw("endia")},
         FailureKind::UnknownKeyword},
        {"second value without a keyword",
         {kw("endia"), sym("big"), sym("little")},
         FailureKind::WrongNumberOfArguments},
        {"lone value", {sym("big")}, FailureKind::WrongNumberOfArguments},
    };
    for (const Case& k : cases) {
        // The number always comes first; only the arguments after it are parsed as keyword pairs.
        std::vector<Value> args{int_value(258)};
        args.insert(args.end(), k.rest.begin(), k.rest.end());
        EXPECT_TRUE(is_failure(raised_by("build-word-inlst", args), k.kind)) << k.what;
    }
    // A repeated keyword: the first occurrence is the one that counts.
    EXPECT_EQ(compact_text(call("build-word-inlst", {int_value(258), kw("endia"), sym("big"),
                                                     kw("endia"), sym("little")})),
              "(1 2)");
}

TEST(ByteOrder, NotAnExactIntegerFailsInTheFirstOperation) {
    // Default little order starts by masking the low byte, so a flonum fails as argument 1 of
    // bitwise-and.
    expect_type_error(raised_by("build-word-inlst", {make_flonum(1.0)}), "bitwise-and", 1,
                      TypeId::ExactInteger);
    Value r = raised_by("build-word-inlst", {str("1"), kw("endia"), sym("big")});
    // Big order starts by shifting the value right to reach its highest byte: by -8 for a word and
    // by -24 for a double word, as the recorded arguments show.
    expect_type_error(r, "arithmetic-shift", 1, TypeId::ExactInteger);
    EXPECT_EQ(failure_args(r), "(\"1\" -8)");
    r = raised_by("build-dword-inlst", {str("1"), kw("endia"), sym("big")});
    EXPECT_EQ(failure_args(r), "(\"1\" -24)");
}

// Little order fetches the highest index first and big order the lowest. So (1 2) as a little
// double word fails at index 3 and as a big one at index 2. A non-list such as 5 fails in list-ref
// at whichever index is fetched first.
TEST(ByteOrder, ShortListFailsAtTheFirstMissingIndex) {
    struct Case {
        const char* proc;
        Value lst;
        const char* order;
        long long index;
    };
    const Case cases[] = {
        {"build-dword-fromlst", ints({1, 2}), "little", 3},
        {"build-dword-fromlst", ints({1, 2}), "big", 2},
        {"build-word-fromlst", ints({1}), "little", 1},
        {"build-word-fromlst", ints({1}), "big", 1},
        {"build-word-fromlst", Nil, "big", 0},
        {"build-word-fromlst", int_value(5), "little", 1},
    };
    for (const Case& k : cases) {
        Value r = raised_by(k.proc, {k.lst, kw("endia"), sym(k.order)});
        expect_type_error(r, "list-ref", 1, TypeId::Pair);
        // Field 1 is list-ref's argument list (list index), so its second element is the index
        // that failed.
        EXPECT_EQ(compact_text(car(cdr(failure_field(r, 1)))), std::to_string(k.index))
            << k.proc << " " << k.order;
    }
}

// In little order, element 1 is fetched and shifted before element 0 is reached. That is why a bad
// element 1 fails in arithmetic-shift, while a bad element 0 fails as operand 2 of bitwise-ior.
TEST(ByteOrder, ElementThatIsNotAnExactIntegerFailsInShiftOrOr) {
    // little word: element 1 is shifted, element 0 is the OR's last operand
    expect_type_error(raised_by("build-word-fromlst", {list({int_value(1), chr(U'a')})}),
                      "arithmetic-shift", 1, TypeId::ExactInteger);
    expect_type_error(raised_by("build-word-fromlst", {list({chr(U'a'), int_value(1)})}),
                      "bitwise-ior", 2, TypeId::ExactInteger);
    // In big order the last element is ORed in unshifted as the fourth operand.
    expect_type_error(raised_by("build-dword-fromlst",
                                {list({int_value(1), int_value(2), int_value(3), make_flonum(4.0)}),
                                 kw("endia"), sym("big")}),
                      "bitwise-ior", 4, TypeId::ExactInteger);
    // In little order element 2 is shifted, so a string there fails in arithmetic-shift.
    expect_type_error(raised_by("build-dword-fromlst",
                                {list({int_value(1), int_value(2), str("x"), int_value(4)})}),
                      "arithmetic-shift", 1, TypeId::ExactInteger);
}

} // namespace
} // namespace rf
