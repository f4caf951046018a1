/*
 * Implements the evaluator-test helpers. Each host procedure is made once with make_host and
 * cached in a function-local static, so every call hands back the same Value. The closure makers
 * pair one shared labelled entry with a new free value on each call. Procedures that record push
 * their argument list onto recorded(), a single process-wide vector that tests clear before use
 * and read afterwards.
 */
#include "eval_test_util.h"

#include <gtest/gtest.h>

namespace rf::test {
namespace {

Value returning(Call& c) {
    return c.free(0);
}
Value add(Call& c) {
    return fix(c.arg(1).fixnum_value() + c.arg(2).fixnum_value());
}
Value sub(Call& c) {
    return fix(c.arg(1).fixnum_value() - c.arg(2).fixnum_value());
}
Value less(Call& c) {
    return Value::boolean(c.arg(1).fixnum_value() < c.arg(2).fixnum_value());
}
Value make_list(Call& c) {
    return c.args_list();
}
Value record(Call& c) {
    recorded().push_back(c.args_list());
    // With no arguments it returns Void instead of reading arg(1).
    return c.size() > 0 ? c.arg(1) : Void;
}

} // namespace

Value returning_handler(Value v) {
    // The labelled entry is built once. Each call only makes a new closure whose free value 0 is
    // v, which returning reads back as its result.
    static Value entry = [] {
        Value main = make_host("t-returning", returning, 1, 1);
        return add_label(main, LabelSpec{returning, 1, 1, LabelKind::ClosureEntry, 1});
    }();
    return make_closure(entry, {v});
}

Value proc_add() {
    // Caching keeps identity stable, so tests can compare a failure field or a recorded operator
    // with proc_add() and the others by equality.
    static Value p = make_host("t-add", add, 2, 2);
    return p;
}
Value proc_sub() {
    static Value p = make_host("t-sub", sub, 2, 2);
    return p;
}
Value proc_less() {
    static Value p = make_host("t-less", less, 2, 2);
    return p;
}
Value proc_list() {
    static Value p = make_host("t-list", make_list, 0, kAnyArgs);
    return p;
}
Value proc_record() {
    static Value p = make_host("t-record", record, 0, kAnyArgs);
    return p;
}
std::vector<Value>& recorded() {
    static std::vector<Value> r;
    return r;
}

} // namespace rf::test

namespace rf::test {
namespace {
Value record_then_return(Call& c) {
    recorded().push_back(c.args_list());
    return c.free(0);
}
} // namespace

Value recorder_returning(Value result) {
    static Value entry = [] {
        Value main = make_host("t-recorder", record_then_return, 0, kAnyArgs);
        return add_label(main,
                         LabelSpec{record_then_return, 0, kAnyArgs, LabelKind::ClosureEntry, 1});
    }();
    // Like returning_handler, except that the body also records its arguments before returning the
    // closed-over result.
    return make_closure(entry, {result});
}

void expect_step_handler_call(Value node, Value frame, Value& continuation) {
    auto args = elements(recorded()[0]);
    // ASSERT_EQ returns from this void function on a size mismatch, leaving continuation
    // untouched.
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], False);
    EXPECT_EQ(args[1], node);
    EXPECT_EQ(args[2], frame);
    continuation = args[3];
}

} // namespace rf::test
