// Application executors and the procedures they call through: tail calls (-red),
// subproblem calls (-sub), ##apply and its argument limit.
#include "eval/evaluator.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"

#include <boost/container/small_vector.hpp>

#include <array>

namespace rf::eval {
namespace {

using Values = boost::container::small_vector<Value, 8>;

constexpr size_t kApplyLimit = 8192;

// The words of an application node: the operator, then the arguments.
constexpr size_t kAppOperator = 5;
constexpr size_t kAppFirstArg = 6;

// The labels the executors hand on: the general executors' call step, and the call of the
// operator by ##subproblem-applyN; the fixed-count -red executors' call step is N + 3.
constexpr uint32_t kGeneralStepId = 6;
constexpr uint32_t kSubproblemCallId = 1;

// Evaluates the operator and then `nargs` arguments:
// out[0] node, out[1] rte, out[2] operator, then the argument values.
void evaluate_operands(Value node, Value rte, size_t nargs, Values& out) {
    out.push_back(node);
    out.push_back(rte);
    out.push_back(run_sub(node, kAppOperator, rte));
    for (size_t i = 0; i < nargs; ++i)
        out.push_back(run_sub(node, kAppFirstArg + i, rte));
}

std::span<const Value> span_from(const Values& v, size_t first) {
    return std::span<const Value>(v.data() + first, v.size() - first);
}

// The value of a call whose operator is no procedure: what the raise returns.
Value nonprocedure(const Values& v) {
    return call_global("##raise-nonprocedure-operator-exception",
                       {v[2], list_from(span_from(v, 3)), v[0], v[1]});
}

// Spreads an argument list (up to its first non-pair tail) over a tail call.
Value spread_and_tail_call(Value proc, Value arglist) {
    Values args;
    for (Value l = arglist; is_pair(l); l = cdr(l)) {
        if (args.size() == kApplyLimit) return tail_call(raise_limit_label(), {proc, arglist});
        args.push_back(car(l));
    }
    return tail_call(proc, std::span<const Value>(args.data(), args.size()));
}

// Hands a call step to the node's stepper word 1 when it holds a handler.
bool call_step(const Call& c, const Values& v, uint32_t cont_id, Value& out) {
    Value h = step_handler(v[0], kStepCall);
    if (h.is_false()) return false;
    Values hargs{True, v[0], v[1], sibling(c, cont_id)};
    hargs.insert(hargs.end(), v.begin() + 2, v.end());
    out = tail_call(h, std::span<const Value>(hargs.data(), hargs.size()));
    return true;
}

// Evaluates the operator and `N` arguments straight onto the argument stack: the operator,
// then the arguments, on top.
template <size_t N> Value* push_operands(Value node, Value rte) {
    Value* v = push_args(N + 1);
    v[0] = run_sub(node, kAppOperator, rte);
    for (size_t i = 0; i < N; ++i)
        v[1 + i] = run_sub(node, kAppFirstArg + i, rte);
    return v;
}

// The call's node, rte and evaluated operands, as the rare paths take them.
template <size_t N> Values operand_record(const Call& c, const Value* v) {
    Values out{c.arg(1), c.arg(2)};
    out.insert(out.end(), v, v + N + 1);
    return out;
}

// ---- -red: the call in tail position ----
template <size_t N> Value red_step(Call& c) {
    return tail_call(c.arg(3), c.args_from(4));
}

template <size_t N> [[gnu::noinline]] Value app_red_rare(Call& c, const Value* v) {
    Values all = operand_record<N>(c, v);
    if (!is_procedure(all[2])) return nonprocedure(all);
    Value out;
    if (call_step(c, all, N + 3, out)) return out;
    return tail_call(all[2], span_from(all, 3));
}

// Calls the procedure `v[0]` with the `N` arguments after it as the executor's own result.
// The operator is entered here rather than by a trip through the trampoline: a tail call
// runs in the same trampoline (and under the same raise boundary) either way, and what
// the operator returns, a value or its own tail call, goes back to it unchanged.
template <size_t N> Value enter_operator(Value* v) {
    const LabelObj* l = entry_label(v[0]);
    if (l->fn == nullptr || !label_accepts(l, N)) [[unlikely]]
        return tail_call(v[0], std::span<const Value>(v + 1, N));
    Call operator_call{v[0], v + 1, N};
    return l->fn(operator_call);
}

template <size_t N> Value prim_app_red(Call& c) {
    Value* v = push_operands<N>(c.arg(1), c.arg(2));
    if (!is_procedure(v[0]) || step_handler(c.arg(1), kStepCall).truthy()) [[unlikely]]
        return app_red_rare<N>(c, v);
    return enter_operator<N>(v);
}

Value app_red_step(Call& c) {
    return spread_and_tail_call(c.arg(3), c.arg(4));
}

size_t general_arg_count(Value node) {
    size_t len = node_length(node);
    if (len < kAppFirstArg) malformed_node(node, len);
    return len - kAppFirstArg;
}

// The general executors pass the operator and a fresh argument list:
// node, rte, operator, argument list.
Values general_operands(Value node, Value rte) {
    Values v;
    evaluate_operands(node, rte, general_arg_count(node), v);
    return Values{v[0], v[1], v[2], list_from(span_from(v, 3))};
}

Value general_nonprocedure(const Values& v) {
    return call_global("##raise-nonprocedure-operator-exception", {v[2], v[3], v[0], v[1]});
}

Value prim_app_red_general(Call& c) {
    Values v = general_operands(c.arg(1), c.arg(2));
    if (!is_procedure(v[2])) return general_nonprocedure(v);
    Value out;
    if (call_step(c, v, kGeneralStepId, out)) return out;
    return spread_and_tail_call(v[2], v[3]);
}

// ---- -sub: the call as a subproblem ----
template <size_t N> [[gnu::noinline]] Value app_sub_rare(Call& c, const Value* v) {
    Values all = operand_record<N>(c, v);
    if (!is_procedure(all[2])) return nonprocedure(all);
    return tail_call(eval_handles.subproblem_apply[N],
                     std::span<const Value>(all.data(), all.size()));
}

// Without a step handler the operator is called here as a subproblem. It is entered
// directly; a value it returns is the node's value, and a tail call it asks for (an
// interpreted procedure's body, say) runs below this frame as a non-tail call, so that the
// node stays pending while the callee runs and counts against the stack like every other
// non-tail call.
template <size_t N> Value prim_app_sub(Call& c) {
    Value* v = push_operands<N>(c.arg(1), c.arg(2));
    if (!is_procedure(v[0]) || step_handler(c.arg(1), kStepCall).truthy()) [[unlikely]]
        return app_sub_rare<N>(c, v);
    Value r = enter_operator<N>(v);
    if (!r.is(Special::TailCall)) return r;
    return run_asked_tail_call(v + 1);
}

Value app_sub_step(Call& c) {
    return tail_call(eval_handles.subproblem_apply_general, c.args());
}

Value prim_app_sub_general(Call& c) {
    Values v = general_operands(c.arg(1), c.arg(2));
    if (!is_procedure(v[2])) return general_nonprocedure(v);
    Value out;
    if (call_step(c, v, kGeneralStepId, out)) return out;
    return tail_call(eval_handles.subproblem_apply_general,
                     std::span<const Value>(v.data(), v.size()));
}

// (##subproblem-applyN node rte operator a1 .. aN): a non-tail call of the operator, so
// the node and rte stay pending while it runs.
template <size_t N> Value subproblem_call(Call& c) {
    return apply(c.arg(3), c.args_from(4));
}

template <size_t N> Value prim_subproblem_apply(Call& c) {
    Values v(c.args().begin(), c.args().end());
    Value out;
    if (call_step(c, v, kSubproblemCallId, out)) return out;
    return subproblem_call<N>(c);
}

Value subproblem_call_general(Call& c) {
    return apply(eval_handles.apply, {c.arg(3), c.arg(4)});
}

Value prim_subproblem_apply_general(Call& c) {
    Values v(c.args().begin(), c.args().end());
    Value out;
    if (call_step(c, v, kSubproblemCallId, out)) return out;
    return subproblem_call_general(c);
}

Value prim_apply_internal(Call& c) {
    return spread_and_tail_call(c.arg(1), c.arg(2));
}

Value prim_apply_with_procedure_check(Call& c) {
    if (is_procedure(c.arg(1))) return spread_and_tail_call(c.arg(1), c.arg(2));
    raise(make_nonprocedure_operator_exception(c.arg(1), c.arg(2), False, False));
}

// ---- what registration adds to the executors it makes ----
template <size_t N> void add_red_step(Value red) {
    constexpr int n = static_cast<int>(N + 3);
    add_label_at(red, N + 3, LabelSpec{red_step<N>, n, n});
}

template <size_t N> void add_subproblem_call(Value subproblem) {
    constexpr int n = static_cast<int>(N + 3);
    add_label_at(subproblem, kSubproblemCallId, LabelSpec{subproblem_call<N>, n, n});
    eval_handles.subproblem_apply[N] = subproblem;
}

void add_general_red_step(Value red) {
    add_label_at(red, kGeneralStepId, LabelSpec{app_red_step, 4, 4});
}

void add_general_sub_step(Value sub) {
    add_label_at(sub, kGeneralStepId, LabelSpec{app_sub_step, 4, 4});
}

void add_general_subproblem_call(Value subproblem) {
    eval_handles.subproblem_apply_general = subproblem;
    add_label_at(subproblem, kSubproblemCallId, LabelSpec{subproblem_call_general, 4, 4});
}

void keep_apply(Value proc) {
    eval_handles.apply = proc;
}

// The three procedures of the calls with N arguments: tail, subproblem, and the
// ##subproblem-applyN they call through.
template <size_t N> constexpr ProcReg app_red(std::string_view name) {
    return {name, prim_app_red<N>, 2, 2, kNoStub, add_red_step<N>};
}
template <size_t N> constexpr ProcReg app_sub(std::string_view name) {
    return {name, prim_app_sub<N>, 2, 2};
}
template <size_t N> constexpr ProcReg subproblem_apply(std::string_view name) {
    constexpr int n = static_cast<int>(N + 3);
    return {name, prim_subproblem_apply<N>, n, n, kNoStub, add_subproblem_call<N>};
}

constexpr ProcReg kApplicationExecutors[] = {
    app_red<0>("##cprc-app0-red"),
    app_sub<0>("##cprc-app0-sub"),
    subproblem_apply<0>("##subproblem-apply0"),
    app_red<1>("##cprc-app1-red"),
    app_sub<1>("##cprc-app1-sub"),
    subproblem_apply<1>("##subproblem-apply1"),
    app_red<2>("##cprc-app2-red"),
    app_sub<2>("##cprc-app2-sub"),
    subproblem_apply<2>("##subproblem-apply2"),
    app_red<3>("##cprc-app3-red"),
    app_sub<3>("##cprc-app3-sub"),
    subproblem_apply<3>("##subproblem-apply3"),
    app_red<4>("##cprc-app4-red"),
    app_sub<4>("##cprc-app4-sub"),
    subproblem_apply<4>("##subproblem-apply4"),
    {"##cprc-app-red", prim_app_red_general, 2, 2, kNoStub, add_general_red_step},
    {"##cprc-app-sub", prim_app_sub_general, 2, 2, kNoStub, add_general_sub_step},
    {"##subproblem-apply", prim_subproblem_apply_general, 4, 4, kNoStub,
     add_general_subproblem_call},
    {"##apply", prim_apply_internal, 2, 2, kNoStub, keep_apply},
    {"##apply-with-procedure-check", prim_apply_with_procedure_check, 2, 2},
};

} // namespace

void register_application_executors() {
    register_procedures(kApplicationExecutors);
}

} // namespace rf::eval
