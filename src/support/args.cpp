/*
 * Checks the arguments of native procedures by 1-based position. Each checker fetches the argument
 * and raises a type or range error that names that position when the argument does not fit;
 * otherwise it returns the argument in the form the caller needs.
 */
#include "support/args.h"

#include "support/list.h"
#include "support/numbers.h"

namespace rf {

char32_t arg_char(const Call& c, int pos) {
    Value ch = c.arg(pos);
    if (!ch.is_char()) raise_type_error(c, pos, TypeId::Character);
    return ch.char_value();
}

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

// Accepts a fixnum i with low <= i < end. For example, with low 1 and end 5, the values 0 and 5
// raise a range error and 1 through 4 are returned. The i < 0 test comes first so that the
// unsigned casts never see a negative value.
size_t arg_index(const Call& c, int pos, size_t end, size_t low) {
    Value k = c.arg(pos);
    if (!k.is_fixnum()) raise_type_error(c, pos, TypeId::Fixnum);
    intptr_t i = k.fixnum_value();
    if (i < 0 || static_cast<size_t>(i) < low || static_cast<size_t>(i) >= end)
        raise_range_error(c, pos);
    return static_cast<size_t>(i);
}

} // namespace rf
