// The evaluator's shared pieces: checked access to code nodes and run-time environments,
// running sub-nodes, step handlers, and the labels the executors hand on.
//
// A code node is a vector: 0 parent, 1 executor, 2 cte, 3 source, 4 stepper, then the
// sub-nodes and the extra words of its kind. A run-time environment is false or a vector
// whose word 0 is the enclosing one. Every word access is checked: a malformed node or an
// address outside its environment raises an error instead of reading outside an object.
#pragma once

#include "core/call.h"
#include "core/machine.h"
#include "core/objects.h"

#include <array>
#include <cstdint>
#include <span>

namespace rf::eval {

// ---- fixed positions ----
// The words every code node starts with; the words of each kind follow from kNodeFirstWord
// and are named in the file of its executor.
constexpr size_t kNodeParent = 0;
constexpr size_t kNodeExecutor = 1;
constexpr size_t kNodeCte = 2;
constexpr size_t kNodeSource = 3;
constexpr size_t kNodeStepper = 4;
constexpr size_t kNodeFirstWord = 5;

// The words of the stepper vector (word 4): the handler of each step, or false.
constexpr size_t kStepCall = 1;
constexpr size_t kStepDelay = 2;
constexpr size_t kStepCreate = 3;
constexpr size_t kStepDefine = 4;
constexpr size_t kStepAssign = 5;
constexpr size_t kStepReference = 6;
constexpr size_t kStepConstant = 7;

// The value of a constant node (##cprc-cst).
constexpr size_t kConstantValue = 5;

// Word 0 of a run-time environment's frame: the enclosing one.
constexpr size_t kFrameParent = 0;

// Raises "Malformed code node" naming the node's executor (when it has one) and the word.
[[noreturn]] void malformed_node(Value node, size_t word);
// Raises "Variable address outside its environment" with the address.
[[noreturn]] void bad_address(intptr_t up, intptr_t over);

inline size_t node_length(Value node) {
    if (!is_vector(node)) malformed_node(node, 0);
    return vector_length(node);
}

inline Value node_word(Value node, size_t i) {
    if (!is_vector(node) || vector_length(node) <= i) malformed_node(node, i);
    return vector_ref(node, i);
}

// Word i of a node as an exact integer at least `min`.
intptr_t node_int(Value node, size_t i, intptr_t min);

// The executor of a node, checked to be a procedure.
inline Value node_executor(Value node) {
    Value ex = node_word(node, kNodeExecutor);
    if (!is_procedure(ex)) malformed_node(node, kNodeExecutor);
    return ex;
}

// Executors whose nodes the evaluator may read in place, marked in their label's `sub`:
// a constant, or a local reference whose address the executor fixes.
constexpr uint8_t kLeafConstant = 1;
constexpr uint8_t leaf_fixed_ref(int up, int over) {
    return static_cast<uint8_t>(0x10 | up << 2 | over);
}

// The value of a leaf node read in place, when its executor `ex` (the executor word of `node`, a
// vector holding at least its stepper word) is a label marked as a leaf, no step handler is set and
// every word it needs is sound; otherwise false, and the node is run as a call, which raises
// what it must.
inline bool leaf_value(Value ex, Value node, Value rte, Value& out) {
    if (!is_label(ex)) return false;
    uint8_t leaf = ex.obj()->sub;
    if (leaf == 0) return false;
    size_t step = leaf == kLeafConstant ? kStepConstant : kStepReference;
    Value stepper = vector_ref(node, kNodeStepper);
    if (!is_vector(stepper) || vector_length(stepper) <= step || vector_ref(stepper, step) != False)
        return false;
    if (leaf == kLeafConstant) {
        if (vector_length(node) <= kConstantValue) return false;
        out = vector_ref(node, kConstantValue);
        return true;
    }
    for (int up = (leaf >> 2) & 3; up > 0; --up) {
        if (!is_vector(rte) || vector_length(rte) <= kFrameParent) return false;
        rte = vector_ref(rte, kFrameParent);
    }
    size_t over = leaf & 3;
    if (!is_vector(rte) || vector_length(rte) <= over) return false;
    out = vector_ref(rte, over);
    return true;
}

// True for a vector that holds the words up to a node's stepper.
inline bool has_stepper_word(Value node) {
    return is_vector(node) && vector_length(node) > kNodeStepper;
}

// Runs a sub-node as a non-tail call and returns its value.
inline Value run_node(Value node, Value rte) {
    Value v;
    if (has_stepper_word(node) && leaf_value(vector_ref(node, kNodeExecutor), node, rte, v))
        return v;
    Value ex = node_executor(node);
    Value* args = push_args(2);
    args[0] = node;
    args[1] = rte;
    return apply_top(ex, 2);
}

// Runs a sub-node in tail position: return this from an executor.
inline Value tail_node(Value node, Value rte) {
    Value v;
    if (has_stepper_word(node) && leaf_value(vector_ref(node, kNodeExecutor), node, rte, v))
        return v;
    return tail_call(node_executor(node), {node, rte});
}

// Runs sub-node word `i` of `node`.
inline Value run_sub(Value node, size_t i, Value rte) {
    return run_node(node_word(node, i), rte);
}
inline Value tail_sub(Value node, size_t i, Value rte) {
    return tail_node(node_word(node, i), rte);
}

// Raises "Malformed code node" for a stepper word that is no vector of handlers.
[[noreturn]] void malformed_stepper(Value node);

// The step handler of stepper word `k` (kStepCall .. kStepConstant): false, or the procedure
// to hand the step to.
inline Value step_handler(Value node, size_t k) {
    Value stepper = node_word(node, kNodeStepper);
    if (!is_vector(stepper) || vector_length(stepper) <= k) [[unlikely]]
        malformed_stepper(node);
    Value h = vector_ref(stepper, k);
    if (h.is_false()) [[likely]]
        return h;
    if (!is_procedure(h)) malformed_stepper(node);
    return h;
}

// The frame reached from `rte` by following the parent word `up` times.
Value rte_up(Value rte, intptr_t up, intptr_t over);
// The frame word at (up, over), checked.
Value& rte_slot(Value rte, intptr_t up, intptr_t over);

// The label `id` of the host whose procedure is running (`c.self` is one of its labels).
inline Value sibling(const Call& c, uint32_t id) {
    return entry_label(c.self)->host->labels[id];
}

// ---- the evaluator's state: the procedures it calls or recognises, bound at start ----
struct EvalHandles {
    std::array<Value, 7> lambda_entries{};   // closure entries of the seven lambda shapes
    std::array<Value, 5> subproblem_apply{}; // ##subproblem-apply0 .. 4
    Value subproblem_apply_general = False;  // ##subproblem-apply
    Value apply = False;                     // ##apply
    Value quasi_append = False;              // ##quasi-append
    Value quasi_list_to_vector = False;      // ##quasi-list->vector
    Value raise_unbound = False;             // ##raise-unbound-global-exception
    Value raise_limit = False;               // ##raise-number-of-arguments-limit-exception
    Value dsssl = False;                     // the flag of a parameter list with #!rest first
};
extern EvalHandles eval_handles;

inline Value subproblem_apply_label(int n) { // 0..4, or -1 for ##subproblem-apply
    return n < 0 ? eval_handles.subproblem_apply_general
                 : eval_handles.subproblem_apply[static_cast<size_t>(n)];
}
inline Value apply_label() {
    return eval_handles.apply;
}
inline Value raise_unbound_global_label() {
    return eval_handles.raise_unbound;
}
inline Value raise_limit_label() {
    return eval_handles.raise_limit;
}

// Calls a global procedure by its current value in tail position.
Value tail_call_global(const char* name, std::span<const Value> args);
Value tail_call_global(const char* name, std::initializer_list<Value> args);

// force: the value of a promise (forcing it), any other value unchanged.
Value force_value(Value v);
inline bool is_promise(Value v) {
    return has_kind(v, Kind::Promise);
}

// Registration, one per file.
void register_code_node_procedures();
void register_lambda_executors();
void register_constant_executors();
void register_control_executors();
void register_application_executors();
void register_exception_records();

// The evaluator's one registration entry. The exception records come first: the executors
// look up and hold on to their raising procedures when they are registered.
inline void register_evaluator_procedures() {
    register_exception_records();
    register_code_node_procedures();
    register_lambda_executors();
    register_constant_executors();
    register_control_executors();
    register_application_executors();
}

} // namespace rf::eval
