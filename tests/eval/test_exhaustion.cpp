// Package code that uses up the stack or the heap ends in the overflow failure (or, where
// package code answers it, in the answer), whichever position the exhausting call waits in.
// The heap cases run under a low ceiling; the whole program's runs are in tests/e2e.
#include "core/call.h"
#include "core/failures.h"
#include "core/heap.h"
#include "core/list.h"
#include "core/procedure.h"
#include "fixtures/package_builder.h"
#include "fixtures/package_exhaustion.h"
#include "helpers/host_procedures.h"
#include "helpers/peak_memory.h"
#include "helpers/test_values.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace rf {
namespace {

using pb::run;
using test::HeapCeiling;

// The ceiling the working-state cases run under. Their heap objects stay for the rest of the
// test program, so the 32-bit build, whose whole heap is 768 MiB, gives them less.
constexpr size_t kLowCeiling = sizeof(void*) == 4 ? size_t{16} << 20 : size_t{64} << 20;

// What the process may grow by beyond a low ceiling while a case runs: the heap's chunks
// and the allocator's own slack. The sanitizers hold freed memory back for a while, so
// there the growth is not a measure of what the runtime holds.
constexpr size_t kGrowthMargin = size_t{64} << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGrowthTells = false;
#else
constexpr bool kGrowthTells = true;
#endif

// What running `code` ends in: its value, or what it raised, also when the raise leaves
// every handler behind (an overflow inside the handler of an overflow).
Value outcome(Value code) {
    Value result = Void, raised = False;
    try {
        if (catch_raised([&] { result = run(code); }, raised)) return result;
        return raised;
    } catch (const UncaughtSignal& s) {
        return s.value;
    }
}

struct Case {
    const char* name;
    FailureKind kind; // the failure it ends in, unless `value` is set
    const char* value = nullptr;
};

void expect_ends_as(const Case& k) {
    SCOPED_TRACE(k.name);
    Value r = outcome(pb::exhaustion_code(k.name));
    if (k.value != nullptr) {
        EXPECT_EQ(test::string_text(r), k.value);
    } else {
        EXPECT_TRUE(is_failure(r, k.kind)) << test::string_text(call_global("object->string", {r}));
    }
}

TEST(Exhaustion, TheStackThroughEveryPositionEndsInStackOverflow) {
    const Case cases[] = {
        {"operand", FailureKind::StackOverflow},
        {"let-initialiser", FailureKind::StackOverflow},
        {"optional-default", FailureKind::StackOverflow},
        {"subproblem-call", FailureKind::StackOverflow},
        {"subproblem-countdown", FailureKind::StackOverflow},
        {"step-handler", FailureKind::StackOverflow},
        {"nested-se", FailureKind::StackOverflow, "Stack overflow\n"},
        {"deep-under-answering-handler", FailureKind::StackOverflow, "answered"},
        {"deep-under-overflowing-handler", FailureKind::StackOverflow},
    };
    for (const Case& k : cases)
        expect_ends_as(k);
}

TEST(Exhaustion, TheHeapThroughEveryMakerEndsInHeapOverflow) {
    const char* const makers[] = {"make-vector", "make-u8vector", "string-append", "list->string",
                                  "written-cyclic-list"};
    for (const char* name : makers) {
        HeapCeiling ceiling(size_t{64} << 20);
        expect_ends_as({name, FailureKind::HeapOverflow});
    }
}

// The working state of the runtime's own work (pending work, texts, tables, copies) counts
// against the ceiling: the heap overflow is raised inside the run, where a handler can
// answer it, and the state is given back.
TEST(Exhaustion, TheWorkingStateOutsideTheHeapEndsInHeapOverflow) {
    const char* const ways_in[] = {
        "written-self-car-list",
        "written-self-holding-vector",
        "failure-text-of-many-parameters",
        "serial-writer-fresh-lists",
        "serial-writer-long-vector",
        "serial-reader-nested-vectors",
        "case-mapping",
        "interned-names",
    };
    for (const char* name : ways_in) {
        HeapCeiling ceiling(kLowCeiling);
        size_t before = heap_used();
        test::PeakMemory peak;
        expect_ends_as({name, FailureKind::HeapOverflow});
        std::optional<size_t> growth = peak.growth();
        if (kGrowthTells && growth) {
            EXPECT_LE(*growth, kLowCeiling + kGrowthMargin)
                << name << " grew the process by " << (*growth >> 20) << " MiB";
        }
        // Only the heap's objects stay: nothing charged is still held. A handler answers
        // the overflow as any other failure.
        EXPECT_LT(heap_used() - before, kLowCeiling) << name;
        HandlerScope answer(test::returning_handler(Value::fixnum(7)));
        EXPECT_EQ(run(pb::exhaustion_code(name)), Value::fixnum(7)) << name;
    }
}

// The guard's notice of a failure whose irritant holds itself would not fit: the guard
// reports the heap overflow instead and returns normally.
TEST(Exhaustion, AGuardNoticeThatRunsTheHeapOutIsTheHeapOverflowsNotice) {
    HeapCeiling ceiling(size_t{64} << 20);
    Value guarded = pb::make_procedure(
        pb::lambda0(pb::exhaustion_code("guard-notice-of-self-holding-irritant")));
    Value result = False;
    std::string out =
        test::capture_stdout([&] { result = call_global("run-with-safe", {guarded}); });
    EXPECT_EQ(out, "Notice:\n\t\"Heap overflow\\n\"\n");
    EXPECT_EQ(result, Void);
}

#if !defined(_WIN32)
// A file that never ends is read until the heap's ceiling, not until the system's memory.
TEST(Exhaustion, ReadingAnEndlessFileEndsInHeapOverflow) {
    HeapCeiling ceiling(size_t{64} << 20);
    size_t before = heap_used();
    Value raised = test::raised_by("read-file", {make_string(std::string_view("/dev/zero"))});
    EXPECT_TRUE(is_failure(raised, FailureKind::HeapOverflow));
    EXPECT_LT(heap_used() - before, size_t{1} << 20);
}
#endif

// A text without a limit counts against the heap; with a limit it is cut as before.
TEST(Exhaustion, TheWrittenFormOfACyclicListIsCutOrRunsTheHeapOut) {
    Value l = list({Value::fixnum(1), Value::fixnum(2)});
    set_cdr(cdr(l), l);
    HeapCeiling ceiling(size_t{16} << 20);
    EXPECT_EQ(test::string_text(call_global("object->string", {l, Value::fixnum(12)})),
              "(1 2 1 2 ...");
    Value raised = test::raised_by("object->string", {l});
    EXPECT_TRUE(is_failure(raised, FailureKind::HeapOverflow));
    // A string longer than the text may take is refused before it is copied.
    Value long_text = make_string(size_t{3} << 20, U'x');
    EXPECT_TRUE(is_failure(test::raised_by("object->string", {list({long_text})}),
                           FailureKind::HeapOverflow));
    EXPECT_EQ(test::string_text(call_global("object->string", {long_text, Value::fixnum(6)})),
              "\"xx...");
    // A byte vector whose elements outgrow the room is no more cut short than a list is.
    Value bytes = make_hvector(HType::U8, size_t{2} << 20);
    EXPECT_TRUE(is_failure(test::raised_by("object->string", {bytes}), FailureKind::HeapOverflow));
}

Value refuse_memory(Call&) {
    throw std::bad_alloc();
}

// Memory the system refuses to the system's own C++ code is the heap running out as well:
// raised at the failing call like any other failure, and answered by a handler.
TEST(Exhaustion, MemoryRefusedToTheSystemIsAHeapOverflow) {
    Value refuser = make_host("t-refuse-memory", refuse_memory, 0, 0);
    EXPECT_TRUE(
        is_failure(test::raised_by([&] { apply(refuser, {}); }), FailureKind::HeapOverflow));
    HandlerScope answer(test::returning_handler(Value::fixnum(7)));
    EXPECT_EQ(apply(refuser, {}), Value::fixnum(7));
}

} // namespace
} // namespace rf
