// Vectors and byte vectors.
#include "builtins/builtins.h"
#include "core/args.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"

namespace rf::builtins {
namespace {

// Accepts only fixnums from 0 to 255. pos is the argument the failure names.
uint8_t checked_byte(const Call& c, int pos, Value v) {
    if (!v.is_fixnum() || v.fixnum_value() < 0 || v.fixnum_value() > 255)
        raise_type_error(c, pos, TypeId::Unsigned8BitExactInteger);
    return static_cast<uint8_t>(v.fixnum_value());
}

Value prim_vector(Call& c) {
    Value v = make_vector(c.size());
    size_t i = 0;
    for (Value a : c.args())
        vector_ref(v, i++) = a;
    return v;
}

Value prim_make_vector(Call& c) {
    // When no fill is given, the slots are filled with fixnum 0.
    return make_vector(arg_index(c, 1), c.arg_or(2, Value::fixnum(0)));
}

Value prim_vector_ref(Call& c) {
    Value v = arg_vector(c, 1);
    // An out-of-range index fails in arg_index, before the vector is read.
    return vector_ref(v, arg_index(c, 2, vector_length(v)));
}

Value prim_vector_set(Call& c) {
    Value v = arg_vector(c, 1);
    // The index is checked before the store. The stored value may be anything.
    vector_ref(v, arg_index(c, 2, vector_length(v))) = c.arg(3);
    return Void;
}

Value prim_vector_length(Call& c) {
    return Value::fixnum(static_cast<intptr_t>(vector_length(arg_vector(c, 1))));
}

Value prim_vector_to_list(Call& c) {
    Value v = arg_vector(c, 1);
    Value l = Nil;
    for (size_t i = vector_length(v); i-- > 0;)
        l = cons(vector_ref(v, i), l);
    return l;
}

Value prim_list_to_vector(Call& c) {
    // arg_list_length rejects an improper list before anything is allocated, so the loop fills
    // exactly n slots.
    long n = arg_list_length(c, 1);
    Value v = make_vector(static_cast<size_t>(n));
    size_t i = 0;
    for (Value l = c.arg(1); is_pair(l); l = cdr(l))
        vector_ref(v, i++) = car(l);
    return v;
}

Value prim_u8vector(Call& c) {
    Value v = make_hvector(HType::U8, c.size());
    for (int pos = 1; pos <= c.arg_count(); ++pos)
        hvector_bytes(v)[pos - 1] = checked_byte(c, pos, c.arg(pos));
    return v;
}

Value prim_make_u8vector(Call& c) {
    size_t n = arg_index(c, 1);
    // The fill is checked, default 0, before the vector is made, so a bad fill fails with nothing
    // allocated.
    uint8_t fill = checked_byte(c, 2, c.arg_or(2, Value::fixnum(0)));
    Value v = make_hvector(HType::U8, n);
    for (size_t i = 0; i < n; ++i)
        hvector_bytes(v)[i] = fill;
    return v;
}

Value prim_u8vector_ref(Call& c) {
    Value v = arg_u8vector(c, 1);
    return Value::fixnum(hvector_bytes(v)[arg_index(c, 2, v.obj()->length)]);
}

Value prim_u8vector_set(Call& c) {
    Value v = arg_u8vector(c, 1);
    // The index is checked before the new byte, so a bad index is reported first even when the
    // byte is also bad.
    size_t i = arg_index(c, 2, v.obj()->length);
    hvector_bytes(v)[i] = checked_byte(c, 3, c.arg(3));
    return Void;
}

Value prim_u8vector_length(Call& c) {
    return Value::fixnum(static_cast<intptr_t>(arg_u8vector(c, 1).obj()->length));
}

Value prim_u8vector_to_list(Call& c) {
    Value v = arg_u8vector(c, 1);
    Value l = Nil;
    // Built from the end, giving a list of fixnums from 0 to 255 in order.
    for (size_t i = v.obj()->length; i-- > 0;)
        l = cons(Value::fixnum(hvector_bytes(v)[i]), l);
    return l;
}

Value prim_list_to_u8vector(Call& c) {
    long n = arg_list_length(c, 1);
    Value v = make_hvector(HType::U8, static_cast<size_t>(n));
    size_t i = 0;
    for (Value l = c.arg(1); is_pair(l); l = cdr(l)) {
        Value b = car(l);
        // Any element outside 0 to 255 fails the whole conversion with the byte-list type, naming
        // argument 1.
        if (!b.is_fixnum() || b.fixnum_value() < 0 || b.fixnum_value() > 255)
            raise_type_error(c, 1, TypeId::Unsigned8BitExactIntegerList);
        hvector_bytes(v)[i++] = static_cast<uint8_t>(b.fixnum_value());
    }
    return v;
}

Value prim_u8vector_p(Call& c) {
    return Value::boolean(is_u8vector(c.arg(1)));
}

} // namespace

constexpr ProcReg kVectorProcedures[] = {
    {"vector", prim_vector, 0, kAnyArgs},
    {"make-vector", prim_make_vector, 1, 2},
    {"vector-ref", prim_vector_ref, 2, 2},
    {"vector-set!", prim_vector_set, 3, 3},
    {"vector-length", prim_vector_length, 1, 1},
    {"vector->list", prim_vector_to_list, 1, 1},
    {"list->vector", prim_list_to_vector, 1, 1},
    {"u8vector", prim_u8vector, 0, kAnyArgs},
    {"make-u8vector", prim_make_u8vector, 1, 2},
    {"u8vector-ref", prim_u8vector_ref, 2, 2},
    {"u8vector-set!", prim_u8vector_set, 3, 3},
    {"u8vector-length", prim_u8vector_length, 1, 1},
    {"u8vector->list", prim_u8vector_to_list, 1, 1},
    {"list->u8vector", prim_list_to_u8vector, 1, 1},
    {"u8vector?", prim_u8vector_p, 1, 1},
};

void register_vector_procedures() {
    register_procedures(kVectorProcedures);
}

} // namespace rf::builtins
