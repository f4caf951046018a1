/*
 * Checks how a reader name is scored against the boot name, how the boot reader is searched for,
 * and the jump to the boot reader, all against the scripted world of FlowTest. BootSearch makes
 * every BootName question answer "Card Boot 00" and counts log entries by name. JumpToBoot also
 * scripts the ftcode pair, a zero JumpBootSleep and a listing holding only the boot reader. Tests
 * that loop reset the world for each case, which wipes the package answers, so each case scripts
 * them again before calling.
 */
#include "tool/flow_fixture.h"

#include <cmath>
#include <limits>

namespace rf::test {
namespace {

class BootSearch : public FlowTest {
  protected:
    void SetUp() override {
        FlowTest::SetUp();
        // Every search attempt asks the package for this name, so each reader is scored against
        // "Card Boot 00".
        answer("BootName", {str("Card Boot 00")});
    }
    // Counts the log entries equal to `entry`, with printed texts left out by calls(), e.g. how
    // many listing attempts were made.
    int count(std::string_view entry) const {
        int n = 0;
        for (const std::string& c : calls())
            n += c == entry;
        return n;
    }
};

TEST_F(BootSearch, ScoreIsTheCommonStartOverTheReaderNameLength) {
    const std::string boot12 = "Card Boot 00";
    struct Case {
        std::string reader, boot, score;
    };
    // The score is the length of the common start, with only a to z folded, over the reader name
    // length: "Card Reader 00" shares "Card " (5 of 14) giving 5/14; a 24-character reader sharing
    // 12 gives 1/2; an empty reader gives 0, not a division failure.
    const std::vector<Case> cases = {
        {"Card Reader 00", "Card Boot 00", "5/14"},
        {"Card Boot 00", "Card Boot 00", "1"},
        {"card boot 00", "CARD BOOT 00", "1"},
        {"Card", "Card Boot 00", "1"},
        {boot12 + "abcdefghijkl", boot12, "1/2"},
        {boot12 + "abcdefghijk", boot12, "12/23"},
        {"Card Boot 00 extra", "Card Boot 00", "2/3"},
        {"Xard Boot 00", "Card Boot 00", "0"},
        {"Card", "", "0"},
        {"", "Card", "0"},
        {"\xe9t\xe9", "\xc9T\xc9", "0"}, // only a to z are folded
        {"_x", "_X", "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reader + " / " + k.boot);
        EXPECT_EQ(number_to_string(boot_name_score(str(k.reader), str(k.boot))), k.score);
    }
}

TEST_F(BootSearch, ScoreOfANonTextIsATypeError) {
    Value r = raised([] { boot_name_score(int_value(1), str("Card")); });
    EXPECT_TRUE(is_failure(r, FailureKind::Type)) << compact_text(r);
    r = raised([] { boot_name_score(str("Card"), False); });
    EXPECT_TRUE(is_failure(r, FailureKind::Type)) << compact_text(r);
}

TEST_F(BootSearch, TheBestScoreAboveOneHalfWinsFirstOfEqualsFirst) {
    struct Case {
        std::vector<std::string> listing;
        std::string chosen;
    };
    // "Card" and "Card Boot 00" both score 1, so the one listed first wins; the 23-character names
    // score 12/23, just above one half.
    const std::vector<Case> cases = {
        {{"Card Reader 00", "Card Boot 00"}, "\"Card Boot 00\""},
        {{"Card", "Card Boot 00"}, "\"Card\""},
        {{"Card Boot 00", "CARD BOOT 00"}, "\"Card Boot 00\""},
        {{"Card Boot 00 abcdefghij", "Other"}, "\"Card Boot 00 abcdefghij\""}, // 12/23
        {{"Other", "Card Boot 00abcdefghijk"}, "\"Card Boot 00abcdefghijk\""}, // 12/23
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.chosen);
        // Resetting the world also drops the package answers, so BootName is scripted again right
        // after.
        w = World{};
        answer("BootName", {str("Card Boot 00")});
        w.listings.push_back(string_list(k.listing));
        std::string out = transcript([&] { EXPECT_EQ(raised([] { find_boot_reader(); }), False); });
        EXPECT_EQ(compact_text(run_state().selected_reader), k.chosen);
        EXPECT_EQ(out, "");
        // A reader found at the first attempt costs one BootName question, one listing and no
        // pause.
        EXPECT_EQ(calls(),
                  (std::vector<std::string>{"package BootName", "tarvo-SCardListReaders"}));
        EXPECT_TRUE(w.waits.empty());
    }
}

TEST_F(BootSearch, ExactlyOneHalfIsNotEnough) {
    // The 24-character name scores exactly 12/24 and the other 0, so nothing qualifies; the
    // listing repeats, so every one of the 11 attempts sees the same two names.
    readers({{"Card Boot 00abcdefghijkl", "Other Reader"}});
    Value r = raised([] { find_boot_reader(); });
    ASSERT_TRUE(is_error_object(r));
    EXPECT_EQ(compact_text(failure_field(r, 0)), "\"BootReader Not Found\"");
    EXPECT_EQ(count("tarvo-SCardListReaders"), 11);
}

TEST_F(BootSearch, ReaderFoundAtTheThirdAttemptAfterTwoPauses) {
    readers({{}, {"Card Reader 00"}, {"Card Reader 00", "Card Boot 00"}});
    std::string out = transcript([&] { EXPECT_EQ(raised([] { find_boot_reader(); }), False); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(compact_text(run_state().selected_reader), "\"Card Boot 00\"");
    // Each failed attempt is followed by a one-second pause; the third attempt succeeds and needs
    // none.
    EXPECT_EQ(w.waits, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"package BootName", "tarvo-SCardListReaders",
                                                 "package BootName", "tarvo-SCardListReaders",
                                                 "package BootName", "tarvo-SCardListReaders"}));
}

TEST_F(BootSearch, NoReaderAtAllGivesUpAfterElevenAttemptsAndElevenPauses) {
    readers({{}});
    std::string out;
    Value r = False;
    out = transcript([&] { r = raised([] { find_boot_reader(); }); });
    ASSERT_TRUE(is_error_object(r));
    EXPECT_EQ(compact_text(failure_field(r, 0)), "\"BootReader Not Found\"");
    EXPECT_EQ(failure_field(r, 1), Nil);
    EXPECT_EQ(out, "");
    // The pause comes after the last failed attempt as well, so there are as many pauses as
    // attempts before the error is raised.
    EXPECT_EQ(w.waits, std::vector<double>(11, 1.0));
    EXPECT_EQ(count("package BootName"), 11);
    EXPECT_EQ(count("tarvo-SCardListReaders"), 11);
    // A failed search leaves no reader selected.
    EXPECT_EQ(run_state().selected_reader, False);
}

class JumpToBoot : public BootSearch {
  protected:
    void SetUp() override {
        BootSearch::SetUp();
        answer("ftcode", {list({ints({1, 2, 3}), int_value(7)})});
        answer("JumpBootSleep", {int_value(0)});
        readers({{"Card Boot 00"}});
    }
};

TEST_F(JumpToBoot, SendsTheSequenceLetsGoWaitsAndFindsTheBootReader) {
    std::string out = transcript([&] { EXPECT_EQ(raised([] { jump_to_boot(); }), False); });
    EXPECT_EQ(out, "Looking for reader after 0s\n\n");
    // The first ftcode item is sent as the sequence and the second as the check; then the
    // connection is closed, JumpBootSleep is asked twice, a fresh context is made and the search
    // runs.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{
                  "package ftcode", "cmd-checkUIDBeforeJumpBOOT-sendFT (1 2 3)", "package ftcode",
                  "cmd-checkUIDBeforeJumpBOOT-sendCheck 7", "tarvo-SCardDisconnect",
                  "tarvo-SCardReleaseContext", "package JumpBootSleep", "package JumpBootSleep",
                  "tarvo-SCardEstablishContext", "package BootName", "tarvo-SCardListReaders"}));
    EXPECT_EQ(compact_text(run_state().selected_reader), "\"Card Boot 00\"");
}

TEST_F(JumpToBoot, TheWaitIsWrittenAsANumberAndSleptInSeconds) {
    struct Case {
        Value value;
        std::string shown;
        double slept;
    };
    // The wait is written in number form (1/2 stays a ratio in the text) but slept as seconds; -2
    // reaches the wait function unchanged.
    const std::vector<Case> cases = {
        {int_value(0), "0", 0.0},        {int_value(3), "3", 3.0},
        {make_ratnum(1, 2), "1/2", 0.5}, {make_flonum(1.5), "1.5", 1.5},
        {int_value(-2), "-2", -2.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        w = World{};
        answer("ftcode", {list({ints({1}), int_value(7)})});
        answer("BootName", {str("Card Boot 00")});
        answer("JumpBootSleep", {k.value});
        readers({{"Card Boot 00"}});
        std::string out = transcript([&] { EXPECT_EQ(raised([] { jump_to_boot(); }), False); });
        EXPECT_EQ(out, "Looking for reader after " + k.shown + "s\n\n");
        EXPECT_EQ(w.waits, std::vector<double>{k.slept});
    }
}

TEST_F(JumpToBoot, AWaitThatIsNoRealNumberFailsBeforeTheSearch) {
    // A symbol, a complex number and infinity all fail before any sleep and before a new context
    // is made.
    for (Value bad : {sym("soon"), make_complex(int_value(1), int_value(2)),
                      make_flonum(std::numeric_limits<double>::infinity())}) {
        SCOPED_TRACE(compact_text(bad));
        w = World{};
        answer("ftcode", {list({ints({1}), int_value(7)})});
        answer("JumpBootSleep", {bad});
        Value r = False;
        transcript([&] { r = raised([] { jump_to_boot(); }); });
        EXPECT_TRUE(is_failure(r, FailureKind::Type) || is_failure(r, FailureKind::Range))
            << compact_text(r);
        EXPECT_TRUE(w.waits.empty());
        EXPECT_EQ(count("tarvo-SCardEstablishContext"), 0);
    }
}

TEST_F(JumpToBoot, AShortFtcodeFailsWhereTheMissingItemIsTaken) {
    // With one item, the sequence is still sent before taking the second item fails; with Nil,
    // taking the first item fails before any command.
    answer("ftcode", {list({ints({1, 2})})});
    // The failure is list-ref's own, raised where the missing item is taken.
    Value r = raised([] { jump_to_boot(); });
    ASSERT_NE(r, False);
    EXPECT_EQ(failing_operator(r), "list-ref");
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"package ftcode", "cmd-checkUIDBeforeJumpBOOT-sendFT (1 2)",
                                        "package ftcode"}));
    w = World{};
    answer("ftcode", {Nil});
    r = raised([] { jump_to_boot(); });
    ASSERT_NE(r, False);
    EXPECT_EQ(failing_operator(r), "list-ref");
    EXPECT_EQ(calls(), (std::vector<std::string>{"package ftcode"}));
}

TEST_F(JumpToBoot, ARefusedJumpCommandEndsBeforeTheDisconnect) {
    // The check command raises the way a refused reader command does, with the command name and
    // two status bytes; the card connection is then left open.
    bind("cmd-checkUIDBeforeJumpBOOT-sendCheck",
         make_host(
             "cmd-checkUIDBeforeJumpBOOT-sendCheck",
             [](Call&) -> Value {
                 raise_error("tarvo-SCardControl",
                             {str("cmd-checkUIDBeforeJumpBOOT-sendCheck"), ints({0x6a, 0x80})});
             },
             1, 1));
    Value r = raised([] { jump_to_boot(); });
    ASSERT_TRUE(is_error_object(r));
    EXPECT_EQ(count("tarvo-SCardDisconnect"), 0);
    EXPECT_EQ(count("tarvo-SCardReleaseContext"), 0);
}

} // namespace
} // namespace rf::test
