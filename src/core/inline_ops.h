// Primitive operations that the support procedures perform inline (taking the car of a
// list, comparing a count with 0, subtracting one, shifting bits) and their failures.
//
// A failure of such an operation is reported as a failure of that operation's own call,
// `(car 5)` rather than the procedure that walked the list, so the report names what
// actually failed.
#pragma once

#include "core/call.h"
#include "core/charged.h"
#include "core/failures.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace rf {

// The call of the primitive `op` with `args` (at most four), for failure records.
class OpCall {
  public:
    OpCall(std::string_view op, std::initializer_list<Value> args);
    const Call& call() const { return call_; }

  private:
    Value args_[4];
    Call call_;
};

// The procedure registered under `op`, or the symbol `op` when none is.
Value operator_value(std::string_view op);

[[noreturn]] void raise_op_type_error(std::string_view op, std::initializer_list<Value> args,
                                      int arg_num, TypeId expected);
[[noreturn]] void raise_op_range_error(std::string_view op, std::initializer_list<Value> args,
                                       int arg_num);

inline bool is_exact_int(Value v) {
    return v.is_fixnum() || has_kind(v, Kind::Bignum);
}

// car / cdr with the type error of `car` / `cdr` for a non-pair.
Value checked_car(Value p);
Value checked_cdr(Value p);

// Numeric comparison of two reals as the primitive `op` ("<", ">", "<=" ...) does it:
// -1, 0, 1, or kUnordered with a NaN, raising that primitive's type error for a non-real.
int op_compare(std::string_view op, Value a, Value b);
inline bool op_less(Value a, Value b) { // (< a b)
    return op_compare("<", a, b) == -1;
}
inline bool op_greater(Value a, Value b) { // (> a b)
    return op_compare(">", a, b) == 1;
}
inline bool op_less_equal(Value a, Value b) { // (<= a b)
    int r = op_compare("<=", a, b);
    return r == -1 || r == 0;
}
inline bool op_positive(Value v) { // (> v 0)
    return v.is_fixnum() ? v.fixnum_value() > 0 : op_greater(v, Value::fixnum(0));
}
inline bool op_nonpositive(Value v) { // (<= v 0)
    return v.is_fixnum() ? v.fixnum_value() <= 0 : op_less_equal(v, Value::fixnum(0));
}
// (+ a b) and (- a b) with the general arithmetic.
Value op_add(Value a, Value b);
Value op_sub(Value a, Value b);

// The elements of a proper list in order; a list that ends in something else raises the
// type error of `car` on that end, a circular list the type error of `length`.
ChargedVector<Value> list_elements(Value l);

} // namespace rf
