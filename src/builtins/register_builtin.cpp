/*
 * Registers the list, text, vector and control builtin procedures at start-up, in that order.
 */
#include "builtins/builtins.h"
#include "eval/package.h"

namespace rf {

void register_builtin_procedures() {
    builtins::register_list_procedures();
    builtins::register_text_procedures();
    builtins::register_vector_procedures();
    builtins::register_control_procedures();
}

} // namespace rf
