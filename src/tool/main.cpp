// The program's entry: sets up the console and runs the tool once.
#include "support/call.h"
#include "tool/tool.h"

#include <cstdio>
#include <exception>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void run_tool(void*) {
    try {
        rf::init_system();
        rf::start_update();
    } catch (const rf::UncaughtSignal&) {
        std::fputs("\nreaderflash: a failure was raised outside the guard\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nreaderflash: %s\n", e.what());
    }
}

} // namespace

int main() {
#ifdef _WIN32
    SetConsoleOutputCP(GetACP());
#endif
    rf::run_with_large_stack(run_tool, nullptr);
    return 0;
}
