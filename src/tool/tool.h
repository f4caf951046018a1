// The update tool: start-up, the program's entry procedure and the update flow.
#pragma once

#include "core/call.h"
#include "tool/run_state.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace rf {

// Sets up every subsystem: failure types, built-in procedures, the tool's procedures.
void init_system();
// Binds the tool's procedures to their names, in the tool's fixed order.
void bind_tool_procedures();
// The program: binding, banner, guarded update, closing prompt. Its value is the line
// read at the closing prompt (or the end-of-file object).
Value start_update();
// The whole program: start-up and start_update; a failure outside the update's guard is
// reported and followed by the closing prompt, and nothing escapes.
void run_program();

// Makes the tool's procedures from its table and hands them over for binding.
void make_tool_procedures();
// Registers the module body, " start_update", which binds the tool's procedures.
void register_module_body();

// The update, one linear pass (run under the guard by start_update).
Value update_flow();

// Steps of the update flow; each reads and sets the run's state (tool/run_state.h).
void connect_reader();
Value select_reader();
void jump_to_boot();
void run_update();

// The boot-reader search: sets the run's selected reader to the reader found under the
// package's boot name, or raises "BootReader Not Found" after 11 attempts.
void find_boot_reader();
// How well a reader name matches the boot name: the common leading characters (case of
// a to z ignored) over the reader name's length, an exact fraction.
Value boot_name_score(Value reader_name, Value boot_name);

// Waits a number of seconds; every wait of the update goes through here. Tests put a
// function in place that records the waits instead of sleeping (nullptr restores the
// real sleep); returns the function that was in place.
WaitFunction set_wait_function(WaitFunction fn);
void wait_seconds(double seconds);

// The console procedures.
Value prim_printf(Call& c);         // the text unchanged, one byte per character
Value prim_getVersion(Call& c);     // "V1.1"
Value prim_getInput(Call& c);       // the next blank-delimited word of standard input
Value prim_getCurrentDate(Call& c); // the local date as eight digits

// One blank-delimited word of `in` (at most 1023 bytes), the empty text at end of input.
Value read_word(std::FILE* in);
// The date as eight digits: year, month, day.
std::string format_date(const std::tm& date);

// Asks the package procedure for the value of a key symbol.
Value package_value(std::string_view key);
// One printf of the given texts joined together.
void print_joined(std::initializer_list<Value> texts);

} // namespace rf
