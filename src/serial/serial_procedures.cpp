// u8vector->object and object->u8vector, checked and unchecked, and the table of the
// serialisation format's procedures.
#include "serial/serial_procedures.h"

#include "core/args.h"
#include "core/failures.h"
#include "core/procedure.h"
#include "serial/serial_format.h"

#include <cstring>

namespace rf {
namespace {

Value transform_arg(const Call& c) {
    return c.arg_or(2, False);
}

Value bytes_to_u8vector(const ChargedVector<uint8_t>& bytes) {
    Value v = make_hvector(HType::U8, bytes.size());
    if (!bytes.empty()) std::memcpy(hvector_bytes(v), bytes.data(), bytes.size());
    return v;
}

// A transform argument that was given (not absent) must be a procedure.
void check_transform(const Call& c) {
    if (c.size() > 1 && c.arg(2) != Absent && !is_procedure(c.arg(2)))
        raise_type_error(c, 2, TypeId::Procedure);
}

} // namespace

Value prim_unchecked_u8vector_to_object(Call& c) {
    // Even unchecked, the bytes are read only from a byte vector: anything else would be
    // read outside its object.
    Value bytes = arg_u8vector(c, 1);
    return deserialize({hvector_bytes(bytes), bytes.obj()->length}, transform_arg(c));
}

Value prim_u8vector_to_object(Call& c) {
    arg_u8vector(c, 1);
    check_transform(c);
    return prim_unchecked_u8vector_to_object(c);
}

Value prim_unchecked_object_to_u8vector(Call& c) {
    return bytes_to_u8vector(serialize(c.arg(1), transform_arg(c)));
}

Value prim_object_to_u8vector(Call& c) {
    check_transform(c);
    return prim_unchecked_object_to_u8vector(c);
}

// The procedures of the serialisation format; the label procedures are in
// label_procedures.cpp.
constexpr ProcReg kSerialisationProcedures[] = {
    {"u8vector->object", prim_u8vector_to_object, 1, 2},
    {"##u8vector->object", prim_unchecked_u8vector_to_object, 1, 2},
    {"object->u8vector", prim_object_to_u8vector, 1, 2},
    {"##object->u8vector", prim_unchecked_object_to_u8vector, 1, 2},
    {"##subprocedure-parent-name", prim_subprocedure_parent_name, 1, 1},
    {"##subprocedure-id", prim_subprocedure_id, 1, 1},
    {"##make-subprocedure", prim_make_subprocedure, 2, 2},
    {"##subprocedure-nb-closed", prim_subprocedure_nb_closed, 1, 1},
    {"##closure?", prim_closure_p, 1, 1},
    {"##system-version", prim_system_version, 0, 0},
    {"##global-var?", prim_global_var_p, 1, 1},
    {"##make-global-var", prim_make_global_var, 1, 1},
    {"##return-fs", prim_return_fs, 1, 1},
    {"##frame-slot-live?", prim_frame_slot_live_p, 2, 2},
};

void register_serialisation_procedures() {
    register_procedures(kSerialisationProcedures);
}

} // namespace rf
