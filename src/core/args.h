// Argument checks shared by the procedures. Positions count from 1, as failures name them;
// each check returns the argument (or what it reads from it) or raises the failure that
// names the procedure, its arguments and the position.
#pragma once

#include "core/call.h"
#include "core/failures.h"
#include "core/objects.h"

#include <cstddef>
#include <cstdint>

namespace rf {

// Argument `pos` when `test` holds for it; otherwise a type error expecting `type`.
inline Value arg_checked(const Call& c, int pos, bool (*test)(Value), TypeId type) {
    Value v = c.arg(pos);
    if (!test(v)) raise_type_error(c, pos, type);
    return v;
}

inline Value arg_pair(const Call& c, int pos) {
    return arg_checked(c, pos, is_pair, TypeId::Pair);
}
inline Value arg_string(const Call& c, int pos) {
    return arg_checked(c, pos, is_string, TypeId::String);
}
inline Value arg_vector(const Call& c, int pos) {
    return arg_checked(c, pos, is_vector, TypeId::Vector);
}
inline Value arg_u8vector(const Call& c, int pos) {
    return arg_checked(c, pos, is_u8vector, TypeId::U8Vector);
}
inline char32_t arg_char(const Call& c, int pos) {
    Value ch = c.arg(pos);
    if (!ch.is_char()) raise_type_error(c, pos, TypeId::Character);
    return ch.char_value();
}
// The length of a proper list; anything else is a type error expecting a list.
long arg_list_length(const Call& c, int pos);

// Numbers, by the kind a procedure needs.
Value arg_number(const Call& c, int pos);
Value arg_real(const Call& c, int pos);
Value arg_integer(const Call& c, int pos); // exact, or a real with an integral value
Value arg_exact_integer(const Call& c, int pos);

constexpr size_t kNoBound = SIZE_MAX;
// An index or count: a small integer (else a type error expecting a fixnum) from `low` up
// to but not including `end` (else a range error).
inline size_t arg_index(const Call& c, int pos, size_t end = kNoBound, size_t low = 0) {
    Value k = c.arg(pos);
    if (!k.is_fixnum()) raise_type_error(c, pos, TypeId::Fixnum);
    intptr_t i = k.fixnum_value();
    if (i < 0 || static_cast<size_t>(i) < low || static_cast<size_t>(i) >= end)
        raise_range_error(c, pos);
    return static_cast<size_t>(i);
}

} // namespace rf
