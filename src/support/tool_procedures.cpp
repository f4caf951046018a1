/*
 * Keeps a name-to-procedure map of the tool procedures that subsystems make at start-up, for later
 * lookup by name.
 */
#include "support/tool_procedures.h"

#include "support/procedure.h"
#include "support/symbols.h"

#include <map>
#include <string>

namespace rf {
namespace {

// std::less<> lets find take a string_view without building a string.
std::map<std::string, Value, std::less<>>& provided() {
    static std::map<std::string, Value, std::less<>> m;
    return m;
}

} // namespace

void provide_tool_procedure(std::string_view name, Value proc) {
    // Handing over a second procedure under the same name replaces the first.
    provided()[std::string(name)] = proc;
}

Value provided_tool_procedure(std::string_view name) {
    auto it = provided().find(name);
    return it == provided().end() ? False : it->second;
}

Value make_tool_procedure(std::string_view name, PrimFn fn, int min_args, int max_args) {
    Value proc = make_host(name, fn, min_args, max_args);
    provide_tool_procedure(name, proc);
    return proc;
}

Value make_tool_stub(int k, std::string_view name, PrimFn fn, int min_args, int max_args) {
    // For k = 3 this gives " start_update#3". The stub is registered as a global primitive under
    // that name and handed over under `name`.
    std::string stub = " start_update#" + std::to_string(k);
    Value proc = make_host(stub, name, fn, min_args, max_args);
    set_global_primitive(intern_symbol(stub), proc);
    provide_tool_procedure(name, proc);
    return proc;
}

} // namespace rf
