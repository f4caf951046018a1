// The built-in procedures that package code calls by name, one table per area.
#pragma once

namespace rf::builtins {

void register_list_procedures();    // pairs and lists
void register_string_procedures();  // strings, characters, symbols and type predicates
void register_vector_procedures();  // vectors and u8vectors
void register_control_procedures(); // apply, map, for-each, force, void

// The built-ins' one registration entry.
inline void register_builtin_procedures() {
    register_list_procedures();
    register_string_procedures();
    register_vector_procedures();
    register_control_procedures();
}

} // namespace rf::builtins
