// The program's entry: sets up the console and runs the tool once.
#include "support/call.h"
#include "tool/tool.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

namespace {

void run_tool(void*) {
    rf::run_program();
}

#ifdef _WIN32
UINT saved_output_cp = 0;
UINT saved_input_cp = 0;

void restore_console() {
    if (saved_output_cp != 0) SetConsoleOutputCP(saved_output_cp);
    if (saved_input_cp != 0) SetConsoleCP(saved_input_cp);
}

BOOL WINAPI on_console_event(DWORD) {
    restore_console();
    return FALSE; // the default handling ends the program
}

// Texts are written and read one byte per character; the console shows and reads those
// bytes in the ANSI code page, the one of the platform's own byte texts (reader names).
// The console is shared with the shell that started the tool, so its code pages are put
// back when the tool ends, Ctrl+C and closing the window included.
void setup_console() {
    saved_output_cp = GetConsoleOutputCP(); // 0 when there is no console
    saved_input_cp = GetConsoleCP();
    if (saved_output_cp == 0 && saved_input_cp == 0) return;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    UINT ansi = GetACP();
    if (saved_output_cp != 0) SetConsoleOutputCP(ansi);
    if (saved_input_cp != 0) SetConsoleCP(ansi);
}
#endif

} // namespace

int main() {
#ifdef _WIN32
    setup_console();
    // Every text goes out byte for byte: the text mode would write each line feed as
    // carriage return and line feed.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // A closed output pipe must not kill the tool in the middle of an update.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    rf::run_with_large_stack(run_tool, nullptr);
#ifdef _WIN32
    restore_console();
#endif
    return 0;
}
