/*
 * Out-of-line argument checks: the list length, and four number kinds, each tested by its
 * predicate through arg_checked.
 */
#include "core/args.h"

#include "core/list.h"
#include "core/numbers.h"

namespace rf {

// list_length gives a negative count for a value that is no proper list, and that is reported as a
// type error.
long arg_list_length(const Call& c, int pos) {
    long n = list_length(c.arg(pos));
    if (n < 0) raise_type_error(c, pos, TypeId::List);
    return n;
}

Value arg_number(const Call& c, int pos) {
    return arg_checked(c, pos, is_number, TypeId::Number);
}

Value arg_real(const Call& c, int pos) {
    return arg_checked(c, pos, is_real, TypeId::Real);
}

Value arg_integer(const Call& c, int pos) {
    return arg_checked(c, pos, is_integer_value, TypeId::Integer);
}

Value arg_exact_integer(const Call& c, int pos) {
    return arg_checked(c, pos, is_exact_integer, TypeId::ExactInteger);
}

} // namespace rf
