// Registration of the built-in procedures that package code calls by name.
#pragma once

namespace rf::builtins {

void register_list_procedures();
void register_text_procedures();
void register_vector_procedures();
void register_control_procedures();

} // namespace rf::builtins
