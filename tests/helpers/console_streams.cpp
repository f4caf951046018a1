/*
 * Writes a text to a temporary file rewound to its start; ConsoleInput installs a LineReader over
 * it as the console reader for its lifetime.
 */
#include "helpers/console_streams.h"

namespace rf::test {

std::FILE* stream_of(const std::string& content) {
    std::FILE* f = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), f);
    std::rewind(f);
    return f;
}

// stream_ is declared before reader_, so it is opened before the reader is built on it.
ConsoleInput::ConsoleInput(const std::string& content)
    : stream_(stream_of(content)), reader_(stream_, false) {
    set_console_reader(&reader_);
}

// The console reader is removed before the stream closes, so nothing reads a closed file.
ConsoleInput::~ConsoleInput() {
    set_console_reader(nullptr);
    std::fclose(stream_);
}

} // namespace rf::test
