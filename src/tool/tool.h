// The update tool: start-up, the program's entry procedure and the update flow.
#pragma once

#include "support/value.h"

#include <string_view>

namespace rf {

// Sets up every subsystem: failure types, built-in procedures, the tool's procedures.
void init_system();
// Binds the tool's procedures to their names, in the tool's fixed order.
void bind_tool_procedures();
// The program: binding, banner, guarded update, closing prompt. Its value is the line
// read at the closing prompt (or the end-of-file object).
Value start_update();

void register_tool_procedures();

// The update, one linear pass (run under the guard by start_update).
Value update_flow();

// Steps of the update flow; each reads and sets the run's state below.
void connect_reader();
Value select_reader();
void jump_to_boot();
void run_update();

// The state of one run.
struct RunState {
    Value meta_file_name = False;
    Value package = False;
    Value selected_reader = False;
};
RunState& run_state();

// Asks the package procedure for the value of a key symbol.
Value package_value(std::string_view key);
// One printf of the given texts joined together.
void print_joined(std::initializer_list<Value> texts);

} // namespace rf
