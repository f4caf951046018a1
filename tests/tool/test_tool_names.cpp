/*
 * Checks how the tool's procedures reach the global environment. bind_tool_procedures must set
 * each name in kBoundNames to the procedure that provided_tool_procedure gives for it. The
 * primitive table, read by global_primitive, holds only the module body under " start_update" and
 * the native stubs under " start_update#k", where k is a stub's index in kStubs. Applying the
 * module body performs the same binding, shown here for printf.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "helpers/failure_checks.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"
#include "tool/tool.h"
#include "tool/tool_procedures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rf::test {
namespace {

// Every name the tool binds at start.
const std::vector<std::string> kBoundNames = {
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

// The native stubs of the tool's module, by their number.
const std::vector<std::string> kStubs = {
    "getCurrentDate",
    "printf",
    "getInput",
    "getVersion",
    "tarvo-SCardEstablishContext",
    "tarvo-SCardReleaseContext",
    "tarvo-SCardListReaders-internal",
    "tarvo-SCardConnect-internal",
    "tarvo-SCardReconnect-internal",
    "tarvo-SCardDisconnect-internal",
    "tarvo-SCardTransmit-internal",
    "tarvo-SCardControl-internal",
    "TEAEncrypt",
    "tarvo-changeRegedit",
};

// Each name is reset to False first, so the equality afterwards shows that this
// bind_tool_procedures call set it, not an earlier test.
TEST(ToolNames, StartUpBindsEveryNameToTheProcedureHandedOverForIt) {
    for (const std::string& name : kBoundNames) {
        SCOPED_TRACE(name);
        Value proc = provided_tool_procedure(name);
        ASSERT_TRUE(is_procedure(proc));
        define_global(name, False);
        bind_tool_procedures();
        EXPECT_EQ(global_value(name), proc);
    }
}

// Every bound name is a global variable, not a primitive, so looking it up as a primitive yields
// False.
TEST(ToolNames, OnlyTheModuleBodyAndTheStubsAreRegistered) {
    // The tool's names themselves resolve to nothing in a serialised reference.
    for (const std::string& name : kBoundNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(global_primitive(intern_symbol(name)), False);
    }
    // Index order in kStubs fixes the registered name: index 2, for instance, must be "
    // start_update#2" holding getInput's procedure. The leading space is part of the name.
    for (size_t k = 0; k < kStubs.size(); ++k) {
        std::string stub = " start_update#" + std::to_string(k);
        SCOPED_TRACE(stub);
        Value proc = global_primitive(intern_symbol(stub));
        EXPECT_EQ(proc, provided_tool_procedure(kStubs[k]));
        // Written back under the stub's name, so it reads back as the same procedure.
        EXPECT_EQ(procedure_host_name(proc), intern_symbol(stub));
    }
    // kStubs has 14 entries numbered 0 to 13, so number 14 must be absent; adding a stub moves
    // this bound.
    EXPECT_EQ(global_primitive(intern_symbol(" start_update#14")), False);
    Value body = global_primitive(intern_symbol(" start_update"));
    ASSERT_TRUE(is_procedure(body));
    EXPECT_EQ(procedure_host_name(body), intern_symbol(" start_update"));
}

// printf is cleared first so that only the body's own binding can restore it.
TEST(ToolNames, TheModuleBodyBindsTheToolsProcedures) {
    Value body = global_primitive(intern_symbol(" start_update"));
    Value printf_proc = provided_tool_procedure("printf");
    define_global("printf", False);
    // The body takes no arguments.
    apply(body, {});
    EXPECT_EQ(global_value("printf"), printf_proc);
}

} // namespace
} // namespace rf::test
