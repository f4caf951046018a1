/*
 * Tests the list-walking helpers: `list_length` on proper, dotted and circular lists, `CycleCheck`
 * stopping a cdr walk, and `ListBuilder` ending a list on a given tail. Circular inputs come from
 * `pairs_of`, which links fresh pairs and can bend the last cdr back to any earlier pair.
 */
#include "core/call.h"
#include "core/display_text.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/symbols.h"
#include "core/written_form.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace rf {
namespace {

using namespace rf::test;

// A list of `n` pairs whose last pair points back to pair `loop_to` (none when negative).
std::vector<Value> pairs_of(size_t n, long loop_to) {
    std::vector<Value> pairs;
    for (size_t i = 0; i < n; ++i)
        pairs.push_back(cons(fix(static_cast<intptr_t>(i)), Nil));
    for (size_t i = 0; i + 1 < n; ++i)
        set_cdr(pairs[i], pairs[i + 1]);
    // The last pair's cdr goes back to pair `loop_to`. With n = 3 and loop_to = 1, the walk runs
    // 0, 1, 2, 1, 2, ... forever.
    if (n > 0 && loop_to >= 0) set_cdr(pairs.back(), pairs[static_cast<size_t>(loop_to)]);
    return pairs;
}

TEST(ListLength, ProperImproperAndCircularLists) {
    EXPECT_EQ(list_length(Nil), 0);
    // Anything that does not end in the empty list, here a bare number, counts as -1, the same
    // answer the loop below expects for dotted and circular lists.
    EXPECT_EQ(list_length(fix(3)), -1);
    for (size_t n = 1; n <= 9; ++n) {
        EXPECT_EQ(list_length(pairs_of(n, -1)[0]), static_cast<long>(n)) << n;
        std::vector<Value> dotted = pairs_of(n, -1);
        set_cdr(dotted.back(), fix(0));
        EXPECT_EQ(list_length(dotted[0]), -1) << n;
        for (size_t k = 0; k < n; ++k)
            EXPECT_EQ(list_length(pairs_of(n, static_cast<long>(k))[0]), -1) << n << " to " << k;
    }
}

// A walk stopped by the check has met every pair of the cycle and of the lead-in.
TEST(CycleCheck, StopsOnACycleOnlyAfterEveryPair) {
    for (size_t n = 1; n <= 9; ++n) {
        for (size_t k = 0; k < n; ++k) {
            std::vector<Value> pairs = pairs_of(n, static_cast<long>(k));
            std::set<uintptr_t> seen;
            Value l = pairs[0];
            CycleCheck cycle(l);
            size_t steps = 0;
            for (;;) {
                seen.insert(l.raw());
                l = cdr(l);
                ++steps;
                // `came_round` is asked after each step. The 4n bound only catches a check that
                // never fires, while `seen` holding n entries proves that no pair was skipped
                // before it fired.
                if (cycle.came_round(l)) break;
                ASSERT_LE(steps, 4 * n) << "no end on " << n << " to " << k;
            }
            EXPECT_EQ(seen.size(), n) << n << " to " << k;
        }
    }
}

TEST(CycleCheck, NeverStopsAProperList) {
    Value l = list({fix(1), fix(2), fix(3), fix(4), fix(5)});
    CycleCheck cycle(l);
    for (; is_pair(l); l = cdr(l))
        EXPECT_FALSE(cycle.came_round(cdr(l)));
}

TEST(ListBuilder, ResultWithTail) {
    Value tail = list({fix(8), fix(9)});
    ListBuilder none;
    // With nothing pushed, the result is the tail itself, even a non-list such as 7.
    EXPECT_EQ(none.result_with_tail(tail), tail);
    EXPECT_EQ(none.result_with_tail(fix(7)), fix(7));

    ListBuilder b;
    b.push(fix(1));
    b.push(fix(2));
    Value l = b.result_with_tail(tail);
    EXPECT_EQ(written(l), "(1 2 8 9)");
    EXPECT_EQ(cdr(cdr(l)), tail); // the tail is shared, not copied

    ListBuilder dotted;
    dotted.push(str("a"));
    EXPECT_EQ(written(dotted.result_with_tail(fix(5))), "(\"a\" . 5)");
}

} // namespace
} // namespace rf
