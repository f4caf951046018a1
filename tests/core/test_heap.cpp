#include "core/call.h"
#include "core/display_text.h"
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

} // namespace
} // namespace rf
