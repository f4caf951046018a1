/*
 * Checks the console procedures: word reading from a stream, today's date as eight digits, printf
 * writing text unchanged, the version text and the real wait. Word reading and date formatting are
 * tested through helper functions; the procedures themselves are called by name, and argument
 * counts are checked through raised failures.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "helpers/console_streams.h"
#include "helpers/failure_checks.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"
#include "tool/tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace rf::test {
namespace {

TEST(GetInput, ReadsOneBlankDelimitedWordAtATime) {
    // The é byte becomes one character, \r counts as a blank, and once input runs out every
    // further read gives empty text.
    std::FILE* f = stream_of("  abc def\n\tg\xe9h\r\n");
    EXPECT_EQ(compact_text(read_word(f)), "\"abc\"");
    EXPECT_EQ(compact_text(read_word(f)), "\"def\"");
    Value third = read_word(f);
    ASSERT_EQ(string_length(third), 3u);
    EXPECT_EQ(string_chars(third)[1], U'\xe9'); // one character per byte
    EXPECT_EQ(compact_text(read_word(f)), "\"\"");
    EXPECT_EQ(compact_text(read_word(f)), "\"\"");
    std::fclose(f);
}

TEST(GetInput, ALongWordIsCutWithoutWritingPastTheBuffer) {
    std::FILE* f = stream_of(std::string(1500, 'x') + " y");
    // A word is cut at 1023 characters and the rest comes as the next word: 1500 − 1023 = 477.
    EXPECT_EQ(string_length(read_word(f)), 1023u);
    EXPECT_EQ(string_length(read_word(f)), 477u);
    EXPECT_EQ(compact_text(read_word(f)), "\"y\"");
    std::fclose(f);
}

TEST(GetInput, TakesNoArguments) {
    Value r = raised_by("getInput", {int_value(1)});
    EXPECT_TRUE(is_failure(r, FailureKind::WrongNumberOfArguments));
    r = raised_by("getCurrentDate", {str("x")});
    EXPECT_TRUE(is_failure(r, FailureKind::WrongNumberOfArguments));
}

TEST(GetCurrentDate, FormatsYearMonthDayAsEightDigits) {
    struct Case {
        int year, month, day;
        std::string text;
    };
    for (const Case& k : std::vector<Case>{{2024, 3, 5, "20240305"},
                                           {2024, 12, 31, "20241231"},
                                           {2025, 1, 1, "20250101"},
                                           {999, 7, 9, "09990709"}}) {
        // tm counts years from 1900 and months from 0; year 999 is padded to "0999".
        std::tm date{};
        date.tm_year = k.year - 1900;
        date.tm_mon = k.month - 1;
        date.tm_mday = k.day;
        EXPECT_EQ(format_date(date), k.text);
    }
}

TEST(GetCurrentDate, GivesTodaysLocalDate) {
    // The clock is read before and after the call, so a midnight crossing between them still
    // passes.
    std::time_t before = std::time(nullptr);
    Value date = call("getCurrentDate", {});
    std::time_t after = std::time(nullptr);
    std::string text = string_utf8(date);
    std::vector<std::string> candidates;
    for (std::time_t t : {before, after}) {
        std::tm local = *std::localtime(&t);
        candidates.push_back(format_date(local));
    }
    EXPECT_TRUE(text == candidates[0] || text == candidates[1]) << text;
}

TEST(Printf, WritesTheTextUnchangedAndRefusesWhatIsNoByteText) {
    // Percent signs and the backslash pair are written as they are; an integer, a character above
    // 0xFF or an embedded NUL raises a Conversion failure and prints nothing.
    EXPECT_EQ(capture_stdout([] { call("printf", {str("100% %s %d\\n")}); }), "100% %s %d\\n");
    for (Value bad : {int_value(1), make_string(std::u32string_view(U"a\u0100")),
                      make_string(std::u32string_view(U"a\0b", 3))}) {
        Value r = False;
        EXPECT_EQ(capture_stdout([&] { r = raised_by("printf", {bad}); }), "");
        EXPECT_TRUE(is_failure(r, FailureKind::Conversion)) << compact_text(r);
    }
}

TEST(GetVersion, IsV11) {
    EXPECT_EQ(compact_text(call("getVersion", {})), "\"V1.1\"");
}

} // namespace
} // namespace rf::test

namespace rf::test {
namespace {

TEST(Wait, TheRealWaitSleepsFractionsOfASecond) {
    // Passing null selects the real wait; the previous function is put back before the check, and
    // 190 ms leaves room for timer granularity.
    WaitFunction previous = set_wait_function(nullptr);
    auto start = std::chrono::steady_clock::now();
    wait_seconds(0.2);
    auto waited = std::chrono::steady_clock::now() - start;
    set_wait_function(previous);
    EXPECT_GE(waited, std::chrono::milliseconds(190));
}

} // namespace
} // namespace rf::test
