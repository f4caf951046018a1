// The operating-system seam on Windows.
#include "platform/sys.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

namespace rf::sys {
namespace {

// File names are 16-bit units. A listing joins each well-formed surrogate pair into one
// character and keeps a lone surrogate as the character of its own value; `wide_name`
// undoes that exactly, so a name with a lone surrogate opens the entry it came from.
std::u32string decode_name(const wchar_t* w) {
    std::u32string out;
    for (size_t i = 0; w[i]; ++i) {
        char32_t c = static_cast<char16_t>(w[i]);
        char32_t next = static_cast<char16_t>(w[i + 1]);
        if (c >= 0xD800 && c < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

std::wstring wide_name(std::u32string_view name) {
    std::wstring out;
    for (char32_t c : name) {
        if (c < 0x10000) {
            out.push_back(static_cast<wchar_t>(c));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(L'\xFFFD'); // no file name can hold it
        }
    }
    return out;
}

bool is_dot_entry(const std::u32string& n) {
    return n == U"." || n == U"..";
}

UINT saved_output_cp = 0;
UINT saved_input_cp = 0;

BOOL WINAPI on_console_event(DWORD) {
    restore_console();
    return FALSE; // the default handling ends the program
}

struct ThreadStart {
    void (*fn)(void*);
    void* arg;
};

unsigned __stdcall thread_main(void* p) {
    auto* start = static_cast<ThreadStart*>(p);
    start->fn(start->arg);
    return 0;
}

} // namespace

std::FILE* open_file(std::u32string_view name, OpenMode mode, OpenRefusal& why) {
    errno = 0;
    std::FILE* f = _wfopen(wide_name(name).c_str(), mode == OpenMode::Write ? L"wb" : L"rb");
    if (f != nullptr) return f;
    int e = errno;
    // A missing file and a missing directory on the path both come back as ENOENT.
    why.no_such_file = e == ENOENT || e == ENOTDIR;
    why.code = e;
    why.message = std::strerror(e);
    return nullptr;
}

std::optional<std::vector<std::u32string>> list_directory(const std::string& dir) {
    std::vector<std::u32string> names;
    std::wstring pattern(dir.begin(), dir.end());
    pattern += L"\\*";
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
        return std::nullopt;
    }
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
        std::u32string name = decode_name(data.cFileName);
        if (!is_dot_entry(name)) names.push_back(std::move(name));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

// Texts are written and read one byte per character; the console shows and reads those
// bytes in the ANSI code page, the one of the platform's own byte texts (reader names).
// The console is shared with the shell that started the tool, so its code pages are put
// back when the tool ends, Ctrl+C and closing the window included.
void set_up_console() {
    // Every text goes out byte for byte: the text mode would write each line feed as
    // carriage return and line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    saved_output_cp = GetConsoleOutputCP(); // 0 when there is no console
    saved_input_cp = GetConsoleCP();
    if (saved_output_cp == 0 && saved_input_cp == 0) return;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    UINT ansi = GetACP();
    if (saved_output_cp != 0) SetConsoleOutputCP(ansi);
    if (saved_input_cp != 0) SetConsoleCP(ansi);
}

void restore_console() {
    if (saved_output_cp != 0) SetConsoleOutputCP(saved_output_cp);
    if (saved_input_cp != 0) SetConsoleCP(saved_input_cp);
}

void set_stdin_binary() {
    // The text mode would turn a redirected CR LF into LF.
    _setmode(_fileno(stdin), _O_BINARY);
}

bool stdin_is_terminal() {
    return _isatty(_fileno(stdin)) != 0;
}

std::tm local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

bool run_on_new_thread(void (*fn)(void*), void* arg, std::size_t stack_bytes) {
    ThreadStart start{fn, arg};
    // Only reserved: the stack's pages are committed as it grows.
    uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_main, &start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (h == 0) return false;
    auto thread = reinterpret_cast<HANDLE>(h);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

} // namespace rf::sys
