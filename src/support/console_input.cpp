/*
 * Reads console lines for getLine, from standard input unless set_console_reader has put another
 * LineReader in its place. Line endings are LF, and on interactive input also CR.
 */
#include "support/console_input.h"

#include "support/objects.h"

#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace rf {
namespace {

LineReader* override_reader = nullptr;

} // namespace

Value LineReader::read_line() {
    int ch = std::fgetc(in_);
    // pair_ holds the other half of a CR LF or LF CR pair whose first half ended the previous
    // line. An interactive reader skips it if it comes first, so "a\r\nb" gives "a" and then "b",
    // with no empty line in between.
    if (interactive_ && ch == pair_ && ch != EOF) ch = std::fgetc(in_);
    pair_ = EOF;
    // Eof is returned only when no character is left. A last line without a line feed is still
    // returned as a line.
    if (ch == EOF) return Eof;
    std::string line;
    for (; ch != EOF; ch = std::fgetc(in_)) {
        if (ch == '\n') {
            pair_ = '\r';
            break;
        }
        // Non-interactive input keeps a CR as part of the line.
        if (ch == '\r' && interactive_) {
            pair_ = '\n';
            break;
        }
        line.push_back(static_cast<char>(ch));
    }
    return make_string(std::string_view(line));
}

bool stdin_is_interactive() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(fileno(stdin)) != 0;
#endif
}

LineReader& console_reader() {
    if (override_reader != nullptr) return *override_reader;
    // Initialised once, on the first call made without an override.
    static LineReader standard_input = [] {
#ifdef _WIN32
        // Bytes as they come: the text mode would turn a redirected CR LF into LF.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return LineReader(stdin, stdin_is_interactive());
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
