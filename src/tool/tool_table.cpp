// The tool's procedures: one ordered table that says, for each, its name, the procedure and
// its arguments, the native stub number where it has one and what must be done once it is
// made. Start-up makes them all from here; the program's entry binds them in this order.
#include "card/card_procedures.h"
#include "commands/reader_commands.h"
#include "commands/tea.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "library/bytelists.h"
#include "library/byteorder.h"
#include "library/console_input.h"
#include "library/files.h"
#include "library/guard.h"
#include "library/text.h"
#include "serial/serial_procedures.h"
#include "tool/meta_file.h"
#include "tool/tool.h"
#include "tool/tool_procedures.h"

#include <string>
#include <string_view>

namespace rf {
namespace {

// In the order the tool binds them. A row's stub, when it has one, is also registered by
// its stub name, so serialised references to the stub reach it.
constexpr ProcReg kToolProcedures[] = {
    {"c-throw-exception", prim_c_throw_exception, 2, 2},
    {"show-error-msg", prim_show_error_msg, 1, 1},
    {"run-with-safe", prim_run_with_safe, 1, 1},
    {"accumulate", prim_accumulate, 1, 1},
    {"slice", prim_slice, 3, 3, kNoStub, set_slice_procedure},
    {"string-slice", prim_string_slice, 3, 3},
    {"apdu-result", prim_apdu_result, 1, 1},
    {"apdu-status", prim_apdu_status, 1, 1},
    {"build-dword-fromlst", prim_build_dword_fromlst, 1, kAnyArgs},
    {"build-dword-inlst", prim_build_dword_inlst, 1, kAnyArgs},
    {"build-word-fromlst", prim_build_word_fromlst, 1, kAnyArgs},
    {"build-word-inlst", prim_build_word_inlst, 1, kAnyArgs},
    {"list-grouping", prim_list_grouping, 2, 2},
    {"make-counter", prim_make_counter, 0, 2, kNoStub, set_counter_host},
    {"make-xor-fromlist", prim_make_xor_fromlist, 1, 1},
    {"lst-xor", prim_lst_xor, 2, 2},
    {"genRand", prim_genRand, 1, 1},
    {"toUpperChar", prim_toUpperChar, 1, 1},
    {"toLowerChar", prim_toLowerChar, 1, 1},
    {"toUpperString", prim_toUpperString, 1, 1},
    {"toLowerString", prim_toLowerString, 1, 1},
    {"write-file", prim_write_file, 2, 2},
    {"read-file", prim_read_file, 1, 1},
    {"make-u8list", prim_make_u8list, 1, 2},
    {"object->file", prim_object_to_file, 2, 2},
    {"file->object", prim_file_to_object, 1, 1},
    {"read-ini-file", prim_read_ini_file, 1, 2},
    {"string-head", prim_string_head, 2, 2},
    {"string-tail", prim_string_tail, 2, 2},
    {"substring=?", prim_substring_eq, 6, 6},
    {"getLine", prim_getLine, 0, 0},
    {"filter", prim_filter, 2, 2},
    {"split", prim_split, 1, 1, kNoStub, set_split_host},
    {"getCurrentDate", prim_getCurrentDate, 0, 0, 0},
    {"printf", prim_printf, 1, 1, 1},
    {"se", prim_se, 1, 1},
    {"getInput", prim_getInput, 0, 0, 2},
    {"getVersion", prim_getVersion, 0, 0, 3},
    {"tarvo-SCardEstablishContext", prim_tarvo_SCardEstablishContext, 0, 0, 4},
    {"tarvo-SCardReleaseContext", prim_tarvo_SCardReleaseContext, 0, 0, 5},
    {"tarvo-SCardListReaders-internal", prim_tarvo_SCardListReaders_internal, 0, 0, 6},
    {"tarvo-SCardListReaders", prim_tarvo_SCardListReaders, 0, 0},
    {"tarvo-SCardConnect-internal", prim_tarvo_SCardConnect_internal, 3, 3, 7},
    {"set-transmit-protocol", prim_set_transmit_protocol, 1, 1, kNoStub, add_transmit_entry},
    {"tarvo-SCardConnect", prim_tarvo_SCardConnect, 1, kAnyArgs},
    {"tarvo-SCardReconnect-internal", prim_tarvo_SCardReconnect_internal, 3, 3, 8},
    {"tarvo-SCardReconnect", prim_tarvo_SCardReconnect, 0, kAnyArgs},
    {"tarvo-SCardDisconnect-internal", prim_tarvo_SCardDisconnect_internal, 1, 1, 9},
    {"tarvo-SCardDisconnect", prim_tarvo_SCardDisconnect, 0, kAnyArgs},
    {"tarvo-SCardTransmit-internal", prim_tarvo_SCardTransmit_internal, 2, 2, 10},
    {"tarvo-SCardTransmit", prim_tarvo_SCardTransmit, 1, kAnyArgs},
    {"tarvo-SCardControl-internal", prim_tarvo_SCardControl_internal, 2, 2, 11},
    {"tarvo-SCardControl", prim_tarvo_SCardControl, 1, kAnyArgs},
    {"TEAEncrypt", prim_TEAEncrypt, 2, 2, 12},
    {"TEAEncryptAll", prim_TEAEncryptAll, 2, 2},
    {"SCardControl", prim_SCardControl, 2, kAnyArgs},
    {"cmd-getFirmwareVersion", prim_cmd_getFirmwareVersion, 0, 0},
    {"cmd-getFirmwareRunningAreaCode", prim_cmd_getFirmwareRunningAreaCode, 0, 0},
    {"cmd-checkUIDBeforeJumpBOOT-sendFT", prim_cmd_checkUIDBeforeJumpBOOT_sendFT, 1, 1},
    {"cmd-checkUIDBeforeJumpBOOT-sendCheck", prim_cmd_checkUIDBeforeJumpBOOT_sendCheck, 1, 1},
    {"cmd-checkAddr", prim_cmd_checkAddr, 2, 2},
    {"cmd-sendUpdateCode", prim_cmd_sendUpdateCode, 1, 1},
    {"cmd-endUpdate", prim_cmd_endUpdate, 0, 0},
    {"getMetaFileInCurrentDir", prim_getMetaFileInCurrentDir, 0, 0, kNoStub, add_meta_name_test},
    {"SCardConnect-withsafe", prim_SCardConnect_withsafe, 1, 1},
    {"tarvo-changeRegedit", prim_tarvo_changeRegedit, 0, 0, 13},
};

// A tool procedure is not a primitive: serialised references cannot name it, except a
// stub, which they name by its stub name.
Value make_tool_procedure(const ProcReg& row) {
    // A row without a stub becomes a host procedure known only by its table name. Nothing is
    // registered globally for it, so its only global binding is the one bind_tool_procedures gives
    // it.
    if (row.stub == kNoStub) return make_host(row.name, row.fn, row.min_args, row.max_args);
    // The stub name is a fixed prefix, leading space included, followed by the row's stub number.
    // For example, the tarvo-SCardEstablishContext row, stub 4, gives " start_update#4". The stub
    // numbers 0 to 13 each appear once in the table, so each stub name names one procedure.
    std::string stub = " start_update#" + std::to_string(row.stub);
    Value proc = make_host(stub, row.name, row.fn, row.min_args, row.max_args);
    // The procedure is registered as a global primitive under the interned stub symbol. A
    // serialised reference to that name then finds the same procedure object that is returned here
    // and later provided under the row name.
    set_global_primitive(intern_symbol(stub), proc);
    return proc;
}

} // namespace

// Builds each row's procedure once, in table order. register_module_body runs first. Then each row
// is made, its after_make hook (when set) receives the new procedure, and only then is the
// procedure provided. So the slice, make-counter, split, set-transmit-protocol and
// getMetaFileInCurrentDir hooks see their procedure before it can be looked up by name.
void make_tool_procedures() {
    register_module_body();
    for (const ProcReg& row : kToolProcedures) {
        Value proc = make_tool_procedure(row);
        if (row.after_make != nullptr) row.after_make(proc);
        // provided_tool_procedure reads the procedure back by this same row name, as
        // bind_tool_procedures and the card tests do.
        provide_tool_procedure(row.name, proc);
    }
}

// Defines one global per row, in table order, from the procedure provided under the row's name.
// The procedures it binds are therefore the ones make_tool_procedures provided, when that has run
// first.
void bind_tool_procedures() {
    for (const ProcReg& row : kToolProcedures) {
        Value proc = provided_tool_procedure(row.name);
        // A provided value that is not truthy defines nothing, so any existing global of that name
        // stays as it is.
        if (proc.truthy()) define_global(row.name, proc);
    }
}

} // namespace rf
