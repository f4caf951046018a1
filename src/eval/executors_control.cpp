// Executors of the control, binding and quasiquote forms, with the auxiliary procedures
// of case and quasiquote, and forcing of promises.
#include "eval/evaluator.h"

#include "core/equality.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"

#include <boost/container/small_vector.hpp>

namespace rf::eval {
namespace {

using Values = boost::container::small_vector<Value, 8>;

// The words of the nodes, from kNodeFirstWord on.
constexpr size_t kTopBody = 5;
constexpr size_t kIfTest = 5; // if2, if3 and cond-if
constexpr size_t kIfThen = 6;
constexpr size_t kIfElse = 7;
constexpr size_t kFirstPart = 5; // seq, and, or; cond-or: the test and the rest of the clauses
constexpr size_t kSecondPart = 6;
constexpr size_t kSendTest = 5; // a cond clause with a receiver
constexpr size_t kSendReceiver = 6;
constexpr size_t kSendRest = 7;
constexpr size_t kCaseKey = 5;
constexpr size_t kCaseFirstClause = 6;
constexpr size_t kClauseBody = 5; // case-clause and case-else
constexpr size_t kClauseNext = 6;
constexpr size_t kClauseData = 7;
constexpr size_t kLetBody = 5; // let and letrec: the body, the initialisers, and last the names
constexpr size_t kLetFirstInit = 6;
constexpr size_t kQuasiFirst = 5; // quasi-cons: car and cdr; quasi-append: head and tail
constexpr size_t kQuasiSecond = 6;
constexpr size_t kDelayBody = 5; // delay and future

// The frame words of the top, case, let and letrec frames after their parent word.
constexpr size_t kFrameFirstValue = 1;

// The labels the executors hand on.
constexpr uint32_t kSendStepId = 4;  // cond-send-red: calls the receiver
constexpr uint32_t kDelayStepId = 2; // delay and future: the step itself
constexpr uint32_t kDelayThunkId = 4;

// A promise: its thunk, and its result (the promise itself while undetermined).
constexpr size_t kPromiseThunk = 0;
constexpr size_t kPromiseResult = 1;

Value prim_cprc_top(Call& c) {
    Value frame = make_vector(2, False);
    vector_ref(frame, kFrameParent) = c.arg(2);
    return tail_sub(c.arg(1), kTopBody, frame);
}

Value prim_cprc_if2(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    if (run_sub(node, kIfTest, rte).is_false()) return Void;
    return tail_sub(node, kIfThen, rte);
}

// if3 and cond-if: test, consequent, alternative.
Value prim_cprc_if3(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    bool t = run_sub(node, kIfTest, rte).truthy();
    return tail_sub(node, t ? kIfThen : kIfElse, rte);
}

Value prim_cprc_cond_or(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    Value v = run_sub(node, kFirstPart, rte);
    if (v.truthy()) return v;
    return tail_sub(node, kSecondPart, rte);
}

Value prim_cprc_seq(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    run_sub(node, kFirstPart, rte);
    return tail_sub(node, kSecondPart, rte);
}

Value prim_cprc_and(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    Value v = run_sub(node, kFirstPart, rte);
    if (v.is_false()) return v;
    return tail_sub(node, kSecondPart, rte);
}

// A cond clause with a receiver: the test value, then the receiver. Returns true with
// `out` set to the node's value when the clause is done (test false, or a failed raise).
bool cond_send_prepare(Call& c, Value& value, Value& receiver, Value& out) {
    Value node = c.arg(1), rte = c.arg(2);
    value = run_sub(node, kSendTest, rte);
    if (value.is_false()) {
        out = tail_sub(node, kSendRest, rte);
        return true;
    }
    receiver = run_sub(node, kSendReceiver, rte);
    if (!is_procedure(receiver)) {
        out = call_global("##raise-nonprocedure-operator-exception",
                          {receiver, list({value}), node, rte});
        return true;
    }
    return false;
}

// (node rte receiver value)
Value cond_send_step(Call& c) {
    return tail_call(c.arg(3), {c.arg(4)});
}

Value prim_cprc_cond_send_red(Call& c) {
    Value value, receiver, out;
    if (cond_send_prepare(c, value, receiver, out)) return out;
    Value h = step_handler(c.arg(1), kStepCall);
    if (h.truthy())
        return tail_call(h, {True, c.arg(1), c.arg(2), sibling(c, kSendStepId), receiver, value});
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
    Value node = c.arg(1), rte = c.arg(2);
    Value key = run_sub(node, kCaseKey, rte);
    Value frame = make_vector(2, False);
    vector_ref(frame, kFrameParent) = rte;
    vector_ref(frame, kFrameFirstValue) = key;
    return tail_sub(node, kCaseFirstClause, frame);
}

Value prim_cprc_case_clause(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    Value key = rte_slot(rte, 0, kFrameFirstValue);
    bool match = case_memv(key, node_word(node, kClauseData)).truthy();
    return tail_sub(node, match ? kClauseBody : kClauseNext, rte);
}

Value prim_cprc_case_else(Call& c) {
    return tail_sub(c.arg(1), kClauseBody, c.arg(2));
}

// ---- let and letrec ----
size_t initialiser_count(Value node) {
    size_t len = node_length(node);
    if (len < kLetFirstInit + 1) malformed_node(node, len);
    return len - kLetFirstInit - 1; // the last word holds the names
}

Value prim_cprc_let(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    size_t n = initialiser_count(node);
    Values vals;
    for (size_t i = 0; i < n; ++i)
        vals.push_back(run_sub(node, kLetFirstInit + i, rte));
    Value frame = make_vector(n + 1, Unbound);
    vector_ref(frame, kFrameParent) = rte;
    for (size_t i = 0; i < n; ++i)
        vector_ref(frame, kFrameFirstValue + i) = vals[i];
    return tail_sub(node, kLetBody, frame);
}

Value prim_cprc_letrec(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    size_t n = initialiser_count(node);
    Value frame = make_vector(n + 1, Unbound);
    vector_ref(frame, kFrameParent) = rte;
    Values vals;
    for (size_t i = 0; i < n; ++i)
        vals.push_back(run_sub(node, kLetFirstInit + i, frame));
    for (size_t i = 0; i < n; ++i)
        vector_ref(frame, kFrameFirstValue + i) = vals[i];
    return tail_sub(node, kLetBody, frame);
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
    Value node = c.arg(1), rte = c.arg(2);
    Value a = run_sub(node, kQuasiFirst, rte);
    Value d = run_sub(node, kQuasiSecond, rte);
    return cons(a, d);
}

// Both hand their values on to the auxiliary procedure as bound at start.
Value prim_cprc_quasi_append(Call& c) {
    Value node = c.arg(1), rte = c.arg(2);
    Value head = run_sub(node, kQuasiFirst, rte);
    Value tail = run_sub(node, kQuasiSecond, rte);
    return tail_call(eval_handles.quasi_append, {head, tail});
}

Value prim_cprc_quasi_list_to_vector(Call& c) {
    return tail_call(eval_handles.quasi_list_to_vector, {run_sub(c.arg(1), kQuasiFirst, c.arg(2))});
}

// ---- delay and future ----
// The promise thunk's free values: the delay node and the rte it ran in.
Value delay_thunk(Call& c) {
    return tail_sub(c.free(0), kDelayBody, c.free(1));
}

Value delay_step(Call& c) {
    Value thunk = make_closure(sibling(c, kDelayThunkId), {c.arg(1), c.arg(2)});
    Value promise = make_words_object(Kind::Promise, 2, False);
    promise.obj()->word(kPromiseThunk) = thunk;
    promise.obj()->word(kPromiseResult) = promise;
    return promise;
}

Value prim_cprc_delay(Call& c) {
    Value h = step_handler(c.arg(1), kStepDelay);
    if (h.truthy()) return tail_call(h, {False, c.arg(1), c.arg(2), sibling(c, kDelayStepId)});
    return delay_step(c);
}

Value future_step(Call& c) {
    return run_sub(c.arg(1), kDelayBody, c.arg(2));
}

Value prim_cprc_future(Call& c) {
    Value h = step_handler(c.arg(1), kStepDelay);
    if (h.truthy()) return tail_call(h, {False, c.arg(1), c.arg(2), sibling(c, kDelayStepId)});
    return future_step(c);
}

bool promise_determined(Value p) {
    return p.obj()->word(kPromiseResult) != p;
}

// ---- what registration adds to the procedures it makes ----
void add_send_step(Value send_red) {
    add_label_at(send_red, kSendStepId, LabelSpec{cond_send_step, 4, 4});
}

void add_delay_labels(Value delay) {
    add_label_at(delay, kDelayStepId, LabelSpec{delay_step, 2, 2});
    make_nameless(add_label_at(delay, kDelayThunkId,
                               LabelSpec{delay_thunk, 0, 0, LabelKind::ClosureEntry, 2}));
}

void add_future_step(Value future) {
    add_label_at(future, kDelayStepId, LabelSpec{future_step, 2, 2});
}

void keep_quasi_append(Value proc) {
    eval_handles.quasi_append = proc;
}

void keep_quasi_list_to_vector(Value proc) {
    eval_handles.quasi_list_to_vector = proc;
}

constexpr ProcReg kControlExecutors[] = {
    {"##cprc-top", prim_cprc_top, 2, 2},
    {"##cprc-if2", prim_cprc_if2, 2, 2},
    {"##cprc-if3", prim_cprc_if3, 2, 2},
    {"##cprc-cond-if", prim_cprc_if3, 2, 2},
    {"##cprc-cond-or", prim_cprc_cond_or, 2, 2},
    {"##cprc-cond-send-red", prim_cprc_cond_send_red, 2, 2, kNoStub, add_send_step},
    {"##cprc-cond-send-sub", prim_cprc_cond_send_sub, 2, 2},
    {"##cprc-seq", prim_cprc_seq, 2, 2},
    {"##cprc-and", prim_cprc_and, 2, 2},
    {"##cprc-or", prim_cprc_cond_or, 2, 2},
    {"##cprc-case", prim_cprc_case, 2, 2},
    {"##cprc-case-clause", prim_cprc_case_clause, 2, 2},
    {"##cprc-case-else", prim_cprc_case_else, 2, 2},
    {"##cprc-let", prim_cprc_let, 2, 2},
    {"##cprc-letrec", prim_cprc_letrec, 2, 2},
    {"##cprc-quasi-cons", prim_cprc_quasi_cons, 2, 2},
    {"##cprc-quasi-append", prim_cprc_quasi_append, 2, 2},
    {"##cprc-quasi-list->vector", prim_cprc_quasi_list_to_vector, 2, 2},
    {"##cprc-delay", prim_cprc_delay, 2, 2, kNoStub, add_delay_labels},
    {"##cprc-future", prim_cprc_future, 2, 2, kNoStub, add_future_step},
    {"##case-memv", prim_case_memv, 2, 2},
    {"##quasi-cons", prim_quasi_cons, 2, 2},
    {"##quasi-append", prim_quasi_append, 2, 2, kNoStub, keep_quasi_append},
    {"##quasi-list->vector", prim_quasi_list_to_vector, 1, 1, kNoStub, keep_quasi_list_to_vector},
};

} // namespace

Value force_value(Value v) {
    // A chain of promises whose thunks return promises is forced without recursion;
    // each pending promise is determined from the innermost value outward. The pending
    // promises are kept on the heap, so a chain without end (a thunk that gives back its
    // own promise) ends in the heap-overflow failure.
    Value pending = Nil;
    while (is_promise(v)) {
        if (promise_determined(v)) {
            v = v.obj()->word(kPromiseResult);
            break;
        }
        pending = cons(v, pending);
        v = apply(v.obj()->word(kPromiseThunk), {});
    }
    for (; is_pair(pending); pending = cdr(pending)) {
        Value p = car(pending);
        if (!promise_determined(p)) {
            p.obj()->word(kPromiseResult) = v;
            p.obj()->word(kPromiseThunk) = False;
        }
        v = p.obj()->word(kPromiseResult);
    }
    return v;
}

void register_control_executors() {
    register_procedures(kControlExecutors);
}

} // namespace rf::eval
