// The procedures of the serialisation format.
#pragma once

#include "core/call.h"

namespace rf {

Value prim_u8vector_to_object(Call& c);           // u8vector->object
Value prim_unchecked_u8vector_to_object(Call& c); // ##u8vector->object
Value prim_object_to_u8vector(Call& c);           // object->u8vector
Value prim_unchecked_object_to_u8vector(Call& c); // ##object->u8vector

Value prim_subprocedure_parent_name(Call& c); // ##subprocedure-parent-name
Value prim_subprocedure_id(Call& c);          // ##subprocedure-id
Value prim_make_subprocedure(Call& c);        // ##make-subprocedure
Value prim_subprocedure_nb_closed(Call& c);   // ##subprocedure-nb-closed
Value prim_closure_p(Call& c);                // ##closure?
Value prim_system_version(Call& c);           // ##system-version
Value prim_global_var_p(Call& c);             // ##global-var?
Value prim_make_global_var(Call& c);          // ##make-global-var
Value prim_return_fs(Call& c);                // ##return-fs
Value prim_frame_slot_live_p(Call& c);        // ##frame-slot-live?

// The tool's package file procedures (bound by the tool, not registered here).
Value prim_file_to_object(Call& c); // file->object
Value prim_object_to_file(Call& c); // object->file

// Registers every procedure above but the tool's two.
void register_serialisation_procedures();

} // namespace rf
