/*
 * Tests the whole firmware-update flow against the faked world of FlowTest. UpdateFlow seeds the
 * package's answers in SetUp, and each test adds reader listings, running-area replies, console
 * lines and failure switches before running start_update or run_program inside transcript. The
 * expected transcript and call log trace one path: the meta file, then the registry call, the
 * context, the reader menu and the connect. After that come the version report and the
 * running-area query, an optional jump to the boot loader with a wait and a search under the boot
 * name, the address check, one block send per image block, and the end command. Failures inside
 * the guard and outside it both end in a Notice followed by the closing prompt.
 */
#include "tool/flow_fixture.h"

#include "core/heap.h"
#include "helpers/console_streams.h"

#include <stdexcept>

namespace rf::test {
namespace {

// Frames the report block that is printed once a reader is chosen.
const std::string kStars = "**************************************************\n";

class UpdateFlow : public FlowTest {
  protected:
    // Package answers keyed by field. ftcode is a byte list with a check value, JumpBootSleep
    // gives the 2 s wait, and image(2) makes the flow send two blocks, numbered 0 and 1.
    void SetUp() override {
        FlowTest::SetUp();
        answer("Version", {str("2.00")});
        answer("MetaInfo", {str("Test package 100%")});
        answer("ftcode", {list({ints({0x11, 0x22}), int_value(0x5a)})});
        answer("JumpBootSleep", {int_value(2)});
        answer("BootName", {str("Card Boot 00")});
        answer("appStart", {int_value(4096)});
        answer("appMaxLen", {int_value(65536)});
        answer("AppUpdateCode", {image(2)});
    }
    // Runs the whole program; its value is the line read at the closing prompt.
    std::string run(Value* result = nullptr) {
        // The value stays False when no result pointer is given, so callers can ignore it.
        Value value = False;
        std::string out = transcript([&] { value = start_update(); });
        if (result != nullptr) *result = value;
        return out;
    }
    // Runs the program entry (banner, guarded update, closing prompt) on the console in place.
    std::string run_whole_program() {
        return transcript([] { run_program(); });
    }
    // Runs `body` as one case of a table: in a world of its own, with the fakes bound afresh.
    void in_fresh_world(const std::function<void()>& body) {
        // A TEST_F's SetUp runs once, so loop cases reset the world and rerun SetUp here to rebind
        // the fakes and answers. TearDown closes each case.
        w = World{};
        SetUp();
        body();
        TearDown();
    }
    // The whole report for one chosen reader; the menu test cuts its first two lines, because
    // those are printed before the menu.
    std::string report(const std::string& reader) const {
        return kStars + "MetaFile:\tfw.meta\n" + kStars + "ReaderName:\t" + reader +
               "\nCurrentVersion:\t1.05\nUpdateVersion:\t2.00\nMetaInfo:\tTest package 100%\n" +
               kStars + "\n";
    }
};

TEST_F(UpdateFlow, ReaderInItsBootLoaderIsUpdatedAtOnce) {
    readers({{"Card Reader 00"}});
    // Running area 0 sends the reader straight to the update with no jump, so no wait is recorded.
    w.areas = {Value::fixnum(0)};
    // The one empty line answers the closing prompt and becomes the program's result.
    input({str("")});
    Value result = False;
    std::string out = run(&result);
    EXPECT_EQ(out, "Tool Version : V1.1\n\n" + report("Card Reader 00") +
                       "Reader In Boot\n. . \nUpdate End\n\nPress Enter To Exit");
    EXPECT_EQ(compact_text(result), "\"\"");
    // The context is established, released and established again before the first listing.
    EXPECT_EQ(calls(), (std::vector<std::string>{"getMetaFileInCurrentDir",
                                                 "file->object \"fw.meta\"",
                                                 "tarvo-changeRegedit",
                                                 "tarvo-SCardEstablishContext",
                                                 "tarvo-SCardReleaseContext",
                                                 "tarvo-SCardEstablishContext",
                                                 "tarvo-SCardListReaders",
                                                 "tarvo-SCardConnect \"Card Reader 00\"",
                                                 "cmd-getFirmwareVersion",
                                                 "package Version",
                                                 "package MetaInfo",
                                                 "cmd-getFirmwareRunningAreaCode",
                                                 "package appStart",
                                                 "package appMaxLen",
                                                 "cmd-checkAddr 4096 65536",
                                                 "package AppUpdateCode",
                                                 "package AppUpdateCode",
                                                 "cmd-sendUpdateCode (0)",
                                                 "cmd-sendUpdateCode (1)",
                                                 "cmd-endUpdate",
                                                 "getLine"}));
    EXPECT_TRUE(w.waits.empty());
}

TEST_F(UpdateFlow, ReaderInItsApplicationJumpsAndIsFoundUnderItsBootName) {
    // Listings in use order: the menu, an empty search after the jump, then one holding the boot
    // name.
    readers({{"Card Reader 00", "Other Reader 01"}, {}, {"Other Reader 01", "Card Boot 00"}});
    // 1 puts the reader in its application; the reply 0 after the jump finds it in the boot
    // loader.
    w.areas = {Value::fixnum(1), Value::fixnum(0)};
    input({str("1"), str("")});
    std::string out = run();
    // substr skips the stars line and the 18 characters of "MetaFile:\tfw.meta\n", which were
    // printed before the menu.
    EXPECT_EQ(out, "Tool Version : V1.1\n\n" + kStars + "MetaFile:\tfw.meta\n" +
                       "---------------------------------------------\n"
                       "[0] : Refresh\n[1] : Card Reader 00\n[2] : Other Reader 01\n"
                       "---------------------------------------------\n"
                       "Select Reader:" +
                       report("Card Reader 00").substr(kStars.size() + 18) +
                       "Reader In App and Jump To Boot\n\n"
                       "Looking for reader after 2s\n\n"
                       "Reader In Boot\n. . \nUpdate End\n\nPress Enter To Exit");
    // The menu reads whole lines: getInput holds getLine's procedure.
    EXPECT_EQ(calls(), (std::vector<std::string>{"getMetaFileInCurrentDir",
                                                 "file->object \"fw.meta\"",
                                                 "tarvo-changeRegedit",
                                                 "tarvo-SCardEstablishContext",
                                                 "tarvo-SCardReleaseContext",
                                                 "tarvo-SCardEstablishContext",
                                                 "tarvo-SCardListReaders",
                                                 "getLine",
                                                 "tarvo-SCardConnect \"Card Reader 00\"",
                                                 "cmd-getFirmwareVersion",
                                                 "package Version",
                                                 "package MetaInfo",
                                                 "cmd-getFirmwareRunningAreaCode",
                                                 "package ftcode",
                                                 "cmd-checkUIDBeforeJumpBOOT-sendFT (17 34)",
                                                 "package ftcode",
                                                 "cmd-checkUIDBeforeJumpBOOT-sendCheck 90",
                                                 "tarvo-SCardDisconnect",
                                                 "tarvo-SCardReleaseContext",
                                                 "package JumpBootSleep",
                                                 "package JumpBootSleep",
                                                 "tarvo-SCardEstablishContext",
                                                 "package BootName",
                                                 "tarvo-SCardListReaders",
                                                 "package BootName",
                                                 "tarvo-SCardListReaders",
                                                 "tarvo-SCardConnect \"Card Boot 00\"",
                                                 "cmd-getFirmwareRunningAreaCode",
                                                 "package appStart",
                                                 "package appMaxLen",
                                                 "cmd-checkAddr 4096 65536",
                                                 "package AppUpdateCode",
                                                 "package AppUpdateCode",
                                                 "cmd-sendUpdateCode (0)",
                                                 "cmd-sendUpdateCode (1)",
                                                 "cmd-endUpdate",
                                                 "getLine"}));
    // 2.0 is the JumpBootSleep answer; 1.0 is the further wait expected because the first boot
    // search came back empty.
    EXPECT_EQ(w.waits, (std::vector<double>{2.0, 1.0}));
}

// Each console text is one printf, in this order; the closing prompt is not one of them.
TEST_F(UpdateFlow, EveryConsoleTextIsOnePrintfInOrder) {
    readers({{"Card Reader 00", "Other Reader 01"}, {"Card Boot 00"}});
    w.areas = {Value::fixnum(1), Value::fixnum(0)};
    input({str("1"), str("")});
    run();
    std::vector<std::string> prints;
    // rfind with position 0 is a prefix test, and substr(6) drops "print ".
    for (const std::string& entry : w.log)
        if (entry.rfind("print ", 0) == 0) prints.push_back(entry.substr(6));
    const std::string stars = "\"**************************************************";
    const std::string dashes = "\"---------------------------------------------\n\"";
    // Menu entries and block dots are separate printfs, one dot for each of the two blocks.
    EXPECT_EQ(prints, (std::vector<std::string>{"\"Tool Version : V1.1\n\n\"",
                                                stars + "\n\"",
                                                "\"MetaFile:\tfw.meta\n\"",
                                                dashes,
                                                "\"[0] : Refresh\n\"",
                                                "\"[1] : Card Reader 00\n\"",
                                                "\"[2] : Other Reader 01\n\"",
                                                dashes,
                                                "\"Select Reader:\"",
                                                stars + "\n\"",
                                                "\"ReaderName:\tCard Reader 00\n\"",
                                                "\"CurrentVersion:\t1.05\n\"",
                                                "\"UpdateVersion:\t2.00\n\"",
                                                "\"MetaInfo:\tTest package 100%\n\"",
                                                stars + "\n\n\"",
                                                "\"Reader In App and Jump To Boot\n\n\"",
                                                "\"Looking for reader after 2s\n\n\"",
                                                "\"Reader In Boot\n\"",
                                                "\". \"",
                                                "\". \"",
                                                "\"\nUpdate End\n\""}));
}

TEST_F(UpdateFlow, AnyNonZeroAreaTakesTheApplicationPath) {
    for (int area : {1, 2, 255}) {
        SCOPED_TRACE(area);
        in_fresh_world([&] {
            readers({{"Card Reader 00"}, {"Card Boot 00"}});
            // Only the text up to "Reader In Boot" is checked, so the second reply only has to let
            // the flow go on.
            w.areas = {Value::fixnum(area), Value::fixnum(7)};
            std::string out = run();
            EXPECT_NE(out.find("Reader In App and Jump To Boot\n\nLooking for reader after 2s\n\n"
                               "Reader In Boot\n"),
                      std::string::npos);
        });
    }
}

TEST_F(UpdateFlow, AFailedSharedConnectFallsBackOnce) {
    readers({{"Card Reader 00"}});
    // Only the first connect fails; the fallback is tried right after it, and the flow then reads
    // the firmware version as usual.
    w.connect_failures = 1;
    std::string out = run();
    std::vector<std::string> c = calls();
    auto at = std::find(c.begin(), c.end(), "tarvo-SCardConnect \"Card Reader 00\"");
    ASSERT_NE(at, c.end());
    EXPECT_EQ(*(at + 1), "SCardConnect-withsafe \"Card Reader 00\"");
    EXPECT_EQ(*(at + 2), "cmd-getFirmwareVersion");
    EXPECT_NE(out.find("\nUpdate End\n"), std::string::npos);
}

TEST_F(UpdateFlow, FailuresEndTheUpdateWithANoticeAndTheClosingPrompt) {
    struct Case {
        std::string what;
        std::function<void(UpdateFlow&)> arrange;
        // Compared with the end of the output, because earlier text differs from case to case.
        std::string tail; // the transcript's end
    };
    const std::vector<Case> cases = {
        {"no meta file",
         [](UpdateFlow& t) {
             // The failure comes first, so the transcript is the banner, the notice and the
             // prompt.
             t.bind("getMetaFileInCurrentDir",
                    make_host(
                        "getMetaFileInCurrentDir",
                        [](Call&) -> Value { raise_error("Meta file not found", {}); }, 0, 0));
         },
         "Tool Version : V1.1\n\nNotice:\n\tMeta file not found()\n\nPress Enter To Exit"},
        {"no boot reader",
         [](UpdateFlow& t) {
             // The search after the jump lists no reader under the boot name.
             t.readers({{"Card Reader 00"}, {"Card Reader 00"}});
             t.w.areas = {Value::fixnum(1)};
         },
         "Looking for reader after 2s\n\nNotice:\n\tBootReader Not Found()\n\nPress Enter To "
         "Exit"},
        {"refused block",
         [](UpdateFlow& t) {
             t.readers({{"Card Reader 00"}});
             // The tail shows the notice directly after the dots, with no "Update End".
             t.w.failing_block = 1;
         },
         "Reader In Boot\n. . Notice:\n\ttarvo-SCardControl(\"cmd-sendUpdateCode\" (106 "
         "128))\n\nPress Enter To Exit"},
        {"end of input in the menu",
         [](UpdateFlow& t) {
             // No console line is queued, so the menu fails on its first read.
             t.readers({{"A", "B"}});
         },
         "Select Reader:\nNotice:\n\tSelect Reader: end of input, no reader chosen()\n\nPress "
         "Enter To Exit"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        in_fresh_world([&] {
            k.arrange(*this);
            // Starts as True so the Eof check shows run replaced it.
            Value result = True;
            std::string out = run(&result);
            ASSERT_GE(out.size(), k.tail.size()) << out;
            EXPECT_EQ(out.substr(out.size() - k.tail.size()), k.tail);
            // No case queues a line for the prompt, so it reads end of input.
            EXPECT_EQ(result, Eof); // the closing prompt read the end of input
            EXPECT_EQ(calls().back(), "getLine");
        });
    }
}

TEST_F(UpdateFlow, AVersionThatIsNotATextFailsWhereItIsPrinted) {
    readers({{"Card Reader 00"}});
    // A number in place of the version text fails right after CurrentVersion is printed, so the
    // running area is never queried.
    answer("Version", {int_value(2)});
    std::string out = run();
    EXPECT_NE(out.find("CurrentVersion:\t1.05\nNotice:\n\t"), std::string::npos) << out;
    for (const std::string& c : calls())
        EXPECT_NE(c, "cmd-getFirmwareRunningAreaCode");
}

// A failure outside the guard (banner, closing prompt) is reported as the guard reports
// one, and the operator still gets the closing prompt, read past the global names.
TEST_F(UpdateFlow, AFailureOutsideTheGuardIsShownAndTheProgramStillWaitsForEnter) {
    // searched is false where the banner fails, so the transcript holds nothing but the notice and
    // the prompt.
    struct Case {
        std::string what;
        std::string name; // the procedure that fails
        PrimFn fails;
        std::string tail; // the transcript's end
        bool searched;    // whether the update ran
    };
    // An error raised with no irritants prints as "broken()", while a C++ exception from the host
    // prints its bare message.
    PrimFn raises = [](Call&) -> Value { raise_error("broken", {}); };
    PrimFn throws = [](Call&) -> Value { throw std::runtime_error("broken"); };
    const std::vector<Case> cases = {
        {"closing prompt", "display", raises,
         "\nUpdate End\nNotice:\n\tbroken()\n\nPress Enter To Exit", true},
        {"banner", "getVersion", raises, "Notice:\n\tbroken()\n\nPress Enter To Exit", false},
        {"host failure", "getVersion", throws, "Notice:\n\tbroken\n\nPress Enter To Exit", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        in_fresh_world([&] {
            readers({{"Card Reader 00"}});
            bind(k.name, make_host(k.name, k.fails, 0, 1));
            // Two console lines are supplied so that reading "second" afterwards proves exactly
            // one line went to the closing prompt.
            ConsoleInput console("first\nsecond\n");
            std::string out = run_whole_program();
            ASSERT_GE(out.size(), k.tail.size()) << out;
            EXPECT_EQ(out.substr(out.size() - k.tail.size()), k.tail);
            if (!k.searched) {
                EXPECT_EQ(out, k.tail);
            }
            // One line was read for the closing prompt.
            EXPECT_EQ(compact_text(console.reader().read_line()), "\"second\"");
        });
    }
}

// A package that uses up the heap: asked for any key, it builds a list without end.
Value heap_eating_package(Call&) {
    // Conses without end and never returns, so any call uses up the heap.
    Value l = Nil;
    for (;;)
        l = cons(Nil, l);
}

// The heap running out inside the guard is reported once; the closing prompt still gets
// the room it needs and the program waits for Enter.
TEST_F(UpdateFlow, AHeapUsedUpByThePackageIsReportedOnceBeforeTheClosingPrompt) {
    readers({{"Card Reader 00"}});
    // static lets the captureless lambda below return the same procedure; the meta file's object
    // becomes this package, so every key asked runs it.
    static Value eater = make_host("package", heap_eating_package, 1, 1);
    bind("file->object", make_host(
                             "file->object", [](Call&) { return eater; }, 1, 1));
    ConsoleInput console("\n");
    size_t saved_limit = heap_limit();
    // The limit sits 8 MiB (8 << 20 bytes) above current use, so the overflow comes fast. It is
    // restored straight after the run so later tests keep the normal limit.
    set_heap_limit(heap_used() + (size_t{8} << 20));
    std::string out = run_whole_program();
    set_heap_limit(saved_limit);
    const std::string notice = "Notice:\n\t\"Heap overflow\\n\"\n";
    // Equal first and last positions mean the notice appears at most once; the tail check shows
    // that it appears.
    EXPECT_EQ(out.find(notice), out.rfind(notice)) << out;
    // The overflow comes where the version is first needed, right after the CurrentVersion line.
    const std::string tail = "CurrentVersion:\t1.05\n" + notice + "\nPress Enter To Exit";
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

} // namespace
} // namespace rf::test
