// Executors of constants, local and global variable references, assignments and
// definitions.
#include "eval/evaluator.h"

#include "core/failures.h"
#include "core/procedure.h"
#include "core/symbols.h"

namespace rf::eval {
namespace {

// The words of the reference, assignment and definition nodes.
constexpr size_t kRefUp = 5; // local references: the variable's address
constexpr size_t kRefOver = 6;
constexpr size_t kRefGlobal = 5; // global references: the symbol
constexpr size_t kSetValue = 5;  // assignments and definitions: the value's sub-node
constexpr size_t kSetUp = 6;     // local assignments: the variable's address
constexpr size_t kSetOver = 7;
constexpr size_t kSetGlobal = 6; // global assignments and definitions: the symbol

// The labels a step hands on: the continuation of a reference or a constant, and the
// store of an assignment or a definition.
constexpr uint32_t kContinuationId = 2;
constexpr uint32_t kStoreId = 3;

// A step whose handler gets (false node rte continuation).
#define STEP_OR_RUN(word)                                                                          \
    do {                                                                                           \
        Value h = step_handler(c.arg(1), word);                                                    \
        if (h.truthy())                                                                            \
            return tail_call(h, {False, c.arg(1), c.arg(2), sibling(c, kContinuationId)});         \
    } while (0)

// ---- constants ----
Value cst_step(Call& c) {
    return node_word(c.arg(1), kConstantValue);
}
Value prim_cprc_cst(Call& c) {
    STEP_OR_RUN(kStepConstant);
    return cst_step(c);
}

// ---- local references ----
Value loc_ref_step(Call& c) {
    return rte_slot(c.arg(2), node_int(c.arg(1), kRefUp, 0), node_int(c.arg(1), kRefOver, 1));
}
Value prim_cprc_loc_ref(Call& c) {
    STEP_OR_RUN(kStepReference);
    return loc_ref_step(c);
}

template <int Up, int Over> Value fixed_ref_step(Call& c) {
    return rte_slot(c.arg(2), Up, Over);
}
template <int Up, int Over> Value prim_fixed_ref(Call& c) {
    STEP_OR_RUN(kStepReference);
    return fixed_ref_step<Up, Over>(c);
}

Value& box_of(Value rte, intptr_t up, intptr_t over) {
    Value& slot = rte_slot(rte, up, over);
    if (!is_box(slot))
        raise_error("Variable holds no box", {Value::fixnum(up), Value::fixnum(over)});
    return slot.obj()->word(0);
}

Value loc_ref_box_step(Call& c) {
    return box_of(c.arg(2), node_int(c.arg(1), kRefUp, 0), node_int(c.arg(1), kRefOver, 1));
}
Value prim_cprc_loc_ref_box(Call& c) {
    STEP_OR_RUN(kStepReference);
    return loc_ref_box_step(c);
}

// ---- globals ----
Value node_symbol(Value node, size_t i) {
    Value sym = node_word(node, i);
    if (!is_symbol(sym)) malformed_node(node, i);
    return sym;
}

// The current value of the node's global, or what the unbound-global raise returns.
Value glo_ref_step(Call& c) {
    Value sym = node_symbol(c.arg(1), kRefGlobal);
    GlobalVarObj* g = find_global(sym);
    if (g != nullptr && !g->value.is_unbound()) return g->value;
    return apply(raise_unbound_global_label(), {c.arg(1), c.arg(2), sym});
}
Value prim_cprc_glo_ref(Call& c) {
    STEP_OR_RUN(kStepReference);
    return glo_ref_step(c);
}

// ---- assignments and definitions: value first, then the step, then the store ----
template <Value (*Store)(Call&)> Value store_with_step(Call& c, size_t word) {
    Value v = run_sub(c.arg(1), kSetValue, c.arg(2));
    Value h = step_handler(c.arg(1), word);
    if (h.truthy()) return tail_call(h, {False, c.arg(1), c.arg(2), sibling(c, kStoreId), v});
    Value args[] = {c.arg(1), c.arg(2), v};
    Call store{c.self, args, 3};
    return Store(store);
}

Value loc_set_store(Call& c) {
    rte_slot(c.arg(2), node_int(c.arg(1), kSetUp, 0), node_int(c.arg(1), kSetOver, 1)) = c.arg(3);
    return Void;
}
Value prim_cprc_loc_set(Call& c) {
    return store_with_step<loc_set_store>(c, kStepAssign);
}

Value loc_set_box_store(Call& c) {
    box_of(c.arg(2), node_int(c.arg(1), kSetUp, 0), node_int(c.arg(1), kSetOver, 1)) = c.arg(3);
    return Void;
}
Value prim_cprc_loc_set_box(Call& c) {
    return store_with_step<loc_set_box_store>(c, kStepAssign);
}

Value glo_set_store(Call& c) {
    Value sym = node_symbol(c.arg(1), kSetGlobal);
    GlobalVarObj* g = find_global(sym);
    if (g == nullptr || g->value.is_unbound())
        return apply(raise_unbound_global_label(), {c.arg(1), c.arg(2), sym});
    g->value = c.arg(3);
    return Void;
}
Value prim_cprc_glo_set(Call& c) {
    return store_with_step<glo_set_store>(c, kStepAssign);
}

Value glo_def_store(Call& c) {
    ensure_global(node_symbol(c.arg(1), kSetGlobal))->value = c.arg(3);
    return Void;
}
Value prim_cprc_glo_def(Call& c) {
    return store_with_step<glo_def_store>(c, kStepDefine);
}

// ---- what registration adds to the executors it makes ----
// The continuation a reference's or a constant's step hands on, and the leaf mark that lets
// the evaluator read the node in place.
template <PrimFn Step, uint8_t Leaf = 0> void add_continuation(Value main) {
    add_label_at(main, kContinuationId, LabelSpec{Step, 2, 2});
    main.obj()->sub = Leaf;
}

// The store an assignment's or a definition's step hands on.
template <PrimFn Store> void add_store(Value main) {
    add_label_at(main, kStoreId, LabelSpec{Store, 3, 3});
}

template <int Up, int Over> constexpr ProcReg fixed_ref(std::string_view name) {
    return {name,    prim_fixed_ref<Up, Over>,
            2,       2,
            kNoStub, add_continuation<fixed_ref_step<Up, Over>, leaf_fixed_ref(Up, Over)>};
}

constexpr ProcReg kConstantExecutors[] = {
    {"##cprc-cst", prim_cprc_cst, 2, 2, kNoStub, add_continuation<cst_step, kLeafConstant>},
    {"##cprc-loc-ref", prim_cprc_loc_ref, 2, 2, kNoStub, add_continuation<loc_ref_step>},
    fixed_ref<0, 1>("##cprc-loc-ref-0-1"),
    fixed_ref<0, 2>("##cprc-loc-ref-0-2"),
    fixed_ref<0, 3>("##cprc-loc-ref-0-3"),
    fixed_ref<1, 1>("##cprc-loc-ref-1-1"),
    fixed_ref<1, 2>("##cprc-loc-ref-1-2"),
    fixed_ref<1, 3>("##cprc-loc-ref-1-3"),
    fixed_ref<2, 1>("##cprc-loc-ref-2-1"),
    fixed_ref<2, 2>("##cprc-loc-ref-2-2"),
    fixed_ref<2, 3>("##cprc-loc-ref-2-3"),
    {"##cprc-loc-ref-box", prim_cprc_loc_ref_box, 2, 2, kNoStub,
     add_continuation<loc_ref_box_step>},
    {"##cprc-glo-ref", prim_cprc_glo_ref, 2, 2, kNoStub, add_continuation<glo_ref_step>},
    {"##cprc-loc-set", prim_cprc_loc_set, 2, 2, kNoStub, add_store<loc_set_store>},
    {"##cprc-loc-set-box", prim_cprc_loc_set_box, 2, 2, kNoStub, add_store<loc_set_box_store>},
    {"##cprc-glo-set", prim_cprc_glo_set, 2, 2, kNoStub, add_store<glo_set_store>},
    {"##cprc-glo-def", prim_cprc_glo_def, 2, 2, kNoStub, add_store<glo_def_store>},
};

} // namespace

void register_constant_executors() {
    register_procedures(kConstantExecutors);
}

} // namespace rf::eval
