// The program run as a whole: start-up, the tool once, and a last report for a failure
// that no guard caught.
#include "support/call.h"
#include "support/console_input.h"
#include "support/guard.h"
#include "support/written_form.h"
#include "tool/tool.h"

#include <cstdio>
#include <exception>

namespace rf {
namespace {

const char* const kClosingPrompt = "\nPress Enter To Exit";

// A failure outside the update's guard (start-up, banner, closing prompt) is shown as the
// guard shows one, and the operator still gets the closing prompt, so a console window
// opened for the tool does not close before the notice can be read. Nothing here goes
// through the global names: a package may have re-bound them.
void report_outside_guard(const Value* raised) {
    bool shown = false;
    if (raised != nullptr) {
        try {
            write_stdout(guard_notice(*raised));
            shown = true;
        } catch (...) {}
    }
    if (!shown) std::fputs("Notice:\n\tThe program failed outside the update\n", stdout);
    std::fputs(kClosingPrompt, stdout);
    std::fflush(stdout);
    try {
        console_reader().read_line();
    } catch (...) {}
}

} // namespace

void run_program() {
    try {
        init_system();
        start_update();
    } catch (const UncaughtSignal& s) {
        report_outside_guard(&s.value);
    } catch (const RaiseSignal& s) {
        report_outside_guard(&s.value);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nreaderflash: %s\n", e.what());
        report_outside_guard(nullptr);
    } catch (...) {
        report_outside_guard(nullptr);
    }
}

} // namespace rf
