// Executors of the control, binding and quasiquote forms, with the auxiliary procedures
// of case and quasiquote, and forcing of promises.
#include "eval/evaluator.h"

#include "support/equality.h"
#include "support/failures.h"
#include "support/list.h"
#include "support/procedure.h"

#include <boost/container/small_vector.hpp>

namespace rf::eval {
namespace {

using Values = boost::container::small_vector<Value, 8>;

constexpr size_t kStepCall = 1;
constexpr size_t kStepDelay = 2;

Value prim_cprc_top(Call& c) {
    Value frame = make_vector(2, False);
    vector_ref(frame, 0) = c.arg(2);
    return tail_sub(c.arg(1), 5, frame);
}

Value prim_cprc_if2(Call& c) {
    if (run_sub(c.arg(1), 5, c.arg(2)).is_false()) return Void;
    return tail_sub(c.arg(1), 6, c.arg(2));
}

// if3 and cond-if: test, consequent, alternative.
Value prim_cprc_if3(Call& c) {
    bool t = run_sub(c.arg(1), 5, c.arg(2)).truthy();
    return tail_sub(c.arg(1), t ? 6 : 7, c.arg(2));
}

Value prim_cprc_cond_or(Call& c) {
    Value v = run_sub(c.arg(1), 5, c.arg(2));
    if (v.truthy()) return v;
    return tail_sub(c.arg(1), 6, c.arg(2));
}

Value prim_cprc_seq(Call& c) {
    run_sub(c.arg(1), 5, c.arg(2));
    return tail_sub(c.arg(1), 6, c.arg(2));
}

Value prim_cprc_and(Call& c) {
    Value v = run_sub(c.arg(1), 5, c.arg(2));
    if (v.is_false()) return v;
    return tail_sub(c.arg(1), 6, c.arg(2));
}

// A cond clause with a receiver: the test value, then the receiver. Returns true with
// `out` set to the node's value when the clause is done (test false, or a failed raise).
bool cond_send_prepare(Call& c, Value& value, Value& receiver, Value& out) {
    value = run_sub(c.arg(1), 5, c.arg(2));
    if (value.is_false()) {
        out = tail_sub(c.arg(1), 7, c.arg(2));
        return true;
    }
    receiver = run_sub(c.arg(1), 6, c.arg(2));
    if (!is_procedure(receiver)) {
        out = call_global("##raise-nonprocedure-operator-exception",
                          {receiver, list({value}), c.arg(1), c.arg(2)});
        return true;
    }
    return false;
}

Value cond_send_step(Call& c) {
    return tail_call(c.arg(3), {c.arg(4)});
}

Value prim_cprc_cond_send_red(Call& c) {
    Value value, receiver, out;
    if (cond_send_prepare(c, value, receiver, out)) return out;
    Value h = step_handler(c.arg(1), kStepCall);
    if (h.truthy()) return tail_call(h, {True, c.arg(1), c.arg(2), sibling(c, 4), receiver, value});
    return tail_call(receiver, {value});
}

Value prim_cprc_cond_send_sub(Call& c) {
    Value value, receiver, out;
    if (cond_send_prepare(c, value, receiver, out)) return out;
    return tail_call(subproblem_apply_label(1), {c.arg(1), c.arg(2), receiver, value});
}

// ---- case ----
// A circular datum list (a decoded package can hold one) ends the walk with false once
// every element has been compared.
Value case_memv(Value key, Value list) {
    CycleCheck cycle(list);
    while (is_pair(list)) {
        if (is_eqv(key, car(list))) return list;
        list = cdr(list);
        if (cycle.came_round(list)) return False;
    }
    return False;
}

Value prim_case_memv(Call& c) {
    return case_memv(c.arg(1), c.arg(2));
}

Value prim_cprc_case(Call& c) {
    Value key = run_sub(c.arg(1), 5, c.arg(2));
    Value frame = make_vector(2, False);
    vector_ref(frame, 0) = c.arg(2);
    vector_ref(frame, 1) = key;
    return tail_sub(c.arg(1), 6, frame);
}

Value prim_cprc_case_clause(Call& c) {
    Value key = rte_slot(c.arg(2), 0, 1);
    bool match = case_memv(key, node_word(c.arg(1), 7)).truthy();
    return tail_sub(c.arg(1), match ? 5 : 6, c.arg(2));
}

Value prim_cprc_case_else(Call& c) {
    return tail_sub(c.arg(1), 5, c.arg(2));
}

// ---- let and letrec: the initialisers are words 6 .. len-2 ----
size_t initialiser_count(Value node) {
    size_t len = node_length(node);
    if (len < 7) malformed_node(node, len);
    return len - 7;
}

Value prim_cprc_let(Call& c) {
    size_t n = initialiser_count(c.arg(1));
    Values vals;
    for (size_t i = 0; i < n; ++i)
        vals.push_back(run_sub(c.arg(1), 6 + i, c.arg(2)));
    Value frame = make_vector(n + 1, Unbound);
    vector_ref(frame, 0) = c.arg(2);
    for (size_t i = 0; i < n; ++i)
        vector_ref(frame, i + 1) = vals[i];
    return tail_sub(c.arg(1), 5, frame);
}

Value prim_cprc_letrec(Call& c) {
    size_t n = initialiser_count(c.arg(1));
    Value frame = make_vector(n + 1, Unbound);
    vector_ref(frame, 0) = c.arg(2);
    Values vals;
    for (size_t i = 0; i < n; ++i)
        vals.push_back(run_sub(c.arg(1), 6 + i, frame));
    for (size_t i = 0; i < n; ++i)
        vector_ref(frame, i + 1) = vals[i];
    return tail_sub(c.arg(1), 5, frame);
}

// ---- quasiquote ----
// The pairs of `l` up to its first rest that is not a pair; a circular list is refused
// as argument `pos` (a list expected) instead of being walked for ever.
size_t quasi_pair_count(const Call& c, int pos, Value l) {
    size_t n = 0;
    CycleCheck cycle(l);
    while (is_pair(l)) {
        ++n;
        l = cdr(l);
        if (cycle.came_round(l)) raise_type_error(c, pos, TypeId::List);
    }
    return n;
}

Value prim_quasi_cons(Call& c) {
    return cons(c.arg(1), c.arg(2));
}

Value prim_quasi_append(Call& c) {
    Value head = c.arg(1), tail = c.arg(2);
    if (!is_pair(head)) return tail;
    quasi_pair_count(c, 1, head);
    ListBuilder b;
    for (; is_pair(head); head = cdr(head))
        b.push(car(head));
    return b.result_with_tail(tail);
}

Value prim_quasi_list_to_vector(Call& c) {
    Value v = make_vector(quasi_pair_count(c, 1, c.arg(1)), Value::fixnum(0));
    size_t i = 0;
    for (Value p = c.arg(1); is_pair(p) && i < vector_length(v); p = cdr(p))
        vector_ref(v, i++) = car(p);
    return v;
}

Value prim_cprc_quasi_cons(Call& c) {
    Value a = run_sub(c.arg(1), 5, c.arg(2));
    Value d = run_sub(c.arg(1), 6, c.arg(2));
    return cons(a, d);
}

// Both hand their values on to the auxiliary procedure as bound at start.
Value prim_cprc_quasi_append(Call& c) {
    Value head = run_sub(c.arg(1), 5, c.arg(2));
    Value tail = run_sub(c.arg(1), 6, c.arg(2));
    return tail_call(eval_handles.quasi_append, {head, tail});
}

Value prim_cprc_quasi_list_to_vector(Call& c) {
    return tail_call(eval_handles.quasi_list_to_vector, {run_sub(c.arg(1), 5, c.arg(2))});
}

// ---- delay and future ----
Value delay_thunk(Call& c) {
    return tail_sub(c.free(0), 5, c.free(1));
}

Value delay_step(Call& c) {
    Value thunk = make_closure(sibling(c, 4), {c.arg(1), c.arg(2)});
    Value promise = make_words_object(Kind::Promise, 2, False);
    promise.obj()->word(0) = thunk;
    promise.obj()->word(1) = promise;
    return promise;
}

Value prim_cprc_delay(Call& c) {
    Value h = step_handler(c.arg(1), kStepDelay);
    if (h.truthy()) return tail_call(h, {False, c.arg(1), c.arg(2), sibling(c, 2)});
    return delay_step(c);
}

Value future_step(Call& c) {
    return run_sub(c.arg(1), 5, c.arg(2));
}

Value prim_cprc_future(Call& c) {
    Value h = step_handler(c.arg(1), kStepDelay);
    if (h.truthy()) return tail_call(h, {False, c.arg(1), c.arg(2), sibling(c, 2)});
    return future_step(c);
}

bool promise_determined(Value p) {
    return p.obj()->word(1) != p;
}

} // namespace

Value force_value(Value v) {
    // A chain of promises whose thunks return promises is forced without recursion;
    // each pending promise is determined from the innermost value outward. The pending
    // promises are kept on the heap, so a chain without end (a thunk that gives back its
    // own promise) ends in the heap-overflow failure.
    Value pending = Nil;
    while (is_promise(v)) {
        if (promise_determined(v)) {
            v = v.obj()->word(1);
            break;
        }
        pending = cons(v, pending);
        v = apply(v.obj()->word(0), {});
    }
    for (; is_pair(pending); pending = cdr(pending)) {
        Value p = car(pending);
        if (!promise_determined(p)) {
            p.obj()->word(1) = v;
            p.obj()->word(0) = False;
        }
        v = p.obj()->word(1);
    }
    return v;
}

void register_control_executors() {
    define_primitive("##cprc-top", prim_cprc_top, 2, 2);
    define_primitive("##cprc-if2", prim_cprc_if2, 2, 2);
    define_primitive("##cprc-if3", prim_cprc_if3, 2, 2);
    define_primitive("##cprc-cond-if", prim_cprc_if3, 2, 2);
    define_primitive("##cprc-cond-or", prim_cprc_cond_or, 2, 2);
    Value send_red = define_primitive("##cprc-cond-send-red", prim_cprc_cond_send_red, 2, 2);
    add_label_at(send_red, 4, LabelSpec{cond_send_step, 4, 4});
    define_primitive("##cprc-cond-send-sub", prim_cprc_cond_send_sub, 2, 2);
    define_primitive("##cprc-seq", prim_cprc_seq, 2, 2);
    define_primitive("##cprc-and", prim_cprc_and, 2, 2);
    define_primitive("##cprc-or", prim_cprc_cond_or, 2, 2);
    define_primitive("##cprc-case", prim_cprc_case, 2, 2);
    define_primitive("##cprc-case-clause", prim_cprc_case_clause, 2, 2);
    define_primitive("##cprc-case-else", prim_cprc_case_else, 2, 2);
    define_primitive("##cprc-let", prim_cprc_let, 2, 2);
    define_primitive("##cprc-letrec", prim_cprc_letrec, 2, 2);
    define_primitive("##cprc-quasi-cons", prim_cprc_quasi_cons, 2, 2);
    define_primitive("##cprc-quasi-append", prim_cprc_quasi_append, 2, 2);
    define_primitive("##cprc-quasi-list->vector", prim_cprc_quasi_list_to_vector, 2, 2);
    Value delay = define_primitive("##cprc-delay", prim_cprc_delay, 2, 2);
    add_label_at(delay, 2, LabelSpec{delay_step, 2, 2});
    make_nameless(add_label_at(delay, 4, LabelSpec{delay_thunk, 0, 0, LabelKind::ClosureEntry, 2}));
    Value future = define_primitive("##cprc-future", prim_cprc_future, 2, 2);
    add_label_at(future, 2, LabelSpec{future_step, 2, 2});
    define_primitive("##case-memv", prim_case_memv, 2, 2);
    define_primitive("##quasi-cons", prim_quasi_cons, 2, 2);
    eval_handles.quasi_append = define_primitive("##quasi-append", prim_quasi_append, 2, 2);
    eval_handles.quasi_list_to_vector =
        define_primitive("##quasi-list->vector", prim_quasi_list_to_vector, 1, 1);
}

} // namespace rf::eval
