// Code nodes and run-time environments: checked access and the node maker.
#include "eval/evaluator.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"

namespace rf::eval {

// Every field starts as declared in EvalHandles and is filled in by the registration procedures as
// they run, so a handle read before its registration has run still holds its starting value.
EvalHandles eval_handles;

// The executor is named only when word 1 exists and holds a procedure; otherwise false is reported
// in its place, and `word` goes along as a fixnum.
void malformed_node(Value node, size_t word) {
    Value executor = False;
    if (is_vector(node) && vector_length(node) > kNodeExecutor &&
        is_procedure(vector_ref(node, kNodeExecutor)))
        executor = procedure_name(vector_ref(node, kNodeExecutor));
    raise_error("Malformed code node", {executor, Value::fixnum(static_cast<intptr_t>(word))});
}

void bad_address(intptr_t up, intptr_t over) {
    raise_error("Variable address outside its environment",
                {Value::fixnum(up), Value::fixnum(over)});
}

// node_word raises first for a missing word; a non-fixnum or a value below `min` also raises,
// naming word `i`. For example, with min 0 a word holding -1 is rejected.
intptr_t node_int(Value node, size_t i, intptr_t min) {
    Value v = node_word(node, i);
    if (!v.is_fixnum() || v.fixnum_value() < min) malformed_node(node, i);
    return v.fixnum_value();
}

void malformed_stepper(Value node) {
    malformed_node(node, kNodeStepper);
}

// Follows the parent word `up` times, so up 0 (or less) returns `rte` unchanged. Each frame passed
// through must be a vector with word 0; going past the outermost frame raises. `over` is used only
// in the error.
Value rte_up(Value rte, intptr_t up, intptr_t over) {
    for (intptr_t i = 0; i < up; ++i) {
        if (!is_vector(rte) || vector_length(rte) <= kFrameParent) bad_address(up, over);
        rte = vector_ref(rte, kFrameParent);
    }
    return rte;
}

// Returns a reference into the frame so that callers can assign through it; a negative `over`, or
// one at or past the frame's length, raises.
Value& rte_slot(Value rte, intptr_t up, intptr_t over) {
    Value frame = rte_up(rte, up, over);
    if (!is_vector(frame) || over < 0 || static_cast<size_t>(over) >= vector_length(frame))
        bad_address(up, over);
    return vector_ref(frame, static_cast<size_t>(over));
}

// The global is looked up on every call, so a redefinition is seen by the next call.
Value tail_call_global(const char* name, std::span<const Value> args) {
    return tail_call(global_ref(name), args);
}

Value tail_call_global(const char* name, std::initializer_list<Value> args) {
    return tail_call_global(name, std::span<const Value>(args.begin(), args.size()));
}

namespace {

// (##make-code* executor cte source stepper sub-nodes extra-count)
Value prim_make_code(Call& c) {
    // A negative length is taken as meaning the sub-node argument is not a list.
    long n = list_length(c.arg(5));
    if (n < 0) raise_type_error(c, 5, TypeId::List);
    if (!c.arg(6).is_fixnum()) raise_type_error(c, 6, TypeId::Fixnum);
    if (c.arg(6).fixnum_value() < 0) raise_range_error(c, 6);
    size_t extra = static_cast<size_t>(c.arg(6).fixnum_value());
    // The node has 5 fixed words, then n sub-nodes, then `extra` words, all starting false. For
    // example, 2 sub-nodes and extra 1 give 8 words, and the extra word is at index 7.
    Value node = make_vector(kNodeFirstWord + static_cast<size_t>(n) + extra, False);
    vector_ref(node, kNodeExecutor) = c.arg(1);
    vector_ref(node, kNodeCte) = c.arg(2);
    vector_ref(node, kNodeSource) = c.arg(3);
    vector_ref(node, kNodeStepper) = c.arg(4);
    size_t i = kNodeFirstWord;
    for (Value l = c.arg(5); is_pair(l); l = cdr(l), ++i) {
        Value sub = car(l);
        // Each sub-node must have at least word 0, because that word is overwritten with its
        // parent below.
        if (!is_vector(sub) || vector_length(sub) == 0) raise_type_error(c, 5, TypeId::Vector);
        vector_ref(node, i) = sub;
    }
    // Parents are set once every sub-node is known to be a node.
    for (size_t k = kNodeFirstWord; k < i; ++k)
        vector_ref(vector_ref(node, k), kNodeParent) = node;
    return node;
}

// The procedure takes exactly six arguments, read as c.arg(1) through c.arg(6).
constexpr ProcReg kCodeNodeProcedures[] = {
    {"##make-code*", prim_make_code, 6, 6},
};

} // namespace

void register_code_node_procedures() {
    register_procedures(kCodeNodeProcedures);
}

} // namespace rf::eval
