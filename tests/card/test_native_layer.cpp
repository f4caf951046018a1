/*
 * Drives the card procedures through call_global and raised_by against a scripted PC/SC fake, and
 * checks both what reaches the platform and what comes back. Each call into the fake is recorded
 * as a PlatformCall, and the tests compare its target, nums, reader, sent bytes and memory.
 * Results are scripted through fields such as the *_rv codes, listing and the answers queue. The
 * global card_connection holds the context, card handle, raw reader listing and reader-name array
 * that the procedures share, so establish, list, connect and release are run in the order the code
 * depends on. Rejected arguments are checked both for the raised failure and for leaving no
 * recorded call.
 */
#include "card/native_state.h"
#include "card/pcsc_api.h"
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "fake_pcsc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rf::test {
namespace {

// Each test gets its own FakePlatform member, built before the test body runs.
class NativeLayer : public ::testing::Test {
  protected:
    FakePlatform platform;
};

// Windows codes add the function shifted left by two to 0x310000: 3500 * 4 = 14000 = 0x36B0 gives
// 0x3136B0, and 1 gives 0x310004. The pcsclite form maps both 3500 and 1 to 0x42000001 but keeps
// 3400 in the low bits (0xD48 = 3400). control_code picks the form that matches the build
// platform.
TEST(ControlCodes, FollowThePlatform) {
    EXPECT_EQ(windows_control_code(3500), 0x3136B0u);
    EXPECT_EQ(windows_control_code(1), 0x310004u);
    EXPECT_EQ(pcsclite_control_code(3500), 0x42000001u);
    EXPECT_EQ(pcsclite_control_code(1), 0x42000001u);
    EXPECT_EQ(pcsclite_control_code(3400), 0x42000D48u);
#ifdef _WIN32
    EXPECT_EQ(control_code(3500), 0x3136B0u);
#else
    EXPECT_EQ(control_code(3500), 0x42000001u);
#endif
}

// Establish returns Void and stores the handle the fake hands out in g_hContext, which the later
// listing and release calls use.
TEST_F(NativeLayer, EstablishUsesTheSystemScopeAndKeepsTheContext) {
    EXPECT_EQ(call_global("tarvo-SCardEstablishContext", {}), Void);
    const PlatformCall& c = fake().last("establish");
    EXPECT_EQ(c.nums, (std::vector<uint64_t>{2, 1, 1})); // scope 2, both reserved null
    EXPECT_EQ(card_connection.g_hContext, fake().next_context);
}

// Every failed platform call raises "<tag> :: <code in hex>" with no parameters.
TEST_F(NativeLayer, FailedCallsRaiseTheirTagAndCode) {
    // Each case scripts one failing result, calls the named procedure with valid arguments and
    // names the exact message it expects. The listing tag drops the -internal suffix, and the
    // transmit and control tags carry no tarvo- prefix.
    struct Case {
        const char* name;
        std::function<void()> script;
        std::string proc;
        std::vector<Value> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"establish",
         [] { fake().establish_rv = static_cast<LONG>(0x8010001D); },
         "tarvo-SCardEstablishContext",
         {},
         "tarvo-SCardEstablishContext :: 8010001d"},
        {"listing, no reader",
         [] { fake().list_rv = static_cast<LONG>(0x8010002E); },
         "tarvo-SCardListReaders-internal",
         {},
         "tarvo-SCardListReaders :: 8010002e"},
        {"connect",
         [] { fake().connect_rv = static_cast<LONG>(0x8010000C); },
         "tarvo-SCardConnect-internal",
         {str("R"), Value::fixnum(2), Value::fixnum(3)},
         "tarvo-SCardConnect :: 8010000c"},
        {"reconnect",
         [] { fake().reconnect_rv = static_cast<LONG>(0x80100069); },
         "tarvo-SCardReconnect-internal",
         {Value::fixnum(2), Value::fixnum(3), Value::fixnum(2)},
         "tarvo-SCardReconnect :: 80100069"},
        {"transmit",
         [] {
             // A scripted answer is a result code, the answer bytes and an optional reported
             // length; here only the code is set.
             fake().answers.push_back({static_cast<LONG>(0x80100016), {}, {}});
         },
         "tarvo-SCardTransmit-internal",
         {bytes({0, 0xA4, 0, 0}), Value::fixnum(1)},
         "SCardTransmit :: 80100016"},
        {"control",
         [] {
             fake().answers.push_back({static_cast<LONG>(0x80100016), {}, {}});
         },
         "tarvo-SCardControl-internal",
         {bytes({0xA5, 0x5A}), Value::fixnum(3500)},
         "SCardControl :: 80100016"},
        {"control refused by the driver",
         [] {
             // A control result of 1 is not formatted as a code but raises the fixed replug
             // message.
             fake().answers.push_back({1, {}, {}});
         },
         "tarvo-SCardControl-internal",
         {bytes({0xA5, 0x5A}), Value::fixnum(3500)},
         "Regedit changed,Please replug reader!"},
        {"control, small code",
         [] {
             // Nil as the command is accepted and sent as zero bytes, and the result 0x10 is
             // printed in hex without leading zeros.
             fake().answers.push_back({0x10, {}, {}});
         },
         "tarvo-SCardControl-internal",
         {Nil, Value::fixnum(1)},
         "SCardControl :: 10"},
    };
    // Each case builds its own FakePlatform before running its script.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        FakePlatform fresh;
        tc.script();
        Value err = raised_by(tc.proc, tc.args);
        EXPECT_EQ(error_message(err), tc.message);
        // Platform failures carry no parameter list, unlike the conversion failures below, which
        // carry a position.
        EXPECT_TRUE(error_params(err).is_nil());
    }
}

TEST_F(NativeLayer, TransmitWithAnUnknownProtocolRaisesBeforeSending) {
    // Only 1, 2 and 0x10000 name a protocol record (see the transmit test below). Any other value,
    // including negative ones and values above 16 bits, raises the code ffffffff before the
    // platform is called.
    for (int protocol : {0, 3, 4, 8, -1, 65537}) {
        Value err =
            raised_by("tarvo-SCardTransmit-internal", {bytes({0}), Value::fixnum(protocol)});
        EXPECT_EQ(error_message(err), "tarvo-SCardTransmit :: ffffffff") << protocol;
    }
    // None of the six attempts reaches the platform.
    EXPECT_TRUE(fake().calls.empty());
}

// Arguments that cannot be converted raise the native-conversion failure for their
// position, and nothing reaches the platform.
TEST_F(NativeLayer, UnconvertibleArgumentsRaiseConversionFailuresAndSendNothing) {
    // position is the 1-based argument index stored in field 2 of the conversion failure;
    // native_type, when given, is compared with field 3.
    struct Case {
        const char* name;
        std::string proc;
        std::vector<Value> args;
        int position;
        std::string native_type; // empty: not checked
    };
    // A list ending in 3 instead of nil, so the converter cannot walk a byte list to its end.
    Value improper = cons(Value::fixnum(1), cons(Value::fixnum(2), Value::fixnum(3)));
    Value two = Value::fixnum(2);
    // Names must be strings of 8-bit characters without a zero byte. Integers must fit a signed
    // 32-bit value, so 2^31 fails while INT32_MAX passes, and even a real equal to 2 is refused. A
    // bad byte reports unsigned-int8, while an improper or non-list command reports Unknown error.
    // In the last byte case the 256 is met before the improper tail, so the byte check decides.
    const std::vector<Case> cases = {
        {"name not a string", "tarvo-SCardConnect-internal", {Value::fixnum(5), two, two}, 1, ""},
        {"name above 8 bits",
         "tarvo-SCardConnect-internal",
         {make_string(std::u32string(U"R\u0100")), two, two},
         1,
         ""},
        {"name with a zero",
         "tarvo-SCardConnect-internal",
         {make_string(std::u32string(U"A\0B", 3)), two, two},
         1,
         ""},
        {"share mode a string", "tarvo-SCardConnect-internal", {str("R"), str("2"), two}, 2, ""},
        {"share mode 2^31",
         "tarvo-SCardConnect-internal",
         {str("R"), make_integer(1LL << 31), two},
         2,
         ""},
        {"share mode a real",
         "tarvo-SCardConnect-internal",
         {str("R"), make_flonum(2.0), two},
         2,
         ""},
        {"protocols a symbol",
         "tarvo-SCardConnect-internal",
         {str("R"), two, sym("SCARD-PROTOCOL-T1")},
         3,
         ""},
        {"reconnect init", "tarvo-SCardReconnect-internal", {two, two, Nil}, 3, ""},
        {"disconnect", "tarvo-SCardDisconnect-internal", {True}, 1, ""},
        {"transmit byte 256",
         "tarvo-SCardTransmit-internal",
         {bytes({0, 256}), Value::fixnum(1)},
         1,
         "unsigned-int8"},
        {"transmit improper",
         "tarvo-SCardTransmit-internal",
         {improper, Value::fixnum(1)},
         1,
         "Unknown error"},
        {"transmit protocol", "tarvo-SCardTransmit-internal", {bytes({0}), str("T0")}, 2, ""},
        {"control byte -1",
         "tarvo-SCardControl-internal",
         {bytes({-1}), Value::fixnum(3500)},
         1,
         "unsigned-int8"},
        {"control not a list",
         "tarvo-SCardControl-internal",
         {str("A55A"), Value::fixnum(3500)},
         1,
         "Unknown error"},
        {"control bad byte before an improper end",
         "tarvo-SCardControl-internal",
         {cons(Value::fixnum(256), Value::fixnum(3)), Value::fixnum(3500)},
         1,
         "unsigned-int8"},
        {"control function too big",
         "tarvo-SCardControl-internal",
         {bytes({1}), make_integer(1LL << 40)},
         2,
         ""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Value err = raised_by(tc.proc, tc.args);
        // ASSERT ends this case before fields are read from something that is not a conversion
        // failure.
        ASSERT_TRUE(is_failure(err, FailureKind::Conversion));
        EXPECT_EQ(failure_field(err, 2), Value::fixnum(tc.position));
        if (!tc.native_type.empty()) {
            EXPECT_EQ(string_latin1(failure_field(err, 3)), tc.native_type);
        }
    }
    // Conversion runs before any platform call, so no case leaves a record.
    EXPECT_TRUE(fake().calls.empty());
}

// Connect takes three arguments and establish none; the count check also comes before the
// platform.
TEST_F(NativeLayer, WrongArgumentCountsReachNoPlatform) {
    EXPECT_TRUE(is_failure(raised_by("tarvo-SCardConnect-internal", {str("R"), Value::fixnum(2)}),
                           FailureKind::WrongNumberOfArguments));
    EXPECT_TRUE(is_failure(raised_by("tarvo-SCardEstablishContext", {Nil}),
                           FailureKind::WrongNumberOfArguments));
    EXPECT_TRUE(fake().calls.empty());
}

// INT32_MAX and INT32_MIN are both accepted; the fake records INT32_MIN as its 32-bit pattern
// 0x80000000.
TEST_F(NativeLayer, IntegerArgumentsCoverTheSigned32BitRange) {
    call_global("tarvo-SCardConnect-internal",
                {str("R"), make_integer(static_cast<long long>(INT32_MAX)),
                 make_integer(static_cast<long long>(INT32_MIN))});
    EXPECT_EQ(fake().last("connect").nums, (std::vector<uint64_t>{0x7FFFFFFFu, 0x80000000u}));
}

TEST_F(NativeLayer, ListingWalksTheMultiString) {
    // msz is the raw multi-string the fake lists; length, when set, is reported in place of the
    // string's own size.
    struct Case {
        const char* name;
        std::string msz;
        std::optional<DWORD> length;
        std::vector<std::string> readers;
    };
    // 130 names, each ending in a zero, then the closing zero: more names than the reader array
    // keeps.
    std::string many;
    for (int i = 0; i < 130; ++i) {
        many += "Reader ";
        many += std::to_string(i);
        many += '\0';
    }
    many += '\0';
    // With length 3, only A, its zero and B fall inside the reported size, so B has no terminator
    // and is dropped. "AB" without any zero gives no name, and the empty and single-zero listings
    // give none.
    const std::vector<Case> cases = {
        {"two names", std::string("A\0B\0\0", 5), {}, {"A", "B"}},
        {"one name", std::string("Sim Reader 00 00\0\0", 18), {}, {"Sim Reader 00 00"}},
        {"length 1", std::string("\0", 1), {}, {}},
        {"length 0", std::string(), {}, {}},
        {"length cuts the second name", std::string("A\0B\0\0", 5), 3, {"A"}},
        {"name without its zero byte", std::string("AB"), {}, {}},
        {"more than 127 names", many, {}, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        FakePlatform fresh;
        fake().listing = tc.msz;
        fake().listing_length = tc.length;
        std::vector<std::string> got =
            latin1_texts(call_global("tarvo-SCardListReaders-internal", {}));
        // Only the first 127 names are kept, and slot 127 stays null as the array's end marker.
        if (std::string(tc.name) == "more than 127 names") {
            ASSERT_EQ(got.size(), 127u);
            EXPECT_EQ(got.back(), "Reader 126");
            EXPECT_EQ(card_connection.g_readerArray[127], nullptr);
        } else {
            EXPECT_EQ(got, tc.readers);
        }
        const PlatformCall& c = fake().last("list");
        EXPECT_EQ(c.nums[0], 1u); // no group filter
    }
}

// The returned strings are copies that stay readable after release has handed the platform's
// listing back.
TEST_F(NativeLayer, ListingNamesAreCopiesThatOutliveTheRelease) {
    fake().listing = std::string("A\0B\0\0", 5);
    call_global("tarvo-SCardEstablishContext", {});
    Value readers = call_global("tarvo-SCardListReaders-internal", {});
    call_global("tarvo-SCardReleaseContext", {});
    EXPECT_EQ(latin1_texts(readers), (std::vector<std::string>{"A", "B"}));
}

TEST_F(NativeLayer, ReleaseHandsBackListingAndContextExactlyOnce) {
    fake().listing = std::string("A\0\0", 3);
    call_global("tarvo-SCardEstablishContext", {});
    call_global("tarvo-SCardListReaders-internal", {});
    const void* listing = card_connection.g_mszReaders;
    ASSERT_NE(listing, nullptr);

    EXPECT_EQ(call_global("tarvo-SCardReleaseContext", {}), Void);
    // Release frees the listing against the context before it releases the context itself.
    EXPECT_EQ(fake().fns(), (std::vector<std::string>{"establish", "list", "free", "release"}));
    EXPECT_EQ(fake().last("free").memory, listing);
    EXPECT_EQ(fake().last("free").target, fake().next_context);
    EXPECT_EQ(fake().last("release").target, fake().next_context);

    // A second release (as after a failed listing) hands nothing back again.
    fake().calls.clear();
    // After one release nothing is left to hand back, so a second release makes no platform call
    // and frees nothing twice.
    EXPECT_EQ(call_global("tarvo-SCardReleaseContext", {}), Void);
    EXPECT_TRUE(fake().calls.empty());
    EXPECT_EQ(fake().bad_frees, 0);
    EXPECT_TRUE(fake().live.empty());
    EXPECT_EQ(card_connection.g_readerArray[0], nullptr); // no name points into the freed listing
}

// The listing that fails after the second establish must not free the listing already freed by the
// first release, so only the new context 0x777 is released.
TEST_F(NativeLayer, ReleaseAfterAFailedListingReleasesOnlyTheNewContext) {
    fake().listing = std::string("A\0\0", 3);
    call_global("tarvo-SCardEstablishContext", {});
    call_global("tarvo-SCardListReaders-internal", {});
    call_global("tarvo-SCardReleaseContext", {});
    fake().next_context = 0x777;
    call_global("tarvo-SCardEstablishContext", {});
    fake().list_rv = static_cast<LONG>(0x8010002E);
    raised_by("tarvo-SCardListReaders-internal", {});
    fake().calls.clear();
    call_global("tarvo-SCardReleaseContext", {});
    EXPECT_EQ(fake().fns(), (std::vector<std::string>{"release"}));
    EXPECT_EQ(fake().last("release").target, 0x777u);
    EXPECT_EQ(fake().bad_frees, 0);
}

// Release returns Void even when the platform reports a failure for it.
TEST_F(NativeLayer, ReleaseIgnoresPlatformFailures) {
    fake().listing = std::string("A\0\0", 3);
    fake().release_rv = static_cast<LONG>(0x80100003);
    call_global("tarvo-SCardEstablishContext", {});
    call_global("tarvo-SCardListReaders-internal", {});
    EXPECT_EQ(call_global("tarvo-SCardReleaseContext", {}), Void);
}

// Failed listing and connect calls keep the names from the last good listing: slot 0 still points
// at the same copy and slot 1 still reads B.
TEST_F(NativeLayer, FailedListingOrConnectLeavesTheReaderArray) {
    fake().listing = std::string("A\0B\0\0", 5);
    call_global("tarvo-SCardListReaders-internal", {});
    char* first = card_connection.g_readerArray[0];
    fake().list_rv = static_cast<LONG>(0x8010001D);
    raised_by("tarvo-SCardListReaders-internal", {});
    fake().connect_rv = static_cast<LONG>(0x80100009);
    raised_by("tarvo-SCardConnect-internal", {str("A"), Value::fixnum(2), Value::fixnum(3)});
    EXPECT_EQ(card_connection.g_readerArray[0], first);
    EXPECT_STREQ(card_connection.g_readerArray[1], "B");
}

// Before establish the stored context is 0, and listing and connect pass that value.
TEST_F(NativeLayer, ListingAndConnectBeforeEstablishPassContextZero) {
    fake().list_rv = static_cast<LONG>(0x80100003);
    EXPECT_EQ(error_message(raised_by("tarvo-SCardListReaders-internal", {})),
              "tarvo-SCardListReaders :: 80100003");
    EXPECT_EQ(fake().last("list").target, 0u);
    fake().connect_rv = static_cast<LONG>(0x80100003);
    raised_by("tarvo-SCardConnect-internal", {str("A"), Value::fixnum(2), Value::fixnum(3)});
    EXPECT_EQ(fake().last("connect").target, 0u);
}

// Connect returns the active protocol the platform reports and passes share mode and protocols in
// that order. It keeps the new card handle for later reconnect, disconnect and control calls. The
// 0xE9 byte in the name reaches the platform unchanged.
TEST_F(NativeLayer, ConnectPassesItsArgumentsAndKeepsTheNewHandle) {
    call_global("tarvo-SCardEstablishContext", {});
    fake().connect_protocol = 1;
    Value active = call_global("tarvo-SCardConnect-internal",
                               {str("Reader \xE9"), Value::fixnum(2), Value::fixnum(3)});
    EXPECT_EQ(active, Value::fixnum(1));
    const PlatformCall& c = fake().last("connect");
    EXPECT_EQ(c.target, fake().next_context);
    EXPECT_EQ(c.reader, std::optional<std::string>("Reader \xE9"));
    EXPECT_EQ(c.nums, (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(card_connection.g_hCard, fake().next_card);

    call_global("tarvo-SCardConnect-internal", {False, Value::fixnum(3), Value::fixnum(0)});
    EXPECT_FALSE(fake().last("connect").reader.has_value()); // false passes no name
}

// Reconnect passes its three integers in order against the stored card handle and returns the
// protocol the platform reports.
TEST_F(NativeLayer, ReconnectAndDisconnectUseTheCardHandle) {
    call_global("tarvo-SCardConnect-internal", {str("A"), Value::fixnum(2), Value::fixnum(3)});
    fake().reconnect_protocol = 2;
    EXPECT_EQ(call_global("tarvo-SCardReconnect-internal",
                          {Value::fixnum(1), Value::fixnum(2), Value::fixnum(1)}),
              Value::fixnum(2));
    EXPECT_EQ(fake().last("reconnect").target, fake().next_card);
    EXPECT_EQ(fake().last("reconnect").nums, (std::vector<uint64_t>{1, 2, 1}));
    EXPECT_EQ(call_global("tarvo-SCardDisconnect-internal", {Value::fixnum(2)}), Void);
    EXPECT_EQ(fake().last("disconnect").target, fake().next_card);
    EXPECT_EQ(card_connection.g_hCard, fake().next_card); // the handle stays after a disconnect
}

// Disconnect before any connect passes handle 0 and returns Void despite the scripted failure.
TEST_F(NativeLayer, DisconnectBeforeAnyConnectUsesHandleZeroAndIgnoresTheFailure) {
    fake().disconnect_rv = static_cast<LONG>(0x80100003);
    EXPECT_EQ(call_global("tarvo-SCardDisconnect-internal", {Value::fixnum(2)}), Void);
    EXPECT_EQ(fake().last("disconnect").target, 0u);
    EXPECT_EQ(fake().last("disconnect").nums, (std::vector<uint64_t>{2}));
}

// Protocol 1 selects the T0 record, 2 the T1 record and 0x10000 the raw record; each call offers
// 264 bytes of room for the answer.
TEST_F(NativeLayer, TransmitChoosesTheProtocolRecordAndReturnsTheAnswer) {
    struct Case {
        int protocol;
        const SCARD_IO_REQUEST* record;
    };
    for (Case tc : {Case{1, &kFakeT0}, Case{2, &kFakeT1}, Case{0x10000, &kFakeRaw}}) {
        fake().answers.push_back({0, {0x6F, 0x00, 0x90, 0x00}, {}});
        Value answer = call_global(
            "tarvo-SCardTransmit-internal",
            {bytes({0, 0xA4, 4, 0}), make_integer(static_cast<long long>(tc.protocol))});
        EXPECT_EQ(ints(answer), (std::vector<int>{0x6F, 0, 0x90, 0})) << tc.protocol;
        const PlatformCall& c = fake().last("transmit");
        EXPECT_EQ(c.pci, tc.record) << tc.protocol;
        EXPECT_EQ(c.sent, (std::vector<uint8_t>{0, 0xA4, 4, 0}));
        EXPECT_EQ(c.nums[0], 264u); // room for the answer
    }
}

// Transmit and control share the answer handling: an empty answer gives an empty list, 264 bytes
// come back whole, and a reported length of 300 is cut to the 264-byte room.
TEST_F(NativeLayer, AnswersOfEveryLengthComeBackWhole) {
    std::vector<uint8_t> full(264);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {"empty", {0, {}, {}}, 0},
        {"264 bytes", {0, full, {}}, 264},
        {"a length beyond the room is cut to the room", {0, full, 300}, 264},
    };
    for (const Case& tc : cases) {
        for (const char* proc : {"tarvo-SCardTransmit-internal", "tarvo-SCardControl-internal"}) {
            SCOPED_TRACE(std::string(tc.name) + " " + proc);
            fake().answers.push_back(tc.answer);
            Value fn = std::string(proc) == "tarvo-SCardTransmit-internal" ? Value::fixnum(1)
                                                                           : Value::fixnum(3500);
            // Nil is passed as the command, which becomes a command of zero bytes.
            std::vector<int> got = ints(call_global(proc, {Nil, fn}));
            ASSERT_EQ(got.size(), tc.expected);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], full[i]);
        }
    }
    EXPECT_TRUE(fake().last("control").sent.empty()); // a command of 0 bytes
}

// Control uses the card handle from connect and passes control_code(function) rather than the raw
// function number, with the same 264-byte room.
TEST_F(NativeLayer, ControlSendsTheCommandWithThePlatformsCode) {
    call_global("tarvo-SCardConnect-internal", {str("A"), Value::fixnum(2), Value::fixnum(3)});
    for (int function : {3500, 1}) {
        fake().answers.push_back({0, {0x01, 0x05, 0x90, 0x00}, {}});
        Value answer = call_global("tarvo-SCardControl-internal",
                                   {bytes({0xA5, 0x5A, 0x34, 0, 0}), Value::fixnum(function)});
        EXPECT_EQ(ints(answer), (std::vector<int>{1, 5, 0x90, 0}));
        const PlatformCall& c = fake().last("control");
        EXPECT_EQ(c.target, fake().next_card);
        EXPECT_EQ(c.nums, (std::vector<uint64_t>{control_code(function), 264}));
        EXPECT_EQ(c.sent, (std::vector<uint8_t>{0xA5, 0x5A, 0x34, 0, 0}));
    }
}

// Handler for the next test: whatever failure it receives, it returns the symbol handled.
Value return_marker(Call&) {
    return sym("handled");
}

// A handler that returns ends the native operation with its value: the platform work
// stops where the failure was raised.
TEST_F(NativeLayer, AHandlerThatReturnsEndsTheOperation) {
    // A host procedure taking exactly one argument, installed as handler for the scope of this
    // test.
    Value handler = make_host("t-card-handler", return_marker, 1, 1);
    HandlerScope scope(handler);
    // Control result 1 raises the replug failure, and the handler's value becomes the call's
    // result.
    fake().answers.push_back({1, {}, {}});
    EXPECT_EQ(call_global("tarvo-SCardControl-internal", {bytes({1}), Value::fixnum(3500)}),
              sym("handled"));
    // Protocol 9 raises before anything is sent, so the handler's value is returned and no
    // transmit is recorded.
    EXPECT_EQ(call_global("tarvo-SCardTransmit-internal", {bytes({1}), Value::fixnum(9)}),
              sym("handled"));
    EXPECT_EQ(fake().count("transmit"), 0u);
}

} // namespace
} // namespace rf::test
