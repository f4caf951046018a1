#include "support/call.h"
#include "support/list.h"
#include "support/procedure.h"
#include "support/symbols.h"
#include "support/tool_procedures.h"
#include "tool/tool.h"

#include <array>
#include <string_view>

namespace rf {
namespace {

// The tool's procedures, in the order the tool binds them.
constexpr std::array<std::string_view, 66> kToolNames = {
    "c-throw-exception",
    "show-error-msg",
    "run-with-safe",
    "accumulate",
    "slice",
    "string-slice",
    "apdu-result",
    "apdu-status",
    "build-dword-fromlst",
    "build-dword-inlst",
    "build-word-fromlst",
    "build-word-inlst",
    "list-grouping",
    "make-counter",
    "make-xor-fromlist",
    "lst-xor",
    "genRand",
    "toUpperChar",
    "toLowerChar",
    "toUpperString",
    "toLowerString",
    "write-file",
    "read-file",
    "make-u8list",
    "object->file",
    "file->object",
    "read-ini-file",
    "string-head",
    "string-tail",
    "substring=?",
    "getLine",
    "filter",
    "split",
    "getCurrentDate",
    "printf",
    "se",
    "getInput",
    "getVersion",
    "tarvo-SCardEstablishContext",
    "tarvo-SCardReleaseContext",
    "tarvo-SCardListReaders-internal",
    "tarvo-SCardListReaders",
    "tarvo-SCardConnect-internal",
    "set-transmit-protocol",
    "tarvo-SCardConnect",
    "tarvo-SCardReconnect-internal",
    "tarvo-SCardReconnect",
    "tarvo-SCardDisconnect-internal",
    "tarvo-SCardDisconnect",
    "tarvo-SCardTransmit-internal",
    "tarvo-SCardTransmit",
    "tarvo-SCardControl-internal",
    "tarvo-SCardControl",
    "TEAEncrypt",
    "TEAEncryptAll",
    "SCardControl",
    "cmd-getFirmwareVersion",
    "cmd-getFirmwareRunningAreaCode",
    "cmd-checkUIDBeforeJumpBOOT-sendFT",
    "cmd-checkUIDBeforeJumpBOOT-sendCheck",
    "cmd-checkAddr",
    "cmd-sendUpdateCode",
    "cmd-endUpdate",
    "getMetaFileInCurrentDir",
    "SCardConnect-withsafe",
    "tarvo-changeRegedit",
};

Value update_flow_entry(Call&) {
    return update_flow();
}

// The module body binds the tool's procedures (it is what " start_update" names).
Value module_body(Call&) {
    bind_tool_procedures();
    return Void;
}

} // namespace

void bind_tool_procedures() {
    for (std::string_view name : kToolNames) {
        Value proc = provided_tool_procedure(name);
        if (proc.truthy()) define_global(name, proc);
    }
}

Value start_update() {
    bind_tool_procedures();
    print_joined(
        {make_string("Tool Version : "), call_global("getVersion", {}), make_string("\n\n")});
    static Value flow = make_host("updateFlow", update_flow_entry, 0, 0);
    call_global("run-with-safe", {flow});
    call_global("display", {make_string("\nPress Enter To Exit")});
    return call_global("getLine", {});
}

void register_module_body() {
    Value body = make_host(" start_update", module_body, 0, 0);
    set_global_primitive(intern_symbol(" start_update"), body);
}

} // namespace rf
