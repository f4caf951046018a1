/*
 * Turns values into texts for test comparisons. compact_text walks the value itself and recurses
 * into pairs. The other helpers go through the runtime's written-form, display-text and
 * number-reading code, and convert code-point text to UTF-8 by way of a runtime string.
 */
#include "helpers/value_texts.h"

#include "core/display_text.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "core/written_form.h"

#include <gtest/gtest.h>

#include <regex>

namespace rf::test {

std::string compact_text(Value v) {
    if (v.is_fixnum() || is_bignum(v) || is_flonum(v)) return number_to_string(v);
    if (v.is_char()) return std::string("#\\") + static_cast<char>(v.char_value());
    if (is_string(v)) {
        std::string out(1, '"');
        out += string_utf8(v);
        out += '"';
        return out;
    }
    if (is_symbol(v)) return string_utf8(symbol_name(v));
    if (v == True) return "#t";
    if (v == False) return "#f";
    if (v == Eof) return "#!eof";
    if (v == Void) return "#!void";
    if (v.is_nil()) return "()";
    if (is_pair(v)) {
        std::string out = "(";
        // Walks the cdr chain: a proper list ends at (), and any other tail is written after " .
        // ", so (1 . 2) and (1 2 . 3) keep their dots.
        for (;;) {
            out += compact_text(car(v));
            v = cdr(v);
            if (v.is_nil()) break;
            if (!is_pair(v)) {
                out += " . " + compact_text(v);
                break;
            }
            out += " ";
        }
        return out + ")";
    }
    if (is_procedure(v)) return "#<proc>";
    return "#<other>";
}

Value number_from_text(std::string_view text) {
    // Each byte of the text becomes one code point, and a text that denotes no number comes back
    // as false, which the EXPECT catches.
    Value v = string_to_number(std::u32string(text.begin(), text.end()));
    EXPECT_TRUE(v.truthy()) << text;
    return v;
}

std::string utf8(std::u32string_view text) {
    return string_utf8(make_string(text));
}

std::string written(Value v) {
    return utf8(written_form(v));
}

std::string display_text(Value raised) {
    return utf8(failure_display_text(raised));
}

std::string without_serials(const std::string& text) {
    // For example "x#17 y#3" becomes "x#N y#N", while a "#" not followed by a digit is left alone.
    return std::regex_replace(text, std::regex("#[0-9]+"), "#N");
}

} // namespace rf::test
