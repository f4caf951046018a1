// Helpers shared by the evaluator tests.
#pragma once

#include "fixtures/package_builder.h"
#include "helpers/test_values.h"
#include "support/call.h"
#include "support/failures.h"
#include "support/list.h"
#include "support/procedure.h"
#include "support/symbols.h"

#include <functional>
#include <vector>

namespace rf::test {

inline std::vector<Value> elements(Value l) {
    std::vector<Value> out;
    for (; is_pair(l); l = cdr(l))
        out.push_back(car(l));
    return out;
}

// A handler that returns `v` for any raise.
Value returning_handler(Value v);

// Small procedures for package code under test (not bound to any name).
Value proc_add();    // (a b) -> a + b on small integers
Value proc_sub();    // (a b) -> a - b
Value proc_less();   // (a b) -> a < b
Value proc_list();   // any arguments -> a fresh list of them
Value proc_record(); // any arguments: appends the list of them to recorded(), returns the first
std::vector<Value>& recorded();

} // namespace rf::test

namespace rf {

// The names the evaluator tests use unqualified: the node makers and the shared helpers.
using namespace pb;
using test::elements;
using test::raised_by;
using test::str;

} // namespace rf

namespace rf::test {

// Gives `node` a stepper of its own whose word k holds `handler`; returns the node.
inline Value with_step(Value node, size_t k, Value handler) {
    Value s = make_vector(8, False);
    vector_ref(s, k) = handler;
    vector_ref(node, 4) = s;
    return node;
}

// Checks the one call a step handler recorded first: false, `node`, `frame`, and the
// continuation that takes the step, which it hands back in `continuation`.
void expect_step_handler_call(Value node, Value frame, Value& continuation);

// A procedure that records its arguments (as a list, in recorded()) and returns `result`.
Value recorder_returning(Value result);

} // namespace rf::test
