/*
 * Drives each reader command procedure against a faked card and checks the frame it sends, the
 * keyword arguments passed with it, what it returns and how it fails. ReaderCommands binds fakes
 * for the card call and for the helper procedures the commands use, so only the commands' own
 * frame building is under test. ReaderCommandsWithSupport fakes only the card, so answer reading,
 * checksums and byte order come from the system's own procedures. Each test sets
 * fake_card().answer before a call and reads the frames recorded in fake_card().sent afterwards;
 * failures are captured with raised_by and checked by kind, field, message or parameters.
 */
#include "commands/fakes.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/symbols.h"
#include "tool/tool_procedures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rf::test {
namespace {

// Default answer trailer. Answers ending in these two bytes are accepted by every command tested
// here, while the refused-commands test shows that an answer without them is reported as an error.
const std::vector<int> kOk = {0x90, 0x00};

// Returns a followed by b. Because a is taken by value, the caller's vector is left unchanged.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ReaderCommands : public testing::Test {
  protected:
    // The fake card state is reached through a free function rather than held by the fixture, so
    // frames and the answer left by an earlier test are reset here before the fakes are bound.
    void SetUp() override {
        fake_card().sent.clear();
        fake_card().answer = bytes(kOk);
        globals_.bind("SCardControl", fake_SCardControl());
        globals_.bind("apdu-result", fake_apdu_result());
        globals_.bind("list-ref", fake_list_ref());
        globals_.bind("make-xor-fromlist", fake_make_xor_fromlist());
        globals_.bind("build-dword-inlst", fake_build_dword_inlst());
    }
    // Undoes the bindings made in SetUp so the fakes do not carry over into later tests.
    void TearDown() override { globals_.restore(); }

    static Value run(const std::string& name, std::initializer_list<Value> args) {
        return call_global(name, args);
    }
    static std::vector<SentFrame>& sent() { return fake_card().sent; }

    GlobalsOverride globals_;
};

// One row of the frame table: the command name and its arguments, the answer the card gives, then
// the expected frame head, frame data and tag keyword value.
struct FrameCase {
    const char* name;
    std::vector<Value> args;
    std::vector<int> answer;
    std::vector<int> head;
    std::vector<int> data;
    const char* tag; // nullptr: no keyword argument at all
};

TEST_F(ReaderCommands, EachCommandSendsItsFrameHeadAndDataWithItsTag) {
    // FT data is four zero bytes, a length byte, the code, then the XOR of the length and every
    // code byte. Here 3 ^ 0x11 ^ 0x22 ^ 0x44 = 0x74, giving nine data bytes; a Nil code gives
    // length 0 and checksum 0, which is six zero bytes.
    std::vector<int> ft3 = {0x11, 0x22, 0x44};
    // The last head byte equals the data length in every row, e.g. 8 for the two 4-byte addresses
    // of cmd-checkAddr. The first two rows get answers with exactly the data bytes their commands
    // read (two and one), so they return without raising. cmd-endUpdate is the only row that
    // passes no tag keyword.
    const std::vector<FrameCase> cases = {
        {"cmd-getFirmwareVersion",
         {},
         {1, 5, 0x90, 0},
         {0xA5, 0x5A, 0x34, 0, 0},
         {},
         "cmd-ReadHardVersion"},
        {"cmd-getFirmwareRunningAreaCode",
         {},
         {0, 0x90, 0},
         {0xA5, 0x5A, 0x35, 0, 0},
         {},
         "cmd-SelectUpdateSpace"},
        {"cmd-checkAddr",
         {Value::fixnum(1), Value::fixnum(256)},
         kOk,
         {0xA5, 0x5A, 0x35, 1, 8},
         {0, 0, 0, 1, 0, 0, 1, 0},
         "cmd-checkAddr"},
        {"cmd-checkAddr",
         {Value::fixnum(-1), Value::fixnum(0x12345678)},
         kOk,
         {0xA5, 0x5A, 0x35, 1, 8},
         {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78},
         "cmd-checkAddr"},
        {"cmd-checkUIDBeforeJumpBOOT-sendFT",
         {Nil},
         kOk,
         {0xA5, 0x5A, 0x35, 2, 6},
         {0, 0, 0, 0, 0, 0},
         "cmd-checkUIDBeforeJumpBOOT-sendFT"},
        {"cmd-checkUIDBeforeJumpBOOT-sendFT",
         {bytes(ft3)},
         kOk,
         {0xA5, 0x5A, 0x35, 2, 9},
         {0, 0, 0, 0, 3, 0x11, 0x22, 0x44, 3 ^ 0x11 ^ 0x22 ^ 0x44},
         "cmd-checkUIDBeforeJumpBOOT-sendFT"},
        {"cmd-checkUIDBeforeJumpBOOT-sendCheck",
         {Value::fixnum(0x5C)},
         kOk,
         {0xA5, 0x5A, 0x35, 3, 1},
         {0x5C},
         "cmd-checkUIDBeforeJumpBOOT-sendCheck"},
        {"cmd-sendUpdateCode", {Nil}, kOk, {0xA5, 0x5A, 0x35, 4, 0}, {}, "cmd-sendUpdateCode"},
        {"cmd-sendUpdateCode",
         {bytes({0, 255, 7})},
         kOk,
         {0xA5, 0x5A, 0x35, 4, 3},
         {0, 255, 7},
         "cmd-sendUpdateCode"},
        {"cmd-endUpdate", {}, kOk, {0xA5, 0x5A, 0x35, 5, 0}, {}, nullptr},
    };
    for (const FrameCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Cleared per row so that index 0 is this row's frame.
        sent().clear();
        fake_card().answer = bytes(tc.answer);
        call_global(tc.name, std::span<const Value>(tc.args));
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].head, tc.head);
        EXPECT_EQ(sent()[0].data, tc.data);
        if (tc.tag == nullptr) {
            EXPECT_TRUE(sent()[0].keywords.empty());
        } else {
            ASSERT_EQ(sent()[0].keywords.size(), 2u); // tag: only, never expect:
            EXPECT_EQ(sent()[0].keywords[0], intern_keyword("tag"));
            EXPECT_EQ(string_text(sent()[0].keywords[1]), tc.tag);
        }
    }
}

// These commands hand the card's answer back unchanged, trailer included, instead of extracting
// data bytes from it.
TEST_F(ReaderCommands, CommandsThatDoNotReadTheAnswerReturnItWhole) {
    const std::vector<std::pair<const char*, std::vector<Value>>> cases = {
        {"cmd-checkAddr", {Value::fixnum(0), Value::fixnum(0)}},
        {"cmd-checkUIDBeforeJumpBOOT-sendFT", {bytes({1})}},
        {"cmd-checkUIDBeforeJumpBOOT-sendCheck", {Value::fixnum(0)}},
        {"cmd-sendUpdateCode", {bytes({1, 2})}},
        {"cmd-endUpdate", {}},
    };
    for (const auto& [name, args] : cases) {
        SCOPED_TRACE(name);
        fake_card().answer = bytes({7, 8, 9, 0x90, 0});
        EXPECT_EQ(ints(call_global(name, std::span<const Value>(args))),
                  (std::vector<int>{7, 8, 9, 0x90, 0}));
    }
}

TEST_F(ReaderCommands, FirmwareVersionIsByteOneThenByteZeroPaddedToTwoDigits) {
    // Byte 1 is written in hex without padding and byte 0 in two lowercase hex digits, so {0x0A,
    // 0x10} gives "10.0a". Bytes after the second, as in {1, 2, 3, 4}, are ignored.
    const std::vector<std::pair<std::vector<int>, std::string>> cases = {
        {{0x05, 0x01}, "1.05"}, {{0x0A, 0x10}, "10.0a"}, {{0x00, 0x00}, "0.00"},
        {{0xFF, 0x00}, "0.ff"}, {{0x34, 0xAB}, "ab.34"}, {{0x01, 0x02, 0x03, 0x04}, "2.01"},
    };
    for (const auto& [data, want] : cases) {
        fake_card().answer = bytes(concat(data, kOk));
        EXPECT_EQ(string_text(run("cmd-getFirmwareVersion", {})), want);
    }
}

TEST_F(ReaderCommands, FirmwareVersionWithFewerThanTwoDataBytesIsTheTypeErrorOfListRef) {
    // With one data byte or none, list-ref is asked for index 1 of a list too short for it, and
    // its type failure reaches the caller unchanged.
    for (const std::vector<int>& data : {std::vector<int>{0x05}, std::vector<int>{}}) {
        fake_card().answer = bytes(concat(data, kOk));
        Value raised = raised_by([] { run("cmd-getFirmwareVersion", {}); });
        ASSERT_TRUE(is_failure(raised, FailureKind::Type));
        EXPECT_EQ(failure_field(raised, 2), Value::fixnum(1)); // the list argument
    }
}

TEST_F(ReaderCommands, RunningAreaIsTheOnlyDataByte) {
    // The answer must be exactly one data byte followed by the trailer; that byte is returned as a
    // fixnum.
    for (int code : {0, 2, 255}) {
        fake_card().answer = bytes({code, 0x90, 0});
        EXPECT_EQ(run("cmd-getFirmwareRunningAreaCode", {}), Value::fixnum(code));
    }
}

TEST_F(ReaderCommands, RunningAreaAnswerOfAnotherLengthIsReportedWithTheAnswer) {
    // Zero or two data bytes are both rejected, with the whole answer as the error's single
    // parameter.
    for (const std::vector<int>& answer :
         {std::vector<int>{0x90, 0}, std::vector<int>{0, 1, 0x90, 0}}) {
        fake_card().answer = bytes(answer);
        Value raised = raised_by([] { run("cmd-getFirmwareRunningAreaCode", {}); });
        EXPECT_EQ(error_message(raised), "cmd-SelectUpdateSpace::return not right");
        Value params = error_params(raised);
        ASSERT_EQ(list_length(params), 1);
        EXPECT_EQ(ints(car(params)), answer);
    }
}

TEST_F(ReaderCommands, RefusedCommandsAreReportedWithTheirTagAndStatusWord) {
    const std::vector<std::pair<const char*, std::vector<Value>>> cases = {
        {"cmd-getFirmwareVersion", {}},
        {"cmd-getFirmwareRunningAreaCode", {}},
        {"cmd-checkAddr", {Value::fixnum(0), Value::fixnum(0)}},
        {"cmd-checkUIDBeforeJumpBOOT-sendFT", {Nil}},
        {"cmd-checkUIDBeforeJumpBOOT-sendCheck", {Value::fixnum(1)}},
        {"cmd-sendUpdateCode", {Nil}},
        {"cmd-endUpdate", {}},
    };
    // Kept in step with cases by index. cmd-endUpdate passes no tag, and its error reports
    // IN_SCardControl in that place.
    const std::vector<std::string> tags = {"cmd-ReadHardVersion",
                                           "cmd-SelectUpdateSpace",
                                           "cmd-checkAddr",
                                           "cmd-checkUIDBeforeJumpBOOT-sendFT",
                                           "cmd-checkUIDBeforeJumpBOOT-sendCheck",
                                           "cmd-sendUpdateCode",
                                           "IN_SCardControl"};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        // This answer lacks the trailer, so every command raises "tarvo-SCardControl" with its tag
        // and these two bytes, which read back in decimal as 106 and 130.
        fake_card().answer = bytes({0x6A, 0x82});
        Value raised = raised_by(
            [&] { call_global(cases[i].first, std::span<const Value>(cases[i].second)); });
        EXPECT_EQ(error_message(raised), "tarvo-SCardControl");
        Value params = error_params(raised);
        ASSERT_EQ(list_length(params), 2);
        EXPECT_EQ(string_text(car(params)), tags[i]);
        EXPECT_EQ(ints(car(cdr(params))), (std::vector<int>{106, 130}));
    }
}

TEST_F(ReaderCommands, LongestFtCodeAndImageBlockFillA260ByteFrame) {
    // 249 FT bytes give 4 + 1 + 249 + 1 = 255 data bytes, the most one length byte can hold, so
    // head plus data is 5 + 255 = 260.
    std::vector<int> ft(249);
    for (size_t i = 0; i < ft.size(); ++i)
        ft[i] = static_cast<int>((i * 37 + 11) & 255);
    // The checksum starts from the length byte, then XORs in each code byte.
    int checksum = 249;
    for (int b : ft)
        checksum ^= b;
    run("cmd-checkUIDBeforeJumpBOOT-sendFT", {bytes(ft)});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].head, (std::vector<int>{0xA5, 0x5A, 0x35, 2, 0xFF}));
    EXPECT_EQ(sent()[0].head.size() + sent()[0].data.size(), 260u);
    EXPECT_EQ(sent()[0].data[4], 249);
    EXPECT_EQ(sent()[0].data.back(), checksum);

    // 255 is likewise the largest image block, and it is sent as data unchanged.
    std::vector<int> block(255, 0xEE);
    run("cmd-sendUpdateCode", {bytes(block)});
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].head, (std::vector<int>{0xA5, 0x5A, 0x35, 4, 0xFF}));
    EXPECT_EQ(sent()[1].data, block);
}

TEST_F(ReaderCommands, FramesWithAByteOutsideZeroTo255AreRefusedAndNothingIsSent) {
    // 250 FT bytes would make 256 data bytes, and 256 image bytes a length of 256; neither fits
    // one byte. Check bytes of 256 and -1, and 300 or 256 inside the data, are likewise out of
    // range. Each case fails in the native conversion, so no frame reaches the card.
    const std::vector<std::pair<const char*, Value>> cases = {
        {"cmd-checkUIDBeforeJumpBOOT-sendFT", bytes(std::vector<int>(250, 1))},
        {"cmd-sendUpdateCode", bytes(std::vector<int>(256, 1))},
        {"cmd-checkUIDBeforeJumpBOOT-sendCheck", Value::fixnum(256)},
        {"cmd-checkUIDBeforeJumpBOOT-sendCheck", Value::fixnum(-1)},
        {"cmd-sendUpdateCode", bytes({1, 300, 2})},
        {"cmd-checkUIDBeforeJumpBOOT-sendFT", bytes({1, 256})},
    };
    for (const auto& [name, arg] : cases) {
        SCOPED_TRACE(name);
        sent().clear();
        Value raised = raised_by([&] { call_global(name, {arg}); });
        EXPECT_TRUE(is_failure(raised, FailureKind::Conversion));
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(ReaderCommands, ImproperListsAreTypeErrorsAndSendNothing) {
    // A list that ends in 3 rather than the empty list fails as a type error before any frame is
    // built.
    Value improper = cons(Value::fixnum(1), cons(Value::fixnum(2), Value::fixnum(3)));
    for (const char* name : {"cmd-sendUpdateCode", "cmd-checkUIDBeforeJumpBOOT-sendFT"}) {
        SCOPED_TRACE(name);
        Value raised = raised_by([&] { run(name, {improper}); });
        EXPECT_TRUE(is_failure(raised, FailureKind::Type));
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(ReaderCommands, AnAddressThatIsNotAnIntegerSendsNothing) {
    Value s = make_string(std::string_view("1"));
    // A string is rejected in either address position, and no frame is sent for either call.
    EXPECT_TRUE(raised_by([&] { run("cmd-checkAddr", {s, Value::fixnum(1)}); }).truthy());
    EXPECT_TRUE(raised_by([&] { run("cmd-checkAddr", {Value::fixnum(1), s}); }).truthy());
    EXPECT_TRUE(sent().empty());
}

TEST_F(ReaderCommands, AnotherArgumentCountIsRefusedBeforeAnythingIsSent) {
    // cmd-endUpdate takes no arguments, so even a tag keyword pair counts as a wrong argument
    // count. sent() is checked once after all rows, since no row may send anything.
    const std::vector<std::pair<const char*, std::vector<Value>>> cases = {
        {"cmd-getFirmwareVersion", {Nil}},
        {"cmd-getFirmwareRunningAreaCode", {Nil}},
        {"cmd-checkAddr", {Value::fixnum(1)}},
        {"cmd-checkAddr", {Value::fixnum(1), Value::fixnum(2), Value::fixnum(3)}},
        {"cmd-checkUIDBeforeJumpBOOT-sendFT", {}},
        {"cmd-checkUIDBeforeJumpBOOT-sendCheck", {Value::fixnum(1), Value::fixnum(2)}},
        {"cmd-sendUpdateCode", {Nil, Nil}},
        {"cmd-endUpdate", {intern_keyword("tag"), Nil}},
    };
    for (const auto& [name, args] : cases) {
        SCOPED_TRACE(name);
        Value raised = raised_by([&] { call_global(name, std::span<const Value>(args)); });
        EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments));
    }
    EXPECT_TRUE(sent().empty());
}

// Only the card is faked: the answer reading, checksum and byte order are the system's own.
class ReaderCommandsWithSupport : public testing::Test {
  protected:
    // Only SCardControl is bound, so the helpers that the first fixture fakes run as the system
    // defines them.
    void SetUp() override {
        fake_card().sent.clear();
        fake_card().answer = bytes(kOk);
        globals_.bind("SCardControl", fake_SCardControl());
    }
    void TearDown() override { globals_.restore(); }
    GlobalsOverride globals_;
};

TEST_F(ReaderCommandsWithSupport, AddressesAreTheLow32BitsMostSignificantFirst) {
    // Only the low 32 bits are sent, most significant byte first: -1 gives four 0xFF bytes, 2^32 +
    // 5 gives 0 0 0 5, and 256 gives 0 0 1 0. Each value is passed as both addresses, so the
    // expected data is those four bytes twice.
    const std::vector<std::pair<Value, std::vector<int>>> cases = {
        {Value::fixnum(-1), {0xFF, 0xFF, 0xFF, 0xFF}},
        {make_integer((1LL << 32) + 5), {0, 0, 0, 5}},
        {make_integer(0x89ABCDEFLL), {0x89, 0xAB, 0xCD, 0xEF}},
        {Value::fixnum(256), {0, 0, 1, 0}},
    };
    for (const auto& [value, want] : cases) {
        fake_card().sent.clear();
        call_global("cmd-checkAddr", {value, value});
        ASSERT_EQ(fake_card().sent.size(), 1u);
        EXPECT_EQ(fake_card().sent[0].data, concat(want, want));
    }
}

TEST_F(ReaderCommandsWithSupport, AnAddressThatIsNotAnExactIntegerSendsNothing) {
    // Even with the system's own helpers, a flonum address is a type failure raised before
    // anything is sent.
    Value raised = raised_by([] {
        call_global("cmd-checkAddr", {make_flonum(1.5), Value::fixnum(0)});
    });
    EXPECT_TRUE(is_failure(raised, FailureKind::Type));
    EXPECT_TRUE(fake_card().sent.empty());
}

TEST_F(ReaderCommandsWithSupport, FtChecksumAndVersionTextAndRunningArea) {
    call_global("cmd-checkUIDBeforeJumpBOOT-sendFT", {bytes({0xF0, 0x0F, 0x01})});
    ASSERT_EQ(fake_card().sent.size(), 1u);
    // With the real checksum, 3 ^ 0xF0 ^ 0x0F ^ 0x01 = 0xFD, which is the last data byte.
    EXPECT_EQ(fake_card().sent[0].data, (std::vector<int>{0, 0, 0, 0, 3, 0xF0, 0x0F, 0x01, 0xFD}));

    fake_card().answer = bytes({0x0A, 0x10, 0x90, 0});
    EXPECT_EQ(string_text(call_global("cmd-getFirmwareVersion", {})), "10.0a");
    fake_card().answer = bytes({0x05, 0x90, 0});
    // One data byte: list-ref fails and no text comes back.
    Value raised = raised_by([] { call_global("cmd-getFirmwareVersion", {}); });
    EXPECT_TRUE(raised.truthy());

    fake_card().answer = bytes({2, 0x90, 0});
    EXPECT_EQ(call_global("cmd-getFirmwareRunningAreaCode", {}), Value::fixnum(2));
    fake_card().answer = bytes({0x90, 0});
    raised = raised_by([] { call_global("cmd-getFirmwareRunningAreaCode", {}); });
    EXPECT_EQ(error_message(raised), "cmd-SelectUpdateSpace::return not right");
}

// An unsendable frame is refused by the native conversion before any platform call,
// with or without a reader.
TEST(ReaderCommandsWithTheCardLayer, AnImageBlockOf256BytesIsRefusedByTheNativeConversion) {
    // This test has no fixture, so SCardControl is not faked here.
    Value raised =
        raised_by([] { call_global("cmd-sendUpdateCode", {bytes(std::vector<int>(256, 0))}); });
    EXPECT_TRUE(is_failure(raised, FailureKind::Conversion));
}

} // namespace
} // namespace rf::test
