/*
 * Tests the interactive reader menu that select_reader runs over the faked smart-card layer of
 * FlowTest. Each test queues reader listings with readers and console lines with input, then runs
 * select_reader inside transcript to capture the console text. It then checks the chosen name,
 * that text, and the ordered log that calls returns. One listed reader is taken silently, two or
 * more get a dashed, numbered menu whose entry 0 refreshes, and every listing releases and
 * re-establishes the context first. Bad lines give an input error and another read, and end of
 * input raises an error object.
 */
#include "tool/flow_fixture.h"

namespace rf::test {
namespace {

// Printed above and below the menu entries; the tests compare whole transcripts, so its exact
// length matters.
const std::string kDashes = "---------------------------------------------\n";

class ReaderMenu : public FlowTest {};

// Even the first listing releases and re-establishes the context; no getInput is logged because
// one reader needs no choice.
TEST_F(ReaderMenu, SingleReaderIsTakenWithoutAskingOnANewContext) {
    readers({{"Card Reader 00"}});
    Value chosen = False;
    std::string out = transcript([&] { chosen = select_reader(); });
    EXPECT_EQ(compact_text(chosen), "\"Card Reader 00\"");
    EXPECT_EQ(out, "");
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"tarvo-SCardReleaseContext", "tarvo-SCardEstablishContext",
                                        "tarvo-SCardListReaders"}));
}

// Entries are numbered in listing order from 1, with 0 kept for refresh, so the line "2" picks the
// second listed name.
TEST_F(ReaderMenu, TwoReadersShowTheNumberedMenuAndTakeTheChoice) {
    readers({{"Card Reader 00", "Other Reader 01"}});
    input({str("2")});
    Value chosen = False;
    std::string out = transcript([&] { chosen = select_reader(); });
    EXPECT_EQ(compact_text(chosen), "\"Other Reader 01\"");
    EXPECT_EQ(out, kDashes +
                       "[0] : Refresh\n"
                       "[1] : Card Reader 00\n"
                       "[2] : Other Reader 01\n" +
                       kDashes + "Select Reader:");
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"tarvo-SCardReleaseContext", "tarvo-SCardEstablishContext",
                                        "tarvo-SCardListReaders", "getInput"}));
}

// Lines that match no entry number: each gives one input error and another read.
TEST_F(ReaderMenu, OnlyExactEntryNumbersMatch) {
    // Each line is close to a valid entry but not equal to one: padded, zero-led, out of range,
    // negative, empty, or a name in place of a number.
    const std::vector<std::string> wrong = {"Refresh",        "",  " 1", "1 ", "01", "3",
                                            "Card Reader 00", "-1"};
    for (const std::string& line : wrong) {
        SCOPED_TRACE("input " + line);
        // Each case starts from an empty world so that listings and queued lines from the previous
        // case do not carry over.
        w = World{};
        readers({{"Card Reader 00", "Other Reader 01"}});
        // The trailing "1" ends the loop after the one error, so every case returns Card Reader
        // 00.
        input({str(line), str("1")});
        Value chosen = False;
        std::string out = transcript([&] { chosen = select_reader(); });
        EXPECT_EQ(compact_text(chosen), "\"Card Reader 00\"");
        // After the last dash line come only the prompt, the error and a second prompt: bad input
        // does not reprint the menu.
        EXPECT_EQ(out.substr(out.rfind(kDashes) + kDashes.size()),
                  "Select Reader:Input Error !!!\nSelect Reader:");
        // Release, establish, list, then two getInput reads.
        EXPECT_EQ(calls().size(), 5u); // one listing, two reads
    }
}

TEST_F(ReaderMenu, RefreshListsAgainOnANewContextAndNumbersFromOne) {
    // The second listing is used only after the refresh chosen by "0".
    readers({{"Card Reader 00", "Other Reader 01"}, {"Third", "Fourth", "Fifth"}});
    input({str("0"), str("3")});
    Value chosen = False;
    std::string out = transcript([&] { chosen = select_reader(); });
    // "3" names Fifth, so numbers refer to the current listing; the first listing had no entry 3.
    EXPECT_EQ(compact_text(chosen), "\"Fifth\"");
    EXPECT_EQ(out, kDashes + "[0] : Refresh\n[1] : Card Reader 00\n[2] : Other Reader 01\n" +
                       kDashes + "Select Reader:" + kDashes +
                       "[0] : Refresh\n[1] : Third\n[2] : Fourth\n[3] : Fifth\n" + kDashes +
                       "Select Reader:");
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "tarvo-SCardReleaseContext", "tarvo-SCardEstablishContext",
                           "tarvo-SCardListReaders", "getInput", "tarvo-SCardReleaseContext",
                           "tarvo-SCardEstablishContext", "tarvo-SCardListReaders", "getInput"}));
}

TEST_F(ReaderMenu, RefreshThatLeavesOneReaderTakesItWithoutAMenu) {
    readers({{"Card Reader 00", "Other Reader 01"}, {"Other Reader 01"}});
    input({str("0")});
    Value chosen = False;
    std::string out = transcript([&] { chosen = select_reader(); });
    EXPECT_EQ(compact_text(chosen), "\"Other Reader 01\"");
    // The transcript ends with the 14-character prompt of the first menu, and the drained input
    // shows no second read happened.
    EXPECT_EQ(out.substr(out.size() - 14), "Select Reader:");
    EXPECT_TRUE(w.input.empty());
}

TEST_F(ReaderMenu, NoReaderAsksForRefreshAndWaitsForInput) {
    // "1" is out of range for an empty menu, the first "0" lists empty again, and the second "0"
    // finds one reader, which is taken silently.
    readers({{}, {}, {"Card Reader 00"}});
    input({str("1"), str("0"), str("0")});
    Value chosen = False;
    std::string out = transcript([&] { chosen = select_reader(); });
    EXPECT_EQ(compact_text(chosen), "\"Card Reader 00\"");
    const std::string empty_menu = "No Reader Found, Insert Reader And Refresh!!!\n" + kDashes +
                                   "[0] : Refresh\n" + kDashes + "Select Reader:";
    EXPECT_EQ(out, empty_menu + "Input Error !!!\nSelect Reader:" + empty_menu);
}

// With twelve entries, "12" must match entry 12 as a whole and must not be taken as entry 1.
TEST_F(ReaderMenu, TwelveReadersAreNumberedToTwelve) {
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i)
        names.push_back("Reader " + std::to_string(i));
    w.listings.push_back(string_list(names));
    input({str("12")});
    Value chosen = False;
    std::string out = transcript([&] { chosen = select_reader(); });
    EXPECT_EQ(compact_text(chosen), "\"Reader 12\"");
    EXPECT_NE(out.find("[9] : Reader 9\n[10] : Reader 10\n[11] : Reader 11\n[12] : Reader 12\n"),
              std::string::npos);
}

// In both cases "x" is rejected and the second read finds no line. The error object reaches
// raised, and the transcript ends with a newline after the prompt.
TEST_F(ReaderMenu, EndOfInputEndsTheMenuWithANotice) {
    for (bool no_reader : {false, true}) {
        SCOPED_TRACE(no_reader ? "no reader" : "two readers");
        w = World{};
        if (no_reader)
            readers({{}});
        else
            readers({{"Card Reader 00", "Other Reader 01"}});
        input({str("x")});
        Value r = False;
        std::string out = transcript([&] { r = raised([] { select_reader(); }); });
        ASSERT_TRUE(is_error_object(r)) << compact_text(r);
        EXPECT_EQ(compact_text(failure_field(r, 0)),
                  "\"Select Reader: end of input, no reader chosen\"");
        const std::string tail = kDashes + "Select Reader:Input Error !!!\nSelect Reader:\n";
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        EXPECT_EQ(calls().back(), "getInput");
        EXPECT_EQ(calls().size(), 5u);
    }
}

TEST_F(ReaderMenu, AFailedListingIsNotCaught) {
    // A listing failure reaches the caller with its message unchanged; the menu neither retries
    // nor prints anything for it.
    bind("tarvo-SCardListReaders",
         make_host(
             "tarvo-SCardListReaders",
             [](Call&) -> Value { raise_error("tarvo-SCardListReaders :: 8010001d", {}); }, 0, 0));
    Value r = raised([] { select_reader(); });
    ASSERT_TRUE(is_error_object(r));
    EXPECT_EQ(compact_text(failure_field(r, 0)), "\"tarvo-SCardListReaders :: 8010001d\"");
}

} // namespace
} // namespace rf::test
