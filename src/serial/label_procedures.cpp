// Procedures that name labels for the serialisation format: parent names, ids, closure
// entries and the global variables through which references resolve.
#include "serial/serial_procedures.h"

#include "core/call.h"
#include "core/failures.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "serial/serial_format.h"

namespace rf {

// Returns false when the argument is not a label, or when its host's name is not a symbol.
Value prim_subprocedure_parent_name(Call& c) {
    if (!is_label(c.arg(1))) return False;
    Value name = label_obj(c.arg(1))->host->name;
    return is_symbol(name) ? name : False;
}

// A non-label gives 0 rather than a type error.
Value prim_subprocedure_id(Call& c) {
    if (!is_label(c.arg(1))) return Value::fixnum(0);
    return Value::fixnum(label_obj(c.arg(1))->id);
}

// A non-fixnum or negative id gives false instead of raising. Any other id is passed to
// host_label, which decides the result.
Value prim_make_subprocedure(Call& c) {
    if (!c.arg(2).is_fixnum() || c.arg(2).fixnum_value() < 0) return False;
    return host_label(c.arg(1), static_cast<size_t>(c.arg(2).fixnum_value()));
}

Value prim_subprocedure_nb_closed(Call& c) {
    // A non-label is reported as the wrong type, with Procedure as the expected type.
    if (!is_label(c.arg(1))) raise_type_error(c, 1, TypeId::Procedure);
    return Value::fixnum(label_obj(c.arg(1))->nb_closed);
}

Value prim_closure_p(Call& c) {
    if (!is_procedure(c.arg(1))) raise_type_error(c, 1, TypeId::Procedure);
    return Value::boolean(is_closure(c.arg(1)));
}

Value prim_system_version(Call&) {
    return Value::fixnum(kSystemVersion);
}

// Gives false for any non-symbol without raising.
Value prim_global_var_p(Call& c) {
    return Value::boolean(is_symbol(c.arg(1)) && is_global_var(c.arg(1)));
}

// Returns the symbol itself once its global variable is ensured.
Value prim_make_global_var(Call& c) {
    if (!is_symbol(c.arg(1))) raise_type_error(c, 1, TypeId::Symbol);
    ensure_global(c.arg(1));
    return c.arg(1);
}

Value prim_return_fs(Call& c) {
    if (!is_label(c.arg(1))) raise_type_error(c, 1, TypeId::Procedure);
    return Value::fixnum(label_obj(c.arg(1))->frame_size);
}

Value prim_frame_slot_live_p(Call& c) {
    Value fr = c.arg(1);
    // Word 0 of a frame must be its return label, so an empty frame, or one with a non-label in
    // word 0, is refused.
    if (!has_kind(fr, Kind::Frame) || fr.obj()->length == 0 || !is_label(fr.obj()->word(0)))
        raise_type_error(c, 1, TypeId::Continuation);
    if (!c.arg(2).is_fixnum()) raise_type_error(c, 2, TypeId::Fixnum);
    intptr_t i = c.arg(2).fixnum_value();
    LabelObj* l = label_obj(fr.obj()->word(0));
    // Both tests must hold. With frame_size 3, the index 4 gives false, and frame_slot_live also
    // rejects 0 and anything above 64.
    return Value::boolean(i <= static_cast<intptr_t>(l->frame_size) && frame_slot_live(l, i));
}

} // namespace rf
