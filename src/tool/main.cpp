// The program's entry: sets up the console and runs the tool once.
#include "core/call.h"
#include "platform/sys.h"
#include "tool/tool.h"

namespace {

void run_tool(void*) {
    rf::run_program();
}

} // namespace

int main() {
    rf::sys::set_up_console();
    rf::run_with_large_stack(run_tool, nullptr);
    rf::sys::restore_console();
    return 0;
}
