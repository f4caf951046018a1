// The waits of the update: the package's wait after the jump to the boot loader and the
// one-second pauses of the boot-reader search.
#include "tool/run_state.h"
#include "tool/tool.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace rf {
namespace {

// Longest single wait (about 31 years): keeps the conversion to the clock's ticks in range.
constexpr double kLongestWait = 1e9;

void real_sleep(double seconds) {
    if (!(seconds > 0)) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::fmin(seconds, kLongestWait)));
}

WaitFunction wait_in_place() {
    return tool_state.wait != nullptr ? tool_state.wait : real_sleep;
}

} // namespace

WaitFunction set_wait_function(WaitFunction fn) {
    WaitFunction previous = wait_in_place();
    tool_state.wait = fn;
    return previous;
}

void wait_seconds(double seconds) {
    wait_in_place()(seconds);
}

} // namespace rf
