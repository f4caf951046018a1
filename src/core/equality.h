// Identity and equality: eq?, eqv?, equal?.
#pragma once

#include "core/value.h"

namespace rf {

inline bool is_eq(Value a, Value b) {
    return a == b;
}
// eq?, or numbers of the same kind with the same value (reals bit for bit).
bool is_eqv(Value a, Value b);
// eqv?, or pairs, vectors, structures and boxes with equal? elements, or strings and
// homogeneous vectors of the same kind with the same contents. Works in constant native
// stack whatever the size or depth of the structures.
bool is_equal(Value a, Value b);

} // namespace rf
