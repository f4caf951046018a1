// The waits of the update: the package's wait after the jump to the boot loader and the
// one-second pauses of the boot-reader search.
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

WaitFunction current_wait = real_sleep;

} // namespace

WaitFunction set_wait_function(WaitFunction fn) {
    WaitFunction previous = current_wait;
    current_wait = fn != nullptr ? fn : real_sleep;
    return previous;
}

void wait_seconds(double seconds) {
    current_wait(seconds);
}

} // namespace rf
