/*
 * Tests the core call machinery through small host procedures: returned values, tail calls,
 * argument count checks, handlers, non-procedure operators, stack overflow and unbound globals.
 * Each host procedure is built with make_host from a name, a function and two argument-count
 * bounds, then run with apply or call_global. Failures are captured with catch_raised, which
 * returns false and stores the raised value.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"

#include <gtest/gtest.h>

namespace rf {
namespace {

Value add_one(Call& c) {
    // Arguments are numbered from 1.
    return Value::fixnum(c.arg(1).fixnum_value() + 1);
}

// Counts down to zero through tail calls of itself.
Value count_down(Call& c) {
    intptr_t n = c.arg(1).fixnum_value();
    if (n == 0) return c.arg(2);
    // Each step tail-calls itself with n - 1 and the accumulator plus one, so starting from
    // (3000000, 0) it returns 3000000 without the stack growing.
    return tail_call(c.self, {Value::fixnum(n - 1), Value::fixnum(c.arg(2).fixnum_value() + 1)});
}

Value recurse_forever(Call& c) {
    // Uses apply rather than tail_call, so each call nests deeper until a stack overflow is
    // raised.
    return apply(c.self, {});
}

Value fail_with_type_error(Call& c) {
    // Raises a type failure naming argument 1 as needing a pair; the test checks that code after
    // apply never runs.
    raise_type_error(c, 1, TypeId::Pair);
}

Value return_42(Call&) {
    return Value::fixnum(42);
}

TEST(Calls, PrimitiveReturnsItsValue) {
    Value p = make_host("t-add-one", add_one, 1, 1);
    EXPECT_EQ(apply(p, {Value::fixnum(4)}), Value::fixnum(5));
}

TEST(Calls, TailCallsRunInConstantStack) {
    Value p = make_host("t-count-down", count_down, 2, 2);
    EXPECT_EQ(apply(p, {Value::fixnum(3000000), Value::fixnum(0)}), Value::fixnum(3000000));
}

TEST(Calls, WrongArgumentCountIsHandedToTheHandlerWhoseValueIsTheResult) {
    // add_one accepts exactly one argument. Called with none, the failure goes to the installed
    // handler, and the handler's 42 becomes apply's result.
    Value p = make_host("t-add-one-2", add_one, 1, 1);
    Value h = make_host("t-return-42", return_42, 1, 1);
    HandlerScope scope(h);
    EXPECT_EQ(apply(p, {}), Value::fixnum(42));
}

TEST(Calls, NonProcedureOperatorRaisesItsRecord) {
    Value raised;
    EXPECT_FALSE(catch_raised([] { apply(Value::fixnum(5), {Value::fixnum(1)}); }, raised));
    ASSERT_TRUE(is_failure(raised, FailureKind::NonprocedureOperator));
    // Field 0 is the operator and field 1 the list of arguments.
    EXPECT_EQ(failure_field(raised, 0), Value::fixnum(5));
    EXPECT_EQ(list_length(failure_field(raised, 1)), 1);
}

TEST(Calls, CatchRaisedLeavesTheBodyAtOnce) {
    Value p = make_host("t-type-error", fail_with_type_error, 0, kAnyArgs);
    Value raised;
    bool after = false;
    EXPECT_FALSE(catch_raised(
        [&] {
            apply(p, {Nil});
            after = true;
        },
        raised));
    EXPECT_FALSE(after);
    ASSERT_TRUE(is_failure(raised, FailureKind::Type));
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(1));
}

TEST(Calls, DeepRecursionEndsInStackOverflowNotACrash) {
    Value p = make_host("t-recurse", recurse_forever, 0, 0);
    Value raised;
    EXPECT_FALSE(catch_raised([&] { apply(p, {}); }, raised));
    EXPECT_TRUE(is_failure(raised, FailureKind::StackOverflow));
}

TEST(Calls, UnboundGlobalRaisesUnboundVariable) {
    Value raised;
    EXPECT_FALSE(catch_raised([] { call_global("t-no-such-name", {}); }, raised));
    ASSERT_TRUE(is_failure(raised, FailureKind::UnboundGlobal));
    EXPECT_EQ(failure_field(raised, 2), intern_symbol("t-no-such-name"));
}

} // namespace
} // namespace rf
