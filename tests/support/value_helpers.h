// Small helpers for tests of values: building values, calling procedures by name, and
// catching what they raise. They live in their own namespace, apart from other tests'.
#pragma once

#include "helpers/test_values.h"
#include "support/call.h"
#include "support/display_text.h"
#include "support/list.h"
#include "support/numbers.h"
#include "support/objects.h"
#include "support/symbols.h"
#include "support/written_form.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace rf::vtest {

using test::call;
using test::capture_stdout;
using test::fix;
using test::raised_by;
using test::str;
using test::string_text;
using test::sym;

// The number a text denotes; a text that denotes none is a test failure.
inline Value number_from_text(std::string_view text) {
    Value v = string_to_number(std::u32string(text.begin(), text.end()));
    EXPECT_TRUE(v.truthy()) << text;
    return v;
}

// A text of code points as UTF-8 (the tests' texts are ASCII).
inline std::string utf8(std::u32string_view text) {
    return string_utf8(make_string(text));
}
inline std::string written(Value v) {
    return utf8(written_form(v));
}

inline std::string display_text(Value raised) {
    return utf8(failure_display_text(raised));
}

// The text with every serial number ("#" and digits) shown as "#N".
inline std::string without_serials(const std::string& text) {
    return std::regex_replace(text, std::regex("#[0-9]+"), "#N");
}

} // namespace rf::vtest
