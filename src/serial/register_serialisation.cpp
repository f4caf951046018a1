/*
 * Binds each serialisation procedure to its name, with its least and greatest argument counts. The
 * four byte-vector conversions come in two forms: the plain name runs the argument checks, and the
 * "##" name calls the unchecked function directly. The label and global-variable procedures are
 * defined the same way. The two file procedures go through make_tool_procedure instead of
 * define_primitive.
 */
#include "eval/package.h"
#include "serial/serial_procedures.h"
#include "support/procedure.h"
#include "support/tool_procedures.h"

namespace rf {

void register_serialisation_procedures() {
    // A count of 1, 2 leaves the transform procedure optional, so both one-argument and
    // two-argument calls are accepted.
    define_primitive("u8vector->object", prim_u8vector_to_object, 1, 2);
    define_primitive("##u8vector->object", prim_unchecked_u8vector_to_object, 1, 2);
    define_primitive("object->u8vector", prim_object_to_u8vector, 1, 2);
    define_primitive("##object->u8vector", prim_unchecked_object_to_u8vector, 1, 2);
    define_primitive("##subprocedure-parent-name", prim_subprocedure_parent_name, 1, 1);
    define_primitive("##subprocedure-id", prim_subprocedure_id, 1, 1);
    define_primitive("##make-subprocedure", prim_make_subprocedure, 2, 2);
    define_primitive("##subprocedure-nb-closed", prim_subprocedure_nb_closed, 1, 1);
    define_primitive("##closure?", prim_closure_p, 1, 1);
    define_primitive("##system-version", prim_system_version, 0, 0);
    define_primitive("##global-var?", prim_global_var_p, 1, 1);
    define_primitive("##make-global-var", prim_make_global_var, 1, 1);
    define_primitive("##return-fs", prim_return_fs, 1, 1);
    define_primitive("##frame-slot-live?", prim_frame_slot_live_p, 2, 2);
    // These read and write whole files through the read-file and write-file globals.
    make_tool_procedure("file->object", prim_file_to_object, 1, 1);
    make_tool_procedure("object->file", prim_object_to_file, 2, 2);
}

} // namespace rf
