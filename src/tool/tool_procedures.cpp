/*
 * Keeps handed-over procedures in a map built on first use. The transparent comparator lets
 * string_view lookups skip a copy, and a name never handed over gives false.
 */
#include "tool/tool_procedures.h"

#include <map>
#include <string>

namespace rf {
namespace {

std::map<std::string, Value, std::less<>>& provided() {
    static std::map<std::string, Value, std::less<>> m;
    return m;
}

} // namespace

void provide_tool_procedure(std::string_view name, Value proc) {
    provided()[std::string(name)] = proc;
}

Value provided_tool_procedure(std::string_view name) {
    auto it = provided().find(name);
    return it == provided().end() ? False : it->second;
}

} // namespace rf
