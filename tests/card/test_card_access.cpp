/*
 * Tests the card procedures against the fake platform. It covers how keyword arguments and setting
 * symbols become the numbers passed down and how status words are checked. It also covers how
 * tarvo-SCardTransmit re-issues on 6C and 61 answers and how a connect rebinds tarvo-SCardTransmit
 * for the active protocol. The withsafe connect and the reader listing are tested too. Each
 * fixture holds a FakePlatform, so each test starts with no recorded calls and with the start
 * binding of tarvo-SCardTransmit. Failures are caught with raised_by and examined by kind, message
 * and parameters.
 */
#include "card/pcsc_api.h"
#include "core/call.h"
#include "core/display_text.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "fake_pcsc.h"
#include "tool/tool_procedures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rf::test {
namespace {

class CardAccess : public ::testing::Test {
  protected:
    FakePlatform platform;

    // Queues a successful answer of exactly these bytes for the next transmit or control.
    void answer(std::initializer_list<uint8_t> b) { fake().answers.push_back({0, b, {}}); }
};

Value n(int v) {
    return Value::fixnum(v);
}

TEST_F(CardAccess, EverySettingSymbolGivesItsTableNumber) {
    const std::vector<std::pair<const char*, uint64_t>> rows = {
        {"SCARD-SHARE-EXCLUSIVE", 1}, {"SCARD-SHARE-SHARED", 2}, {"SCARD-SHARE-DIRECT", 3},
        {"SCARD-PROTOCOL-T0", 1},     {"SCARD-PROTOCOL-T1", 2},  {"SCARD-PROTOCOL-T01", 3},
        {"SCARD-PROTOCOL-RAW", 4},    {"SCARD-PROTOCOL-T15", 8}, {"SCARD-LEAVE-CARD", 0},
        {"SCARD-RESET-CARD", 1},      {"SCARD-UNPOWER-CARD", 2}, {"SCARD-EJECT-CARD", 3},
    };
    // Each setting is given as disconnect's option, so the disposition passed down shows the
    // symbol's number whatever group it belongs to; for example, SCARD-PROTOCOL-T15 sends 8.
    for (const auto& [name, value] : rows) {
        call_global("tarvo-SCardDisconnect", {kw("option"), sym(name)});
        EXPECT_EQ(fake().last("disconnect").nums, (std::vector<uint64_t>{value})) << name;
    }
}

TEST_F(CardAccess, KeywordDefaultsAndGivenKeywords) {
    struct Case {
        const char* name;
        std::string proc;
        std::vector<Value> args;
        std::string platform_fn;
        std::vector<uint64_t> nums;
    };
    // Connect's numbers are share then protocols, defaulting to 2 and 3. Reconnect adds the init
    // method, defaulting to 2, and disconnect's disposition defaults to 2. With the option given
    // as SCARD-PROTOCOL-T1, whose number is 2, the share is 2 and so matches the default.
    const std::vector<Case> cases = {
        {"connect defaults", "tarvo-SCardConnect", {str("R")}, "connect", {2, 3}},
        {"connect given",
         "tarvo-SCardConnect",
         {str("R"), kw("protocol"), sym("SCARD-PROTOCOL-T1"), kw("option"),
          sym("SCARD-SHARE-EXCLUSIVE")},
         "connect",
         {1, 2}},
        {"any row serves any setting",
         "tarvo-SCardConnect",
         {str("R"), kw("option"), sym("SCARD-PROTOCOL-T1")},
         "connect",
         {2, 3}},
        {"reconnect defaults", "tarvo-SCardReconnect", {}, "reconnect", {2, 3, 2}},
        {"reconnect given",
         "tarvo-SCardReconnect",
         {kw("method"), sym("SCARD-RESET-CARD"), kw("option"), sym("SCARD-SHARE-DIRECT")},
         "reconnect",
         {3, 3, 1}},
        {"disconnect default", "tarvo-SCardDisconnect", {}, "disconnect", {2}},
        {"repeated keyword: the first wins",
         "tarvo-SCardDisconnect",
         {kw("option"), sym("SCARD-LEAVE-CARD"), kw("option"), sym("SCARD-EJECT-CARD")},
         "disconnect",
         {0}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        call_global(tc.proc, std::span<const Value>(tc.args));
        EXPECT_EQ(fake().last(tc.platform_fn).nums, tc.nums);
    }
}

TEST_F(CardAccess, ControlDefaultsToFunctionOneAndTakesCtl) {
    answer({0x90, 0x00});
    call_global("tarvo-SCardControl", {bytes({1, 2})});
    EXPECT_EQ(fake().last("control").nums[0], control_code(1));
    answer({0x90, 0x00});
    call_global("tarvo-SCardControl", {bytes({1, 2}), kw("ctl"), n(3500)});
    EXPECT_EQ(fake().last("control").nums[0], control_code(3500));
}

TEST_F(CardAccess, KeywordFailuresReachNoPlatform) {
    struct Case {
        const char* name;
        std::string proc;
        std::vector<Value> args;
        FailureKind kind;
    };
    // Each case fails in argument handling: a plain symbol where a keyword belongs, a keyword the
    // procedure does not take, or a keyword at the end with no value. The rest give too few
    // positionals or more arguments than a fixed count allows, as with SCardConnect-withsafe's
    // single argument.
    const std::vector<Case> cases = {
        {"value where a keyword belongs",
         "tarvo-SCardConnect",
         {str("R"), sym("option"), sym("SCARD-SHARE-SHARED")},
         FailureKind::KeywordExpected},
        {"unknown keyword",
         "tarvo-SCardConnect",
         {str("R"), kw("tag"), str("x")},
         FailureKind::UnknownKeyword},
        {"keyword without value",
         "tarvo-SCardDisconnect",
         {kw("option")},
         FailureKind::WrongNumberOfArguments},
        {"no positional argument", "tarvo-SCardConnect", {}, FailureKind::WrongNumberOfArguments},
        {"SCardControl with one positional",
         "SCardControl",
         {bytes({0xA5})},
         FailureKind::WrongNumberOfArguments},
        {"transmit ctl:",
         "tarvo-SCardTransmit",
         {bytes({0}), kw("ctl"), n(1)},
         FailureKind::UnknownKeyword},
        {"control protocol:",
         "tarvo-SCardControl",
         {bytes({0}), kw("protocol"), n(1)},
         FailureKind::UnknownKeyword},
        {"withsafe takes no keywords",
         "SCardConnect-withsafe",
         {str("R"), kw("option"), sym("SCARD-SHARE-SHARED")},
         FailureKind::WrongNumberOfArguments},
        {"apdu-status with two", "apdu-status", {Nil, Nil}, FailureKind::WrongNumberOfArguments},
        {"listing with one", "tarvo-SCardListReaders", {Nil}, FailureKind::WrongNumberOfArguments},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_TRUE(is_failure(raised_by(tc.proc, tc.args), tc.kind));
    }
    // All of these checks run before the platform is called.
    EXPECT_TRUE(fake().calls.empty());
}

TEST_F(CardAccess, ASymbolOutsideTheTableIsATypeErrorBeforeAnyCall) {
    for (Value bad : {sym("SCARD-SHARE-NONE"), str("SCARD-SHARE-SHARED"), n(2)}) {
        Value err = raised_by("tarvo-SCardConnect", {str("R"), kw("option"), bad});
        ASSERT_TRUE(is_failure(err, FailureKind::Type));
        // Field 3 of the type failure is the pair type, whatever the bad value was.
        EXPECT_EQ(failure_field(err, 3), Value::fixnum(static_cast<int>(TypeId::Pair)));
    }
    EXPECT_TRUE(
        is_failure(raised_by("tarvo-SCardTransmit", {bytes({0}), kw("protocol"), sym("T=1")}),
                   FailureKind::Type));
    EXPECT_TRUE(fake().calls.empty());
}

TEST_F(CardAccess, ApduStatusAndResultCutTheAnswer) {
    struct Case {
        std::vector<int> answer_bytes;
        std::vector<int> status;
        std::vector<int> result;
    };
    // The last two bytes are the status and the rest are the result. An answer shorter than two
    // bytes is all status, so {5} gives status {5} and an empty result.
    const std::vector<Case> cases = {
        {{1, 2, 3, 144, 0}, {144, 0}, {1, 2, 3}},
        {{144, 0}, {144, 0}, {}},
        {{5}, {5}, {}},
        {{}, {}, {}},
    };
    for (const Case& tc : cases) {
        ListBuilder b;
        for (int x : tc.answer_bytes)
            b.push(n(x));
        EXPECT_EQ(ints(call_global("apdu-status", {b.result()})), tc.status);
        EXPECT_EQ(ints(call_global("apdu-result", {b.result()})), tc.result);
    }
    EXPECT_TRUE(is_failure(raised_by("apdu-status", {cons(n(1), n(2))}), FailureKind::Type));
}

TEST_F(CardAccess, ControlChecksTheStatusWord) {
    answer({0x01, 0x05, 0x90, 0x00});
    EXPECT_EQ(ints(call_global("tarvo-SCardControl", {bytes({1})})),
              (std::vector<int>{1, 5, 0x90, 0}));

    answer({0x6A, 0x82});
    // With 6A 82 the control raises an error whose message is the procedure name and whose
    // parameters are the tag and the status word.
    Value err = raised_by("tarvo-SCardControl", {bytes({1}), kw("tag"), sym("my-tag")});
    EXPECT_EQ(error_message(err), "tarvo-SCardControl");
    Value params = error_params(err);
    ASSERT_EQ(list_length(params), 2);
    EXPECT_EQ(car(params), sym("my-tag"));
    EXPECT_EQ(ints(car(cdr(params))), (std::vector<int>{0x6A, 0x82}));

    answer({0x6A, 0x82});
    EXPECT_EQ(
        ints(call_global("tarvo-SCardControl", {bytes({1}), kw("expect"), bytes({0x6A, 0x82})})),
        (std::vector<int>{0x6A, 0x82}));
    // With expect: default no status is checked, so even an empty answer comes back, as the empty
    // list.
    answer({});
    EXPECT_TRUE(
        call_global("tarvo-SCardControl", {bytes({1}), kw("expect"), sym("default")}).is_nil());
    answer({0x90, 0x00});
    EXPECT_EQ(error_message(raised_by("tarvo-SCardControl",
                                      {bytes({1}), kw("expect"), bytes({0x90, 0x00, 0x00})})),
              "tarvo-SCardControl");
    // Five controls for five calls: a failing status is raised and never re-issued.
    EXPECT_EQ(fake().count("control"), 5u); // no re-issue on control
}

// The expected status is compared whole with the status word by equal?: same length,
// equal elements, an exact integer never equal to a real.
TEST_F(CardAccess, TheStatusWordMustEqualTheExpectedStatus) {
    Value vec = make_vector(2, n(0));
    vector_ref(vec, 0) = n(0x90);
    struct Case {
        const char* name;
        Value expect;
        bool passes;
    };
    // Only a proper list of the exact integers 144 and 0, or the symbol default, passes. A real
    // 144.0, an extra byte, SW1 alone, a vector, the symbol Default or the empty list fails.
    const std::vector<Case> cases = {
        {"the default list built apart", bytes({0x90, 0x00}), true},
        {"switched off", sym("default"), true},
        {"a real instead of an integer", list({make_flonum(144.0), n(0)}), false},
        {"one byte too many", bytes({0x90, 0x00, 0x00}), false},
        {"SW1 alone", bytes({0x90}), false},
        {"an improper list", cons(n(0x90), n(0)), false},
        {"a vector", vec, false},
        {"another symbol", sym("Default"), false},
        {"the empty list", Nil, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        answer({0x90, 0x00});
        Value raised = False;
        bool passed = catch_raised(
            [&] {
                call_global("tarvo-SCardControl", {bytes({1}), kw("expect"), tc.expect});
            },
            raised);
        EXPECT_EQ(passed, tc.passes);
        if (!passed) {
            EXPECT_EQ(error_message(raised), "tarvo-SCardControl");
        }
    }
}

TEST_F(CardAccess, SCardControlJoinsHeadAndDataAndSendsAnEscapeCommand) {
    answer({0x01, 0x05, 0x90, 0x00});
    Value head = bytes({0xA5, 0x5A, 0x34, 0x00, 0x00});
    Value result = call_global("SCardControl", {head, Nil});
    EXPECT_EQ(ints(result), (std::vector<int>{1, 5, 0x90, 0}));
    EXPECT_EQ(fake().last("control").sent, (std::vector<uint8_t>{0xA5, 0x5A, 0x34, 0, 0}));
    // SCardControl sends with control_code(3500) rather than the control's default function 1.
    EXPECT_EQ(fake().last("control").nums[0], control_code(3500));
    EXPECT_EQ(ints(head), (std::vector<int>{0xA5, 0x5A, 0x34, 0, 0})); // head left alone

    answer({0x90, 0x00});
    call_global("SCardControl", {bytes({0xA5, 0x5A, 0x35, 0x04, 2}), bytes({7, 8})});
    EXPECT_EQ(fake().last("control").sent, (std::vector<uint8_t>{0xA5, 0x5A, 0x35, 0x04, 2, 7, 8}));

    answer({0x6A, 0x82});
    Value err = raised_by(
        "SCardControl", {bytes({0xA5, 0x5A, 0x35, 0x01, 0}), Nil, kw("tag"), str("cmd-checkAddr")});
    EXPECT_EQ(error_message(err), "tarvo-SCardControl");
    EXPECT_EQ(string_latin1(car(error_params(err))), "cmd-checkAddr");
    EXPECT_EQ(ints(car(cdr(error_params(err)))), (std::vector<int>{106, 130}));

    answer({0x6F, 0x00});
    err = raised_by("SCardControl", {bytes({0xA5}), Nil});
    // Without a tag: argument, the error's first parameter is the text IN_SCardControl.
    EXPECT_EQ(string_latin1(car(error_params(err))), "IN_SCardControl");
}

TEST_F(CardAccess, BadFramesSendNothing) {
    // The data byte 256 fails as a conversion naming unsigned-int8, and an improper head fails as
    // a type error, both before anything is sent.
    Value err = raised_by("SCardControl", {bytes({0xA5, 0x5A}), bytes({256})});
    ASSERT_TRUE(is_failure(err, FailureKind::Conversion));
    EXPECT_EQ(string_latin1(failure_field(err, 3)), "unsigned-int8");
    EXPECT_TRUE(
        is_failure(raised_by("SCardControl", {cons(n(0xA5), n(1)), Nil}), FailureKind::Type));
    EXPECT_TRUE(fake().calls.empty());
}

TEST_F(CardAccess, TransmitReissuesAfter6CWithTheCommandHeadAndSW2) {
    answer({0x6C, 0x10});
    answer({1, 2, 0x90, 0x00});
    Value result = call_global("tarvo-SCardTransmit", {bytes({0x00, 0xB0, 0x00, 0x00, 0x00})});
    EXPECT_EQ(ints(result), (std::vector<int>{1, 2, 0x90, 0}));
    ASSERT_EQ(fake().count("transmit"), 2u);
    // After 6C 10, the command's first four bytes are sent again with 0x10 as the fifth, so 00 B0
    // 00 00 00 becomes 00 B0 00 00 10, and the second answer is the result.
    EXPECT_EQ(fake().calls[1].sent, (std::vector<uint8_t>{0x00, 0xB0, 0x00, 0x00, 0x10}));

    // A command shorter than its head keeps what it has.
    answer({0x6C, 0x04});
    answer({0x90, 0x00});
    call_global("tarvo-SCardTransmit", {bytes({0x80, 0xCA})});
    // A two-byte command keeps both bytes and gets SW2 appended: 80 CA becomes 80 CA 04.
    EXPECT_EQ(fake().last("transmit").sent, (std::vector<uint8_t>{0x80, 0xCA, 0x04}));
}

TEST_F(CardAccess, TransmitIssuesGetResponseAfter61UntilTheLastAnswer) {
    answer({0x61, 0x08});
    answer({0x61, 0x04});
    answer({9, 9, 0x90, 0x00});
    Value result = call_global("tarvo-SCardTransmit", {bytes({0x00, 0xA4, 0x04, 0x00})});
    EXPECT_EQ(ints(result), (std::vector<int>{9, 9, 0x90, 0}));
    ASSERT_EQ(fake().count("transmit"), 3u);
    // Each 61 xx is followed by a get-response command 00 C0 00 00 xx, and only the final answer
    // is returned.
    EXPECT_EQ(fake().calls[1].sent, (std::vector<uint8_t>{0x00, 0xC0, 0x00, 0x00, 0x08}));
    EXPECT_EQ(fake().calls[2].sent, (std::vector<uint8_t>{0x00, 0xC0, 0x00, 0x00, 0x04}));
}

TEST_F(CardAccess, AReissueUsesTheDefaultsNotTheFirstCallsKeywords) {
    // The first call expects 12 34; its re-issue expects 90 00 and carries the default tag.
    answer({0x61, 0x02});
    answer({0x12, 0x34});
    Value err = raised_by("tarvo-SCardTransmit",
                          {bytes({0, 0xA4, 0, 0}), kw("expect"), bytes({0x12, 0x34}), kw("tag"),
                           str("first"), kw("protocol"), sym("SCARD-PROTOCOL-T1")});
    // The first answer, 61 02, triggers a re-issue. The re-issue's answer, 12 34, fails its
    // default expectation of 90 00, so the raised error carries the default tag rather than
    // "first".
    EXPECT_EQ(error_message(err), "tarvo-SCardTransmit error");
    EXPECT_EQ(string_latin1(car(error_params(err))), "tarvo-SCardTransmit");
    // The first exchange used the T=1 record the call asked for.
    EXPECT_EQ(fake().calls[0].pci, &kFakeT1);
    EXPECT_EQ(fake().calls[1].pci, &kFakeT0); // the start binding's default protocol
}

TEST_F(CardAccess, OtherStatusWordsRaiseTheTransmitError) {
    answer({0x6A, 0x82});
    Value err = raised_by("tarvo-SCardTransmit", {bytes({0, 0xA4, 0, 0}), kw("tag"), n(7)});
    EXPECT_EQ(error_message(err), "tarvo-SCardTransmit error");
    EXPECT_EQ(car(error_params(err)), n(7));
    EXPECT_EQ(ints(car(cdr(error_params(err)))), (std::vector<int>{0x6A, 0x82}));

    answer({0x6A, 0x82});
    // With expect: default, the failing status is returned instead of raised.
    EXPECT_EQ(ints(call_global("tarvo-SCardTransmit", {bytes({0}), kw("expect"), sym("default")})),
              (std::vector<int>{0x6A, 0x82}));
    EXPECT_EQ(fake().count("transmit"), 2u);
}

TEST_F(CardAccess, AnswersTooShortForTheirReissueAreTypeErrors) {
    // An empty answer and a lone 6C have no status byte to act on and fail as type errors; a lone
    // 6A raises the ordinary transmit error.
    answer({});
    EXPECT_TRUE(is_failure(raised_by("tarvo-SCardTransmit", {bytes({0})}), FailureKind::Type));
    answer({0x6C});
    EXPECT_TRUE(is_failure(raised_by("tarvo-SCardTransmit", {bytes({0})}), FailureKind::Type));
    answer({0x6A});
    EXPECT_EQ(error_message(raised_by("tarvo-SCardTransmit", {bytes({0})})),
              "tarvo-SCardTransmit error");
    EXPECT_EQ(fake().count("transmit"), 3u);
}

TEST_F(CardAccess, ACardThatKeepsAskingIsStoppedWithAClearError) {
    for (int i = 0; i < 100; ++i)
        answer({0x61, 0x10});
    // Each 61 10 asks for another get-response; after 16 re-issues the chain is stopped with its
    // own message.
    Value err = raised_by("tarvo-SCardTransmit", {bytes({0, 0xB0, 0, 0, 0})});
    EXPECT_EQ(error_message(err), "tarvo-SCardTransmit: the card keeps asking for a re-issue");
    EXPECT_EQ(fake().count("transmit"), 17u); // the command and 16 re-issues

    // The bound counts one chain: a later exchange may re-issue again.
    fake().answers.clear();
    answer({0x6C, 0x02});
    answer({0x90, 0x00});
    EXPECT_EQ(ints(call_global("tarvo-SCardTransmit", {bytes({0, 0xB0, 0, 0, 0})})),
              (std::vector<int>{0x90, 0}));
}

TEST_F(CardAccess, RawProtocolSymbolIsRefusedByTheNativeTransmit) {
    // The error comes from the native transmit itself, and the platform never sees a call.
    Value err =
        raised_by("tarvo-SCardTransmit", {bytes({0}), kw("protocol"), sym("SCARD-PROTOCOL-RAW")});
    EXPECT_EQ(error_message(err), "tarvo-SCardTransmit :: ffffffff");
    EXPECT_TRUE(fake().calls.empty());
}

TEST_F(CardAccess, ConnectRebindsTransmitForTheActiveProtocol) {
    Value start = global_value("tarvo-SCardTransmit");
    struct Case {
        DWORD active;
        const SCARD_IO_REQUEST* record; // nullptr: the binding stays
    };
    // Active protocol 2 rebinds to a transmit that sends the T=1 record, and 1 to one that sends
    // T=0; 8 and 0 leave the start binding. Each case uses a fresh FakePlatform, which restores
    // the start binding.
    for (Case tc : {Case{2, &kFakeT1}, Case{1, &kFakeT0}, Case{8, nullptr}, Case{0, nullptr}}) {
        SCOPED_TRACE(tc.active);
        FakePlatform fresh;
        fake().connect_protocol = tc.active;
        // The connect returns the active protocol number.
        EXPECT_EQ(call_global("tarvo-SCardConnect", {str("R")}), n(static_cast<int>(tc.active)));
        Value now = global_value("tarvo-SCardTransmit");
        if (!tc.record) {
            EXPECT_EQ(now, start);
            continue;
        }
        EXPECT_NE(now, start);
        answer({0x90, 0x00});
        call_global("tarvo-SCardTransmit", {bytes({0, 0xA4, 0, 0})});
        EXPECT_EQ(fake().last("transmit").pci, tc.record);
        // A protocol given in the call still wins.
        answer({0x90, 0x00});
        call_global("tarvo-SCardTransmit", {bytes({0}), kw("protocol"), sym("SCARD-PROTOCOL-T0")});
        EXPECT_EQ(fake().last("transmit").pci, &kFakeT0);
    }
}

TEST_F(CardAccess, EachConnectMakesANewTransmitAndReconnectKeepsIt) {
    call_global("tarvo-SCardConnect", {str("R")});
    Value first = global_value("tarvo-SCardTransmit");
    call_global("tarvo-SCardConnect", {str("R")});
    Value second = global_value("tarvo-SCardTransmit");
    // Two connects with the same protocol still bind two different procedures. Reconnect and
    // disconnect keep the second one, even when reconnect reports protocol 1.
    EXPECT_NE(first, second);
    EXPECT_TRUE(is_procedure(second));
    fake().reconnect_protocol = 1;
    call_global("tarvo-SCardReconnect", {});
    call_global("tarvo-SCardDisconnect", {});
    EXPECT_EQ(global_value("tarvo-SCardTransmit"), second);
}

TEST_F(CardAccess, AReissueGoesThroughTheCurrentBinding) {
    fake().connect_protocol = 2;
    call_global("tarvo-SCardConnect", {str("R")});
    // The start procedure, called directly, re-issues through the T=1 binding.
    Value start = provided_tool_procedure("tarvo-SCardTransmit");
    answer({0x61, 0x02});
    answer({0x90, 0x00});
    // The start procedure sends its own exchange with T=0, but its re-issue goes through the
    // global tarvo-SCardTransmit, which the connect bound to T=1.
    apply(start, {bytes({0, 0xA4, 0, 0})});
    EXPECT_EQ(fake().calls[1].pci, &kFakeT0);
    EXPECT_EQ(fake().calls[2].pci, &kFakeT1);
}

TEST_F(CardAccess, SetTransmitProtocolMakesAProcedureWithThatDefault) {
    Value t1 = call_global("set-transmit-protocol", {sym("SCARD-PROTOCOL-T1")});
    Value t1_again = call_global("set-transmit-protocol", {sym("SCARD-PROTOCOL-T1")});
    // Each call makes a new procedure.
    EXPECT_NE(t1, t1_again);
    answer({0x90, 0x00});
    EXPECT_EQ(ints(apply(t1, {bytes({1, 2})})), (std::vector<int>{0x90, 0}));
    EXPECT_EQ(fake().last("transmit").pci, &kFakeT1);
    answer({0x6A, 0x82});
    // This fails on its argument count before reaching the platform, so the 6A 82 queued above is
    // left for the T=1 procedure below.
    Value err = raised_by("tarvo-SCardTransmit", {}); // needs its command
    EXPECT_TRUE(is_failure(err, FailureKind::WrongNumberOfArguments));
    Value raised = False;
    EXPECT_FALSE(catch_raised([&] { apply(t1, {bytes({1}), kw("tag"), str("t")}); }, raised));
    EXPECT_EQ(error_message(raised), "tarvo-SCardTransmit error");
}

// A connect with T=0 or T=1 binds a new transmit procedure to tarvo-SCardTransmit; its
// failures show that name, not the procedure that made it.
TEST_F(CardAccess, AFailingTransmitIsShownByTheNameThatHoldsIt) {
    // Protocol 0 keeps the start binding while 1 and 2 bind new procedures, and all three show the
    // same name in the failure text.
    for (DWORD protocol : {DWORD{0}, DWORD{1}, DWORD{2}}) {
        SCOPED_TRACE(protocol);
        fake().connect_protocol = protocol;
        call_global("tarvo-SCardConnect", {str("R")});
        Value err = raised_by("tarvo-SCardTransmit", {});
        EXPECT_EQ(string_utf8(make_string(failure_display_text(err))),
                  "Wrong number of arguments passed to procedure\n(tarvo-SCardTransmit)\n");
    }
}

TEST_F(CardAccess, WithsafeDisconnectsThenConnectsDirectWithoutProtocols) {
    fake().connect_protocol = 0;
    EXPECT_EQ(call_global("SCardConnect-withsafe", {str("Boot Reader")}), n(0));
    // The withsafe connect disconnects with disposition 2, then connects with share 3 and
    // protocols 0, and returns the active protocol.
    EXPECT_EQ(fake().fns(), (std::vector<std::string>{"disconnect", "connect"}));
    EXPECT_EQ(fake().last("disconnect").nums, (std::vector<uint64_t>{2}));
    EXPECT_EQ(fake().last("connect").nums, (std::vector<uint64_t>{3, 0}));
    EXPECT_EQ(fake().last("connect").reader, std::optional<std::string>("Boot Reader"));
}

TEST_F(CardAccess, WithsafeFailureIsNotRetried) {
    fake().disconnect_rv = static_cast<LONG>(0x80100003);
    fake().connect_rv = static_cast<LONG>(0x80100009);
    // The failing disconnect is passed over. The connect's code appears in hex in the message,
    // with no parameters, after a single attempt.
    Value err = raised_by("SCardConnect-withsafe", {str("Gone")});
    EXPECT_EQ(error_message(err), "tarvo-SCardConnect :: 80100009");
    EXPECT_TRUE(error_params(err).is_nil());
    EXPECT_EQ(fake().count("connect"), 1u);
}

TEST_F(CardAccess, ListingTurnsNoReaderIntoTheEmptyList) {
    // The listing is a multi-string: each name ends with a zero byte and the list ends with one
    // more, giving A and B.
    fake().listing = std::string("A\0B\0\0", 5);
    Value readers = call_global("tarvo-SCardListReaders", {});
    ASSERT_EQ(list_length(readers), 2);
    EXPECT_EQ(string_latin1(car(readers)), "A");

    fake().list_rv = static_cast<LONG>(0x8010002E);
    // This platform code becomes the empty list; the next one is raised with one parameter, the
    // empty list.
    EXPECT_TRUE(call_global("tarvo-SCardListReaders", {}).is_nil());

    fake().list_rv = static_cast<LONG>(0x8010001D);
    Value err = raised_by("tarvo-SCardListReaders", {});
    EXPECT_EQ(error_message(err), "tarvo-SCardListReaders :: 8010001d");
    Value params = error_params(err);
    ASSERT_EQ(list_length(params), 1);
    EXPECT_TRUE(car(params).is_nil());
}

// Raises the message the listing treats as no reader, with a parameter added.
Value raise_error_with_params(Call&) {
    raise_error("tarvo-SCardListReaders :: 8010002e", {n(1)});
}

Value raise_heap(Call&) {
    raise_heap_overflow();
}

TEST_F(CardAccess, ListingCatcherPassesOtherFailuresOn) {
    // The real internal procedure is kept here and bound back before the last check, so later
    // tests see it.
    Value internal = global_value("tarvo-SCardListReaders-internal");
    // The message alone decides: the no-reader text with parameters is still no reader.
    define_global("tarvo-SCardListReaders-internal",
                  make_host("t-list-params", raise_error_with_params, 0, 0));
    EXPECT_TRUE(call_global("tarvo-SCardListReaders", {}).is_nil());
    define_global("tarvo-SCardListReaders-internal", make_host("t-list-heap", raise_heap, 0, 0));
    Value err = raised_by("tarvo-SCardListReaders", {});
    define_global("tarvo-SCardListReaders-internal", internal);
    // Any other failure, such as a heap overflow, passes through the listing with its kind
    // unchanged.
    EXPECT_TRUE(is_failure(err, FailureKind::HeapOverflow));
}

} // namespace
} // namespace rf::test
