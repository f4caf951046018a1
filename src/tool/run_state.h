// The update tool's whole state: what the current update has found, and what the tool
// makes once per process and keeps (its start-up flag, the procedures it makes for its own
// use, the closure entry of the meta-file name test, the wait in place).
#pragma once

#include "core/value.h"

namespace rf {

// Waits a number of seconds (the real sleep, or a function tests put in its place).
using WaitFunction = void (*)(double seconds);

// What one update has found; the update flow starts it afresh.
struct RunState {
    Value meta_file_name = False;
    Value package = False;         // the package procedure: key symbol -> value
    Value selected_reader = False; // the reader name the steps connect to
};

struct ToolState {
    RunState run;
    bool initialised = false;      // start-up has run; it runs once per process
    Value update_flow = False;     // "updateFlow", the procedure start_update guards
    Value boot_name_score = False; // "bootNameScore", called for each reader name
    Value sleep = False;           // "sleep", the package's wait after the jump to boot
    Value is_meta_name = False;    // closure entry of the name test; free value: the splitter
    WaitFunction wait = nullptr;   // in place of the real sleep; null: the real sleep
};

// The one tool state of the process.
extern ToolState tool_state;

inline RunState& run_state() {
    return tool_state.run;
}

} // namespace rf
