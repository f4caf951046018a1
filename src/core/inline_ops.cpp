/*
 * Out-of-line helpers behind the inline primitive operations: a failure builds an OpCall naming
 * the primitive (its registered procedure, or else its symbol) with the operands, so the report
 * shows that primitive's own call.
 */
#include "core/inline_ops.h"

#include "core/numbers.h"
#include "core/symbols.h"

#include <vector>

namespace rf {

// Only the first four arguments are kept; any further ones are dropped from the recorded call.
OpCall::OpCall(std::string_view op, std::initializer_list<Value> args) {
    size_t n = 0;
    for (Value v : args) {
        if (n == 4) break;
        args_[n++] = v;
    }
    call_ = Call{operator_value(op), args_, n};
}

Value operator_value(std::string_view op) {
    Value sym = intern_symbol(op);
    Value prim = global_primitive(sym);
    return is_procedure(prim) ? prim : sym;
}

void raise_op_type_error(std::string_view op, std::initializer_list<Value> args, int arg_num,
                         TypeId expected) {
    OpCall oc(op, args);
    raise_type_error(oc.call(), arg_num, expected);
}

void raise_op_range_error(std::string_view op, std::initializer_list<Value> args, int arg_num) {
    OpCall oc(op, args);
    raise_range_error(oc.call(), arg_num);
}

Value checked_car(Value p) {
    if (!is_pair(p)) raise_op_type_error("car", {p}, 1, TypeId::Pair);
    return car(p);
}

Value checked_cdr(Value p) {
    if (!is_pair(p)) raise_op_type_error("cdr", {p}, 1, TypeId::Pair);
    return cdr(p);
}

// Two fixnums are compared directly; any other pair goes to the general comparison, which raises
// the type error of `op` for a non-real.
int op_compare(std::string_view op, Value a, Value b) {
    if (a.is_fixnum() && b.is_fixnum()) {
        intptr_t x = a.fixnum_value(), y = b.fixnum_value();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    OpCall oc(op, {a, b});
    return num_compare(oc.call(), a, b);
}

// The fixnums are widened to long long before adding, and make_integer picks the sum's
// representation.
Value op_add(Value a, Value b) {
    if (a.is_fixnum() && b.is_fixnum())
        return make_integer(static_cast<long long>(a.fixnum_value()) + b.fixnum_value());
    OpCall oc("+", {a, b});
    return num_add(oc.call(), a, b);
}

Value op_sub(Value a, Value b) {
    if (a.is_fixnum() && b.is_fixnum())
        return make_integer(static_cast<long long>(a.fixnum_value()) - b.fixnum_value());
    OpCall oc("-", {a, b});
    return num_sub(oc.call(), a, b);
}

// A second pointer moves one pair per two elements read, so a cycle is caught when the walk meets
// it. For (1 2 . 3), the walk reaches 3 and checked_car raises `car`'s type error on it.
ChargedVector<Value> list_elements(Value l) {
    ChargedVector<Value> out;
    Value head = l, slow = l;
    while (!l.is_nil()) {
        out.push_back(checked_car(l));
        l = cdr(l);
        if ((out.size() & 1) == 0) {
            slow = cdr(slow);
            if (l == slow) raise_op_type_error("length", {head}, 1, TypeId::List);
        }
    }
    return out;
}

} // namespace rf
