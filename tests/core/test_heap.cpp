#include "core/call.h"
#include "core/charged.h"
#include "core/display_text.h"
#include "core/equality.h"
#include "core/failures.h"
#include "core/heap.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "core/written_form.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"

#include <gtest/gtest.h>

namespace rf {
namespace {

using namespace rf::test;

Value allocate_without_end(Call&) {
    for (;;)
        make_string(size_t{60}, U'x');
}

// Allocates small objects until the heap overflows; returns the bytes taken until then.
size_t fill_until_overflow() {
    static Value eater = make_host("t-heap-eater", allocate_without_end, 0, 0);
    size_t before = heap_used();
    Value raised = False;
    EXPECT_FALSE(catch_raised([] { apply(eater, {}); }, raised));
    EXPECT_TRUE(is_failure(raised, FailureKind::HeapOverflow));
    return heap_used() - before;
}

// Running out of heap leaves room for reporting it: the reserve kept back until then is
// enough for the notice and the closing prompt, and is gone after a second overflow.
TEST(Heap, AnOverflowReleasesAReserveForTheReport) {
    size_t saved = heap_limit();
    set_heap_limit(heap_used() + (size_t{2} << 20));
    size_t first = fill_until_overflow();
    EXPECT_GT(first, size_t{1} << 20);
    EXPECT_GT(heap_room(), size_t{64} << 10);
    EXPECT_EQ(written(make_string("\nPress Enter To Exit")), "\"\\nPress Enter To Exit\"");
    size_t reserve = fill_until_overflow();
    EXPECT_GT(reserve, size_t{64} << 10);
    EXPECT_LT(heap_room(), size_t{256}); // less than one more string
    // A new ceiling holds a reserve again.
    set_heap_limit(heap_used() + (size_t{1} << 20));
    EXPECT_LT(heap_room(), size_t{1} << 20);
    EXPECT_GT(fill_until_overflow(), size_t{512} << 10);
    EXPECT_GT(heap_room(), 0u);
    set_heap_limit(saved);
}

// Working memory held outside the heap takes the heap's room while it is held and gives it
// back when it is freed; one that would pass the ceiling raises the heap overflow, and the
// run goes on with its room as before.
TEST(Heap, WorkingMemoryIsChargedWhileItIsHeld) {
    HeapCeiling ceiling(size_t{4} << 20);
    size_t before = heap_used();
    {
        ChargedVector<uint64_t> held(size_t{1} << 18); // 2 MiB
        EXPECT_GE(heap_used() - before, size_t{2} << 20);
        EXPECT_LT(heap_room(), size_t{2} << 20);
        Value raised = False;
        try {
            ChargedText too_long(size_t{1} << 20, U'x'); // 4 MiB
        } catch (const RaiseSignal& s) {
            raised = s.value;
        }
        EXPECT_TRUE(is_failure(raised, FailureKind::HeapOverflow));
    }
    EXPECT_EQ(heap_used() - before, size_t{0});
    ChargedText fits(size_t{1} << 19, U'x'); // 2 MiB again
    EXPECT_EQ(fits.size(), size_t{1} << 19);
}

// The pending pairs of equal? are working memory too: two vectors made before a ceiling
// lower than the comparison needs run it out instead of the process's memory.
TEST(Heap, EqualitysPendingPairsCountAgainstTheCeiling) {
    Value a = make_vector(size_t{1} << 20, Value::fixnum(0));
    Value b = make_vector(size_t{1} << 20, Value::fixnum(0));
    EXPECT_TRUE(is_equal(a, b));
    HeapCeiling ceiling(size_t{4} << 20); // the pending pairs take 16 MiB
    EXPECT_TRUE(is_failure(raised_by("equal?", {a, b}), FailureKind::HeapOverflow));
}

} // namespace
} // namespace rf
