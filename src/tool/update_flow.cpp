/*
 * Runs the reader update from start to end against the shared run state. It resets that state,
 * takes the meta file found in the current directory and loads the package object from it. It then
 * establishes the card context, selects a reader and prints a report of the reader's firmware and
 * the package's Version and MetaInfo. When the firmware running area code is not 0, the reader is
 * sent to the boot loader and connected again. The update then runs and its end is printed; all
 * text goes out through printf, one call per joined line.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/symbols.h"
#include "tool/run_state.h"
#include "tool/tool.h"

namespace rf {
namespace {

const char* const kStars = "**************************************************\n";

Value text(const char* s) {
    return make_string(std::string_view(s));
}

void print_reader_report() {
    print_joined({text(kStars)});
    print_joined({text("ReaderName:\t"), run_state().selected_reader, text("\n")});
    connect_reader();
    Value version = call_global("cmd-getFirmwareVersion", {});
    print_joined({text("CurrentVersion:\t"), version, text("\n")});
    print_joined({text("UpdateVersion:\t"), package_value("Version"), text("\n")});
    print_joined({text("MetaInfo:\t"), package_value("MetaInfo"), text("\n")});
    print_joined({text(kStars), text("\n")});
}

} // namespace

// Looks a key up by applying the package object to the key's interned symbol; the package is
// whatever file->object read from the meta file.
Value package_value(std::string_view key) {
    return apply(run_state().package, {intern_symbol(key)});
}

void print_joined(std::initializer_list<Value> texts) {
    call_global("printf", {call_global("string-append",
                                       std::span<const Value>(texts.begin(), texts.size()))});
}

// The connect step: a shared connect with the defaults; when that raises anything, the
// failure is dropped and one direct connect is made through SCardConnect-withsafe.
void connect_reader() {
    Value name = run_state().selected_reader;
    Value dropped;
    if (catch_raised([&] { call_global("tarvo-SCardConnect", {name}); }, dropped)) return;
    call_global("SCardConnect-withsafe", {name});
}

Value update_flow() {
    RunState& state = run_state();
    state = RunState{};
    state.selected_reader = make_string(std::string_view(""));
    state.meta_file_name = call_global("getMetaFileInCurrentDir", {});
    state.package = call_global("file->object", {state.meta_file_name});
    print_joined({text(kStars)});
    print_joined({text("MetaFile:\t"), state.meta_file_name, text("\n")});
    call_global("tarvo-changeRegedit", {});
    call_global("tarvo-SCardEstablishContext", {});
    // From here on, a call of getInput by its global name reaches the procedure currently bound to
    // getLine.
    define_global("getInput", global_ref("getLine"));
    state.selected_reader = select_reader();
    print_reader_report();
    Value area = call_global("cmd-getFirmwareRunningAreaCode", {});
    if (area == Value::fixnum(0)) {
        print_joined({text("Reader In Boot\n")});
    } else {
        print_joined({text("Reader In App and Jump To Boot\n\n")});
        jump_to_boot();
        connect_reader();
        call_global("cmd-getFirmwareRunningAreaCode", {});
        print_joined({text("Reader In Boot\n")});
    }
    run_update();
    print_joined({text("\nUpdate End\n")});
    return Void;
}

} // namespace rf
