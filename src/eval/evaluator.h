// The evaluator's shared pieces: checked access to code nodes and run-time environments,
// running sub-nodes, step handlers, and the labels the executors hand on.
//
// A code node is a vector: 0 parent, 1 executor, 2 cte, 3 source, 4 stepper, then the
// sub-nodes and the extra words of its kind. A run-time environment is false or a vector
// whose word 0 is the enclosing one. Every word access is checked: a malformed node or an
// address outside its environment raises an error instead of reading outside an object.
#pragma once

#include "support/call.h"
#include "support/objects.h"

#include <cstdint>
#include <span>

namespace rf::eval {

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

// The executor of a node (word 1), checked to be a procedure.
inline Value node_executor(Value node) {
    Value ex = node_word(node, 1);
    if (!is_procedure(ex)) malformed_node(node, 1);
    return ex;
}

// Runs a sub-node as a non-tail call and returns its value.
inline Value run_node(Value node, Value rte) {
    return apply(node_executor(node), {node, rte});
}

// Runs a sub-node in tail position: return this from an executor.
inline Value tail_node(Value node, Value rte) {
    return tail_call(node_executor(node), {node, rte});
}

// Runs sub-node word `i` of `node`.
inline Value run_sub(Value node, size_t i, Value rte) {
    return run_node(node_word(node, i), rte);
}
inline Value tail_sub(Value node, size_t i, Value rte) {
    return tail_node(node_word(node, i), rte);
}

// The step handler of stepper word `k` (1..7): false, or the procedure to hand the step to.
Value step_handler(Value node, size_t k);

// The frame reached from `rte` by following word 0 `up` times.
Value rte_up(Value rte, intptr_t up, intptr_t over);
// The frame word at (up, over), checked.
Value& rte_slot(Value rte, intptr_t up, intptr_t over);

// The label `id` of the host whose procedure is running (`c.self` is one of its labels).
inline Value sibling(const Call& c, uint32_t id) {
    return entry_label(c.self)->host->labels[id];
}

// ---- procedures the executors call as bound at start ----
Value subproblem_apply_label(int n); // 0..4, or -1 for ##subproblem-apply
Value apply_label();                 // ##apply
Value raise_unbound_global_label();  // ##raise-unbound-global-exception
Value raise_limit_label();           // ##raise-number-of-arguments-limit-exception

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
