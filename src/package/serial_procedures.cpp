// u8vector->object and object->u8vector, checked and unchecked.
#include "package/serial_procedures.h"

#include "package/serial_format.h"
#include "support/failures.h"

#include <cstring>

namespace rf {
namespace {

// Gives the second argument when one was passed and it is not Absent, and False otherwise. An
// omitted transform and an Absent one therefore both mean "no transform".
Value transform_arg(const Call& c) {
    return c.size() > 1 && c[1] != Absent ? c[1] : False;
}

// Makes a vector of the same length as the bytes. The copy is skipped when there are no bytes.
Value bytes_to_u8vector(const std::vector<uint8_t>& bytes) {
    Value v = make_hvector(HType::U8, bytes.size());
    if (!bytes.empty()) std::memcpy(hvector_bytes(v), bytes.data(), bytes.size());
    return v;
}

} // namespace

// Takes its byte count from the object header's length and passes the transform along unchanged.
Value prim_unchecked_u8vector_to_object(Call& c) {
    Value bytes = c[0];
    return deserialize({hvector_bytes(bytes), bytes.obj()->length}, transform_arg(c));
}

// A false transform counts as none, so only a truthy second argument must be a procedure.
Value prim_u8vector_to_object(Call& c) {
    if (!is_u8vector(c[0])) raise_type_error(c, 1, TypeId::U8Vector);
    if (transform_arg(c).truthy() && !is_procedure(c[1])) raise_type_error(c, 2, TypeId::Procedure);
    return prim_unchecked_u8vector_to_object(c);
}

Value prim_unchecked_object_to_u8vector(Call& c) {
    return bytes_to_u8vector(serialize(c[0], transform_arg(c)));
}

// Any object may be encoded, so only the transform is checked.
Value prim_object_to_u8vector(Call& c) {
    if (transform_arg(c).truthy() && !is_procedure(c[1])) raise_type_error(c, 2, TypeId::Procedure);
    return prim_unchecked_object_to_u8vector(c);
}

} // namespace rf
