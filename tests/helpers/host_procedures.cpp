/*
 * Creates host procedures that tests hand to package code. The arithmetic, list and recording
 * procedures are each made once, in a function-local static, and every call returns that same
 * object. returning_handler and recorder_returning share one entry label, built on first use, and
 * make a fresh closure on each call whose free value 0 is the value passed in. The recording
 * procedures append to the single vector that recorded() returns, and nothing here clears it.
 */
#include "helpers/host_procedures.h"

#include "core/call.h"
#include "core/procedure.h"
#include "helpers/test_values.h"

namespace rf::test {
namespace {

Value returning(Call& c) {
    // Arguments are ignored: free value 0 is the v captured by returning_handler, so every raise
    // gets v back.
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
    // Arguments count from 1 but free values from 0: record called with 5 and 6 stores (5 6) and
    // returns 5, and with no arguments it returns Void.
    return c.size() > 0 ? c.arg(1) : Void;
}
Value record_then_return(Call& c) {
    recorded().push_back(c.args_list());
    return c.free(0);
}

} // namespace

Value returning_handler(Value v) {
    static Value entry = [] {
        Value main = make_host("t-returning", returning, 1, 1);
        return add_label(main, LabelSpec{returning, 1, 1, LabelKind::ClosureEntry, 1});
    }();
    return make_closure(entry, {v});
}

Value proc_add() {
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

Value recorder_returning(Value result) {
    static Value entry = [] {
        Value main = make_host("t-recorder", record_then_return, 0, kAnyArgs);
        return add_label(main,
                         LabelSpec{record_then_return, 0, kAnyArgs, LabelKind::ClosureEntry, 1});
    }();
    return make_closure(entry, {result});
}

} // namespace rf::test
