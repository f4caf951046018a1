// The program run as a whole: start-up, the tool once, and a last report for a failure
// that no guard caught.
#include "core/call.h"
#include "core/failures.h"
#include "core/written_form.h"
#include "library/console_input.h"
#include "library/guard.h"
#include "tool/tool.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <new>

namespace rf {
namespace {

const char* const kClosingPrompt = "\nPress Enter To Exit";

// A failure outside the update's guard (start-up, banner, closing prompt) is shown as the
// guard shows one, and the operator still gets the closing prompt, so a console window
// opened for the tool does not close before the notice can be read. Nothing here goes
// through the global names: a package may have re-bound them.
void close_after(const std::function<void()>& show_notice) {
    try {
        show_notice();
    } catch (...) {
        std::fputs("Notice:\n\tUnknown failure\n", stdout);
    }
    std::fputs(kClosingPrompt, stdout);
    std::fflush(stdout);
    try {
        console_reader().read_line();
    } catch (...) {}
}

void report_raised(Value raised) {
    close_after([raised] { write_stdout(guard_notice(raised)); });
}

void report_text(const char* text) {
    close_after([text] { std::fprintf(stdout, "Notice:\n\t%s\n", text); });
}

} // namespace

void run_program() {
    try {
        init_system();
        start_update();
    } catch (const UncaughtSignal& s) {
        report_raised(s.value);
    } catch (const RaiseSignal& s) {
        report_raised(s.value);
    } catch (const std::bad_alloc&) {
        report_raised(heap_overflow_object());
    } catch (const std::exception& e) {
        report_text(e.what());
    } catch (...) {
        report_text("Unknown failure");
    }
}

} // namespace rf
