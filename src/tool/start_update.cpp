/*
 * Runs the tool's program: it binds the tool procedures, prints the version banner, runs
 * updateFlow under run-with-safe, then shows the closing prompt and returns the line read. The
 * updateFlow host procedure is made on first use and kept in tool_state. The module body "
 * start_update" only binds the procedures.
 */
#include "core/call.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "tool/run_state.h"
#include "tool/tool.h"

namespace rf {
namespace {

Value update_flow_entry(Call&) {
    return update_flow();
}

// The module body binds the tool's procedures (it is what " start_update" names).
Value module_body(Call&) {
    bind_tool_procedures();
    return Void;
}

} // namespace

Value start_update() {
    bind_tool_procedures();
    print_joined(
        {make_string("Tool Version : "), call_global("getVersion", {}), make_string("\n\n")});
    if (tool_state.update_flow.is_false())
        tool_state.update_flow = make_host("updateFlow", update_flow_entry, 0, 0);
    call_global("run-with-safe", {tool_state.update_flow});
    call_global("display", {make_string("\nPress Enter To Exit")});
    return call_global("getLine", {});
}

void register_module_body() {
    Value body = make_host(" start_update", module_body, 0, 0);
    set_global_primitive(intern_symbol(" start_update"), body);
}

} // namespace rf
