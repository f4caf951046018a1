#include "support/call.h"
#include "support/failures.h"
#include "support/tool_procedures.h"
#include "tool/tool.h"

#include <cstdio>
#include <string>

namespace rf {
namespace {

// printf: writes the text unchanged, one byte per character, and flushes.
Value prim_printf(Call& c) {
    Value text = c[0];
    if (!is_string(text)) raise_conversion_error(c, 1, "char-string");
    std::string bytes;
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

} // namespace

void register_module_body();
void register_meta_file_procedures();

void register_tool_procedures() {
    register_module_body();
    register_meta_file_procedures();
    make_tool_stub(1, "printf", prim_printf, 1, 1);
    make_tool_stub(3, "getVersion", prim_getVersion, 0, 0);
}

} // namespace rf
