// The console procedures: printf, getVersion, getInput and getCurrentDate.
#include "core/call.h"
#include "core/charged.h"
#include "core/failures.h"
#include "platform/sys.h"
#include "tool/tool.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace rf {

// printf: writes the text unchanged, one byte per character, and flushes.
Value prim_printf(Call& c) {
    Value text = c.arg(1);
    if (!is_string(text)) raise_conversion_error(c, 1, "char-string");
    ChargedString bytes;
    bytes.reserve(string_length(text));
    for (size_t i = 0; i < string_length(text); ++i) {
        char32_t ch = string_chars(text)[i];
        if (ch == 0 || ch > 255) raise_conversion_error(c, 1, "char-string");
        bytes.push_back(static_cast<char>(ch));
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    return Void;
}

Value prim_getVersion(Call&) {
    return make_string(std::string_view("V1.1"));
}

// getInput: the next blank-delimited word of standard input.
Value prim_getInput(Call&) {
    return read_word(stdin);
}

// getCurrentDate: the local date as eight digits.
Value prim_getCurrentDate(Call&) {
    return make_string(std::string_view(format_date(sys::local_time_now())));
}

Value read_word(std::FILE* in) {
    char word[1024] = {};
    // At most 1023 bytes; the rest of a longer word stays unread for the next call.
    if (std::fscanf(in, "%1023s", word) != 1) word[0] = '\0';
    return make_string(std::string_view(word));
}

std::string format_date(const std::tm& date) {
    char buffer[128] = {};
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", date.tm_year + 1900, date.tm_mon + 1,
                  date.tm_mday);
    return buffer;
}

} // namespace rf
