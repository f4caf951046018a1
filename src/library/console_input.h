// Console line input (getLine).
#pragma once

#include "core/call.h"

#include <cstdio>

namespace rf {

// Reads lines from a byte stream. On an interactive console a line feed, a carriage
// return, or either pair of them ends a line; on redirected input only the line feed
// does, and a carriage return stays in the line. Each byte is one character.
class LineReader {
  public:
    LineReader(std::FILE* in, bool interactive) : in_(in), interactive_(interactive) {}
    // The next line without its line end, or the end-of-file object when the input ends
    // before any character of a new line.
    Value read_line();

  private:
    std::FILE* in_;
    bool interactive_;
    int pair_ = EOF; // the character that completes the last line end, skipped when next
};

// The reader getLine uses: standard input, unless `set_console_reader` put another in
// place (nullptr restores standard input).
LineReader& console_reader();
void set_console_reader(LineReader* reader);

Value prim_getLine(Call& c);

} // namespace rf
