/*
 * Reads one line per call from a stream for `getLine`. A newline ends a line, and so does a
 * carriage return when the stream is interactive. `console_reader` gives the reader set by
 * `set_console_reader`, or else standard input in binary mode.
 */
#include "library/console_input.h"

#include "core/objects.h"
#include "platform/sys.h"

#include <string>

namespace rf {
namespace {

LineReader* override_reader = nullptr;

} // namespace

Value LineReader::read_line() {
    int ch = std::fgetc(in_);
    // `pair_` holds the character that would finish the last terminator as a CR-LF pair. For
    // "a\r\nb" on a terminal, the first read stops at '\r' and the next one skips the '\n'.
    if (interactive_ && ch == pair_ && ch != EOF) ch = std::fgetc(in_);
    pair_ = EOF;
    // Eof only when nothing is left to read. A blank line gives an empty string.
    if (ch == EOF) return Eof;
    std::string line;
    for (; ch != EOF; ch = std::fgetc(in_)) {
        if (ch == '\n') {
            pair_ = '\r';
            break;
        }
        if (ch == '\r' && interactive_) {
            pair_ = '\n';
            break;
        }
        line.push_back(static_cast<char>(ch));
    }
    return make_string(std::string_view(line));
}

LineReader& console_reader() {
    if (override_reader != nullptr) return *override_reader;
    static LineReader standard_input = [] {
        sys::set_stdin_binary(); // bytes as they come
        return LineReader(stdin, sys::stdin_is_terminal());
    }();
    return standard_input;
}

void set_console_reader(LineReader* reader) {
    override_reader = reader;
}

Value prim_getLine(Call&) {
    return console_reader().read_line();
}

} // namespace rf
