#include "builtins/builtins.h"
#include "core/failures.h"
#include "eval/evaluator.h"
#include "library/guard.h"
#include "library/value_procedures.h"
#include "serial/serial_procedures.h"
#include "tool/run_state.h"
#include "tool/tool.h"

namespace rf {

// Start-up: the failure types, every area's primitives (one call per area), then the tool's
// procedures, which are made apart from the primitives and bound when the program starts.
void init_system() {
    if (tool_state.initialised) return;
    tool_state.initialised = true;
    init_failures();
    register_value_procedures();
    register_error_procedures();
    eval::register_evaluator_procedures();
    builtins::register_builtin_procedures();
    register_serialisation_procedures();
    make_tool_procedures();
}

} // namespace rf
