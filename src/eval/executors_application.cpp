// Application executors and the procedures they call through: tail calls (-red),
// subproblem calls (-sub), ##apply and its argument limit.
#include "eval/evaluator.h"

#include "support/failures.h"
#include "support/list.h"
#include "support/procedure.h"
#include "support/symbols.h"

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

// Without a step handler the node's value is the operator's value, so the operator is
// entered as the tail-position call enters it: the node's own trampoline (run by whoever
// asked for the node's value, under its raise boundary) finishes the call.
template <size_t N> Value prim_app_sub(Call& c) {
    Value* v = push_operands<N>(c.arg(1), c.arg(2));
    if (!is_procedure(v[0]) || step_handler(c.arg(1), kStepCall).truthy()) [[unlikely]]
        return app_sub_rare<N>(c, v);
    return enter_operator<N>(v);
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

template <size_t N> void define_app(const char* red, const char* sub, const char* subproblem) {
    Value r = define_primitive(red, prim_app_red<N>, 2, 2);
    add_label_at(r, N + 3,
                 LabelSpec{red_step<N>, static_cast<int>(N + 3), static_cast<int>(N + 3)});
    define_primitive(sub, prim_app_sub<N>, 2, 2);
    int n = static_cast<int>(N + 3);
    Value s = define_primitive(subproblem, prim_subproblem_apply<N>, n, n);
    add_label_at(s, kSubproblemCallId, LabelSpec{subproblem_call<N>, n, n});
    eval_handles.subproblem_apply[N] = s;
}

} // namespace

void register_application_executors() {
    define_app<0>("##cprc-app0-red", "##cprc-app0-sub", "##subproblem-apply0");
    define_app<1>("##cprc-app1-red", "##cprc-app1-sub", "##subproblem-apply1");
    define_app<2>("##cprc-app2-red", "##cprc-app2-sub", "##subproblem-apply2");
    define_app<3>("##cprc-app3-red", "##cprc-app3-sub", "##subproblem-apply3");
    define_app<4>("##cprc-app4-red", "##cprc-app4-sub", "##subproblem-apply4");
    Value red = define_primitive("##cprc-app-red", prim_app_red_general, 2, 2);
    add_label_at(red, kGeneralStepId, LabelSpec{app_red_step, 4, 4});
    Value sub = define_primitive("##cprc-app-sub", prim_app_sub_general, 2, 2);
    add_label_at(sub, kGeneralStepId, LabelSpec{app_sub_step, 4, 4});
    eval_handles.subproblem_apply_general =
        define_primitive("##subproblem-apply", prim_subproblem_apply_general, 4, 4);
    add_label_at(eval_handles.subproblem_apply_general, kSubproblemCallId,
                 LabelSpec{subproblem_call_general, 4, 4});
    eval_handles.apply = define_primitive("##apply", prim_apply_internal, 2, 2);
    define_primitive("##apply-with-procedure-check", prim_apply_with_procedure_check, 2, 2);
}

} // namespace rf::eval
