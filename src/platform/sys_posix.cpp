// The operating-system seam on POSIX systems.
#include "platform/sys.h"

#include "platform/utf8.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

namespace rf::sys {
namespace {

// File names are bytes. A name is shown as the characters of its UTF-8 sequences; a byte
// that does not belong to a well-formed sequence (always 0x80 or above, as every ASCII
// byte is well-formed) becomes the character 0xDC00 + byte, a low surrogate from 0xDC80
// to 0xDCFF. No well-formed UTF-8 decodes to a surrogate, so no valid name can hold one
// of these characters: the mapping is one to one and `encode_name` undoes it exactly.
constexpr char32_t kByteEscape = 0xDC00;

bool is_escaped_byte(char32_t c) {
    return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF;
}

// The length of the well-formed UTF-8 sequence at `p` (at most `left` bytes) and its code
// point; 0 when the bytes there form none (overlong, surrogate, beyond 0x10FFFF, cut short).
size_t utf8_sequence(const unsigned char* p, size_t left, char32_t& cp) {
    unsigned c = p[0];
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : 4;
    if (c >= 0x80 && c < 0xC2) return 0;
    if (c >= 0xF5 || n > left) return 0;
    static constexpr char32_t kLead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    cp = c & kLead[n];
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::u32string decode_name(std::string_view bytes) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        size_t n = utf8_sequence(p + i, bytes.size() - i, cp);
        if (n == 0) {
            out.push_back(kByteEscape + p[i]);
            ++i;
        } else {
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

std::string encode_name(std::u32string_view name) {
    std::string out;
    for (char32_t c : name) {
        if (is_escaped_byte(c))
            out.push_back(static_cast<char>(c - kByteEscape));
        else
            append_utf8(out, c);
    }
    return out;
}

bool is_dot_entry(const std::u32string& n) {
    return n == U"." || n == U"..";
}

struct ThreadStart {
    void (*fn)(void*);
    void* arg;
};

void* thread_main(void* p) {
    auto* start = static_cast<ThreadStart*>(p);
    start->fn(start->arg);
    return nullptr;
}

} // namespace

std::FILE* open_file(std::u32string_view name, OpenMode mode, OpenRefusal& why) {
    errno = 0;
    std::FILE* f = std::fopen(encode_name(name).c_str(), mode == OpenMode::Write ? "wb" : "rb");
    if (f != nullptr) return f;
    int e = errno;
    // A path through a regular file names a directory that does not exist.
    why.no_such_file = e == ENOENT || e == ENOTDIR;
    why.code = e;
    why.message = std::strerror(e);
    return nullptr;
}

std::optional<std::vector<std::u32string>> list_directory(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::vector<std::u32string> names;
    while (dirent* e = readdir(d)) {
        std::u32string name = decode_name(e->d_name);
        if (!is_dot_entry(name)) names.push_back(std::move(name));
    }
    closedir(d);
    return names;
}

void set_up_console() {
    // A closed output pipe must not kill the tool in the middle of an update.
    std::signal(SIGPIPE, SIG_IGN);
}

void restore_console() {}

void set_stdin_binary() {}

bool stdin_is_terminal() {
    return isatty(fileno(stdin)) != 0;
}

std::tm local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

bool run_on_new_thread(void (*fn)(void*), void* arg, std::size_t stack_bytes) {
    ThreadStart start{fn, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    bool made = pthread_create(&thread, &attr, thread_main, &start) == 0;
    pthread_attr_destroy(&attr);
    if (made) pthread_join(thread, nullptr);
    return made;
}

} // namespace rf::sys
