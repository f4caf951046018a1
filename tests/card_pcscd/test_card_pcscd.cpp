// The card-access procedures against a real, private pcscd serving the simulated reader.
#include "private_pcscd.h"

#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/symbols.h"
#include "helpers/card_state.h"
#include "helpers/test_values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace rf::test {
namespace {

using simreader::CardKind;
using simreader::ReaderPhase;
using simreader::SimReaderConfig;
using simreader::StatusWord;

// Upper bound on waiting for the simulated reader to reach a phase; only the lost-reader test
// waits, after the jump command.
constexpr std::chrono::milliseconds kPatience{10000};

// Builds a reader config whose boot name is the application name with " Boot" appended, so "Sim
// App" boots as "Sim App Boot"; the card defaults to T1.
SimReaderConfig reader(const std::string& app, CardKind card = CardKind::T1) {
    SimReaderConfig c;
    c.app_name = app;
    c.boot_name = app + " Boot";
    c.card = card;
    return c;
}

// Turns hex text into ints so expectations compare directly with ints(answer); "90 00" gives {144,
// 0}.
std::vector<int> hex_ints(const std::string& text) {
    std::vector<int> out;
    for (uint8_t b : simreader::parse_hex(text))
        out.push_back(b);
    return out;
}

// Wraps hex text as the byte value that the card procedures take as a frame argument.
Value frame(const std::string& text) {
    return bytes(simreader::parse_hex(text));
}

// Each test starts from reset card state and gets its own private pcscd; TearDown prints that
// service's log only when the test failed.
class CardOverPcscd : public ::testing::Test {
  protected:
    void SetUp() override { reset_card_state(); }
    void TearDown() override {
        // Disconnect comes before releasing the context, so a test that stopped midway still
        // leaves no card handle or context behind for the next test.
        call_global("tarvo-SCardDisconnect", {});
        call_global("tarvo-SCardReleaseContext", {});
        reset_card_state();
        if (HasFailure()) std::cerr << "--- pcscd.log ---\n" << pcscd.pcscd_log();
    }

    // Starts pcscd with the readers, establishes a context and lists.
    std::vector<std::string> start_and_list(const std::vector<SimReaderConfig>& readers) {
        // The service is started before the context is established, and the listing is read
        // through that context as latin-1 names.
        pcscd.start(readers);
        call_global("tarvo-SCardEstablishContext", {});
        return latin1_texts(call_global("tarvo-SCardListReaders", {}));
    }

    simreader::PrivatePcscd pcscd;
};

TEST_F(CardOverPcscd, ListsOneReader) {
    // A listed name is the application name followed by two numbers; the only reader gets "00 00".
    EXPECT_EQ(start_and_list({reader("Sim App")}), (std::vector<std::string>{"Sim App 00 00"}));
}

TEST_F(CardOverPcscd, ListsSeveralReadersInOrder) {
    // Readers are listed in configuration order, and the first number counts them: 00, 01, 02.
    EXPECT_EQ(start_and_list({reader("Sim First"), reader("Sim Second"), reader("Sim Third")}),
              (std::vector<std::string>{"Sim First 00 00", "Sim Second 01 00", "Sim Third 02 00"}));
}

TEST_F(CardOverPcscd, ListsNoReaderAsTheEmptyList) {
    // The listing procedure turns the service's no-reader failure into an empty list, while the
    // internal procedure still raises it.
    EXPECT_TRUE(start_and_list({}).empty());
    // The native listing itself reports the service's no-reader result.
    EXPECT_EQ(error_message(raised_by("tarvo-SCardListReaders-internal", {})),
              "tarvo-SCardListReaders :: 8010002e");
}

TEST_F(CardOverPcscd, ConnectSharedNegotiatesTheCardsProtocolAndRebindsTransmit) {
    struct Case {
        CardKind card;
        int protocol;
    };
    // T1 negotiates protocol 2 and T0 protocol 1; each case runs its own service, so the fixture's
    // pcscd is never started here.
    for (Case tc : {Case{CardKind::T1, 2}, Case{CardKind::T0, 1}}) {
        SCOPED_TRACE(tc.protocol);
        simreader::PrivatePcscd own;
        SimReaderConfig c = reader("Sim Card", tc.card);
        c.apdu_data = simreader::parse_hex("0A 0B");
        own.start({c});
        // Card state is reset after the new service starts, clearing any binding left by the
        // previous case.
        reset_card_state();
        // Transmit's binding is captured before the connect so the test can see that connecting
        // replaced it.
        Value start = global_value("tarvo-SCardTransmit");
        call_global("tarvo-SCardEstablishContext", {});
        Value name = car(call_global("tarvo-SCardListReaders", {}));
        EXPECT_EQ(call_global("tarvo-SCardConnect", {name}), Value::fixnum(tc.protocol));
        EXPECT_NE(global_value("tarvo-SCardTransmit"), start);
        Value answer = call_global("tarvo-SCardTransmit", {frame("00 B0 00 00 02")});
        // The configured data comes back followed by the status word 90 00, and exactly one frame
        // reached reader 0.
        EXPECT_EQ(ints(answer), hex_ints("0A 0B 90 00"));
        EXPECT_EQ(own.received(0).transmit.size(), 1u);
        // The connection and context are released inside the loop, before `own` stops at the end
        // of the iteration.
        call_global("tarvo-SCardDisconnect", {});
        call_global("tarvo-SCardReleaseContext", {});
    }
}

TEST_F(CardOverPcscd, WithoutACardTheSharedConnectFailsAndTheFallbackConnectsDirect) {
    std::vector<std::string> names = start_and_list({reader("Sim Empty", CardKind::None)});
    ASSERT_EQ(names.size(), 1u);
    // With no card the shared connect raises with no parameters.
    Value err = raised_by("tarvo-SCardConnect", {str(names[0])});
    EXPECT_EQ(error_message(err), "tarvo-SCardConnect :: 8010000c"); // no smart card
    EXPECT_TRUE(error_params(err).is_nil());

    // The safe connect still succeeds and returns 0, and escape commands are then answered through
    // the direct connection.
    EXPECT_EQ(call_global("SCardConnect-withsafe", {str(names[0])}), Value::fixnum(0));
    Value answer = call_global("SCardControl", {frame("A5 5A 34 00 00"), Nil});
    EXPECT_EQ(ints(answer), hex_ints("05 01 90 00"));
}

TEST_F(CardOverPcscd, EscapeCommandsAnswerAndTheirStatusIsChecked) {
    // The version is 0A 10 and the area is 2, and the reader refuses command 35 01 with status 6A
    // 82.
    SimReaderConfig c = reader("Sim App");
    c.version = {0x0A, 0x10};
    c.area = 2;
    c.fail_command = StatusWord{0x35, 0x01};
    c.fail_sw = {0x6A, 0x82};
    std::vector<std::string> names = start_and_list({c});
    call_global("tarvo-SCardConnect", {str(names.at(0))});

    // Command 34 answers with the two version bytes plus 90 00, and command 35 00 answers with the
    // area byte.
    EXPECT_EQ(ints(call_global("SCardControl", {frame("A5 5A 34 00 00"), Nil})),
              hex_ints("0A 10 90 00"));
    EXPECT_EQ(ints(call_global("SCardControl", {frame("A5 5A 35 00 00"), Nil})),
              hex_ints("02 90 00"));
    // A refused command raises with the caller's tag first and the reader's status word second in
    // the error parameters.
    Value err =
        raised_by("SCardControl", {frame("A5 5A 35 01 08"), frame("00 00 00 01 00 00 01 00"),
                                   kw("tag"), str("cmd-checkAddr")});
    EXPECT_EQ(error_message(err), "tarvo-SCardControl");
    EXPECT_EQ(string_latin1(car(error_params(err))), "cmd-checkAddr");
    EXPECT_EQ(ints(car(cdr(error_params(err)))), hex_ints("6A 82"));

    // The refused frame still reached the reader, joined from head and data into one frame.
    std::vector<simreader::Bytes> sent = pcscd.received(0).control;
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], simreader::parse_hex("A5 5A 35 01 08 00 00 00 01 00 00 01 00"));
}

// Every reader command, through the whole card layer, reaches the reader as its exact
// frame; the reader checks the FT checksum and keeps the accepted image blocks.
TEST_F(CardOverPcscd, ReaderCommandsReachTheReaderAsTheirExactFrames) {
    SimReaderConfig c = reader("Sim Boot Loader");
    // With area 0 and version bytes 05 01, the version reads back as "1.05".
    c.area = 0;
    c.version = {0x05, 0x01};
    std::vector<std::string> names = start_and_list({c});
    call_global("tarvo-SCardConnect", {str(names.at(0))});

    EXPECT_EQ(string_latin1(call_global("cmd-getFirmwareVersion", {})), "1.05");
    EXPECT_EQ(call_global("cmd-getFirmwareRunningAreaCode", {}), Value::fixnum(0));
    // Address 1 and length 256 are sent as big-endian dwords: 00 00 00 01 and 00 00 01 00.
    EXPECT_EQ(ints(call_global("cmd-checkAddr", {Value::fixnum(1), Value::fixnum(256)})),
              hex_ints("90 00"));
    call_global("cmd-checkUIDBeforeJumpBOOT-sendFT", {frame("11 22 33")});
    call_global("cmd-checkUIDBeforeJumpBOOT-sendCheck", {Value::fixnum(0x5C)});
    call_global("cmd-sendUpdateCode", {frame("DE AD BE EF")});
    // A nil block still sends the 35 04 header with length 00, and the reader keeps no bytes from
    // it.
    call_global("cmd-sendUpdateCode", {Nil});
    EXPECT_EQ(ints(call_global("cmd-endUpdate", {})), hex_ints("90 00"));

    const std::vector<std::string> want = {
        "A5 5A 34 00 00",
        "A5 5A 35 00 00",
        "A5 5A 35 01 08 00 00 00 01 00 00 01 00",
        "A5 5A 35 02 09 00 00 00 00 03 11 22 33 03", // 03 ^ 11 ^ 22 ^ 33 = 03
        "A5 5A 35 03 01 5C",
        "A5 5A 35 04 04 DE AD BE EF",
        "A5 5A 35 04 00",
        "A5 5A 35 05 00",
    };
    std::vector<simreader::Bytes> sent = pcscd.received(0).control;
    // The frames must arrive in exactly this order and number; the streamed message names the
    // frame that differs.
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(sent[i], simreader::parse_hex(want[i])) << want[i];
    // The reader's image holds only the accepted update blocks, here just the single non-empty
    // one.
    EXPECT_EQ(pcscd.received(0).image, simreader::parse_hex("DE AD BE EF"));
}

// A refused end of update names the control procedure's own default tag.
TEST_F(CardOverPcscd, ARefusedEndOfUpdateIsReportedWithTheDefaultTag) {
    SimReaderConfig c = reader("Sim End Fails");
    c.area = 0;
    c.fail_command = StatusWord{0x35, 0x05};
    c.fail_sw = {0x6F, 0x00};
    std::vector<std::string> names = start_and_list({c});
    call_global("tarvo-SCardConnect", {str(names.at(0))});
    // cmd-endUpdate passes no tag, so the control procedure's default tag is used.
    Value err = raised_by("cmd-endUpdate", {});
    EXPECT_EQ(error_message(err), "tarvo-SCardControl");
    EXPECT_EQ(string_latin1(car(error_params(err))), "IN_SCardControl");
    EXPECT_EQ(ints(car(cdr(error_params(err)))), hex_ints("6F 00"));
}

TEST_F(CardOverPcscd, ARefusedEscapeIsAFailedControlCall) {
    SimReaderConfig c = reader("Sim Refuses");
    c.escape_refused = true;
    std::vector<std::string> names = start_and_list({c});
    call_global("tarvo-SCardConnect", {str(names.at(0))});
    // A refused escape fails the control call itself: the message carries the service code and
    // there are no parameters, unlike a status-word refusal.
    Value err = raised_by("SCardControl", {frame("A5 5A 34 00 00"), Nil});
    EXPECT_EQ(error_message(err), "SCardControl :: 80100016"); // not transacted
    EXPECT_TRUE(error_params(err).is_nil());
}

TEST_F(CardOverPcscd, TransmitReissuesAfter6CWithTheRightLength) {
    SimReaderConfig c = reader("Sim Apdu", CardKind::T0);
    // A T0 card first answers 6C with 04, and transmit resends the same command with its last byte
    // set to 04, returning the answer to that second frame.
    c.apdu_data = simreader::parse_hex("10 20 30");
    c.apdu_6c = 4;
    std::vector<std::string> names = start_and_list({c});
    ASSERT_EQ(call_global("tarvo-SCardConnect", {str(names.at(0))}), Value::fixnum(1));
    EXPECT_EQ(ints(call_global("tarvo-SCardTransmit", {frame("00 B0 00 00 00")})),
              hex_ints("10 20 30 10 90 00"));
    EXPECT_EQ(pcscd.received(0).transmit,
              (std::vector<simreader::Bytes>{simreader::parse_hex("00 B0 00 00 00"),
                                             simreader::parse_hex("00 B0 00 00 04")}));
}

TEST_F(CardOverPcscd, TransmitFollowsAGetResponseChain) {
    SimReaderConfig c = reader("Sim Chain");
    c.apdu_data = simreader::parse_hex("01 02 03 04 05");
    // The reader answers 61 02 and then 61 03, and each answer triggers a GET RESPONSE (00 C0 00
    // 00) carrying that length.
    c.apdu61 = {2, 3};
    std::vector<std::string> names = start_and_list({c});
    ASSERT_EQ(call_global("tarvo-SCardConnect", {str(names.at(0))}), Value::fixnum(2));
    // Only the last answer of the chain is returned.
    EXPECT_EQ(ints(call_global("tarvo-SCardTransmit", {frame("00 A4 04 00 00")})),
              hex_ints("03 04 05 90 00"));
    EXPECT_EQ(pcscd.received(0).transmit,
              (std::vector<simreader::Bytes>{simreader::parse_hex("00 A4 04 00 00"),
                                             simreader::parse_hex("00 C0 00 00 02"),
                                             simreader::parse_hex("00 C0 00 00 03")}));
}

TEST_F(CardOverPcscd, AReaderGoneBetweenListingAndConnectFailsTheConnect) {
    SimReaderConfig c = reader("Sim Lost");
    // After the jump command the reader leaves and never comes back; the wait is bounded by
    // kPatience.
    c.never_returns = true;
    c.return_delay_ms = 100;
    std::vector<std::string> names = start_and_list({c});
    ASSERT_EQ(names.size(), 1u);
    call_global("tarvo-SCardConnect", {str(names[0])});
    call_global("SCardControl", {frame("A5 5A 35 03 01"), frame("01")}); // the jump
    call_global("tarvo-SCardDisconnect", {});
    ASSERT_TRUE(pcscd.wait_for_phase(0, ReaderPhase::Away, kPatience));

    Value err = raised_by("tarvo-SCardConnect", {str(names[0])});
    // Only the message prefix is checked; the code that follows it is not pinned while the old
    // context still exists.
    EXPECT_EQ(error_message(err).rfind("tarvo-SCardConnect :: ", 0), 0u) << error_message(err);
    err = raised_by("SCardConnect-withsafe", {str(names[0])});
    EXPECT_EQ(error_message(err).rfind("tarvo-SCardConnect :: ", 0), 0u) << error_message(err);

    // With a new context the reader is simply unknown, and the listing is empty.
    call_global("tarvo-SCardReleaseContext", {});
    call_global("tarvo-SCardEstablishContext", {});
    // Under a fresh context the reader name is unknown, and the listing is nil.
    EXPECT_EQ(error_message(raised_by("tarvo-SCardConnect", {str(names[0])})),
              "tarvo-SCardConnect :: 80100009");
    EXPECT_TRUE(call_global("tarvo-SCardListReaders", {}).is_nil());
}

} // namespace
} // namespace rf::test
