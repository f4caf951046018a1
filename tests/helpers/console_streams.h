// Console input from a text: a temporary stream holding it, and that stream put in place
// as the console for a while.
#pragma once

#include "library/console_input.h"

#include <cstdio>
#include <string>

namespace rf::test {

// A temporary stream holding `content`, positioned at its start; the caller closes it.
std::FILE* stream_of(const std::string& content);

// The console reads `content` (as redirected input) for the object's lifetime.
class ConsoleInput {
  public:
    explicit ConsoleInput(const std::string& content);
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // The reader in place, to read what the program left.
    LineReader& reader() { return reader_; }

  private:
    std::FILE* stream_;
    LineReader reader_;
};

} // namespace rf::test
