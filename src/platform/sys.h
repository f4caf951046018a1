// Everything the system asks of the operating system: files opened by name, directory
// listings, the console, the local date and a thread with a large stack. One source per
// platform implements it (sys_posix.cpp, sys_windows.cpp); a build compiles exactly one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rf::sys {

// ---- files ----
// File names are texts of characters. The platform's own names (bytes on POSIX, 16-bit
// units on Windows) are turned into characters by `list_directory` and back by
// `open_file` so that every name a listing gives opens the entry it came from.

enum class OpenMode {
    Read,  // an existing file; nothing is created or changed
    Write, // created when missing, emptied when present
};

// Why a file could not be opened.
struct OpenRefusal {
    bool no_such_file = false; // the file, or a directory on its path, does not exist
    int code = 0;              // the platform's error code
    std::string message;       // the platform's text for `code`
};

// Opens `name` for binary reading or writing; nullptr with `why` filled when refused.
std::FILE* open_file(std::u32string_view name, OpenMode mode, OpenRefusal& why);

// The entry names of `dir` (files and sub-directories) in the order the platform gives
// them, without "." and ".."; on Windows also without entries marked hidden. Nothing when
// the directory cannot be listed.
std::optional<std::vector<std::u32string>> list_directory(const std::string& dir);

// ---- console ----

// Sets the process up for console work, once at start: on Windows standard output takes
// its bytes unchanged (no line-end translation) and the console's code pages become the
// ANSI one (restored on every way out); on POSIX a closed output pipe no longer ends the
// process.
void set_up_console();
// Puts back what `set_up_console` changed.
void restore_console();
// Standard input hands over its bytes unchanged (no line-end translation).
void set_stdin_binary();
// Whether standard input is an interactive console rather than a file or pipe.
bool stdin_is_terminal();

// ---- time ----

// The current calendar time in the local time zone.
std::tm local_time_now();

// ---- threads ----

// Runs `fn(arg)` on a new thread whose stack holds `stack_bytes`, and waits for it to
// end. False, with `fn` not run, when no such thread can be made.
bool run_on_new_thread(void (*fn)(void*), void* arg, std::size_t stack_bytes);

} // namespace rf::sys
