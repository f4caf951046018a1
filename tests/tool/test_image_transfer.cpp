/*
 * Checks the update transfer: the address check, the two image answers, the progress dots and the
 * end command. ImageTransfer scripts the start, the maximum length and the image, and rebuilds the
 * dots and sent blocks in order from the world's log. The dot step comes from the length of the
 * first AppUpdateCode answer, while the blocks sent come from the second. Every block is one call;
 * the end command is sent only when all blocks were accepted.
 */
#include "tool/flow_fixture.h"

namespace rf::test {
namespace {

class ImageTransfer : public FlowTest {
  protected:
    void package_image(int blocks) {
        // 0x08004000 is 134234112 and 0x1C000 is 114688, the two numbers expected in the checkAddr
        // call.
        answer("appStart", {int_value(0x08004000)});
        answer("appMaxLen", {int_value(0x1C000)});
        answer("AppUpdateCode", {image(blocks)});
    }
    // The dots and blocks in the order they happened.
    std::vector<std::string> progress() const {
        std::vector<std::string> out;
        for (const std::string& e : w.log) {
            // A printed ". " becomes "."; "cmd-sendUpdateCode (3)" is cut from offset 20 for size
            // − 21 characters, giving "3".
            if (e == "print \". \"")
                out.push_back(".");
            else if (e.rfind("cmd-sendUpdateCode", 0) == 0)
                out.push_back(e.substr(sizeof("cmd-sendUpdateCode (") - 1,
                                       e.size() - sizeof("cmd-sendUpdateCode ()") + 1));
        }
        return out;
    }
};

TEST_F(ImageTransfer, DotsComeBeforeEveryStepthBlock) {
    struct Case {
        int blocks;
        std::vector<int> dotted; // indexes of the blocks a dot comes before
    };
    // The cases fit a step of n/10 rounded up, with a dot before each block whose index is a
    // multiple of it: 11 blocks give a step of 2, 25 give 3 and 101 give 11; 1 to 10 dot every
    // block.
    const std::vector<Case> cases = {
        {0, {}},
        {1, {0}},
        {5, {0, 1, 2, 3, 4}},
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {11, {0, 2, 4, 6, 8, 10}},
        {25, {0, 3, 6, 9, 12, 15, 18, 21, 24}},
        {100, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {101, {0, 11, 22, 33, 44, 55, 66, 77, 88, 99}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.blocks);
        w = World{};
        package_image(k.blocks);
        std::string out = transcript([&] { EXPECT_EQ(raised([] { run_update(); }), False); });
        std::vector<std::string> expected;
        size_t next_dot = 0;
        for (int i = 0; i < k.blocks; ++i) {
            if (next_dot < k.dotted.size() && k.dotted[next_dot] == i) {
                expected.push_back(".");
                ++next_dot;
            }
            expected.push_back(std::to_string(i));
        }
        EXPECT_EQ(progress(), expected);
        std::string dots;
        for (size_t i = 0; i < k.dotted.size(); ++i)
            dots += ". ";
        EXPECT_EQ(out, dots);
        std::vector<std::string> c = calls();
        ASSERT_GE(c.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 3),
                  (std::vector<std::string>{"package appStart", "package appMaxLen",
                                            "cmd-checkAddr 134234112 114688"}));
        EXPECT_EQ(c[3], "package AppUpdateCode");
        EXPECT_EQ(c[4], "package AppUpdateCode");
        EXPECT_EQ(c.back(), "cmd-endUpdate");
        // Six calls besides the blocks: the two address answers, the check, the two image answers
        // and the end.
        EXPECT_EQ(c.size(), 6u + k.blocks);
    }
}

TEST_F(ImageTransfer, ARefusedBlockStopsTheTransferBeforeTheEnd) {
    package_image(11);
    // With 11 blocks the step is 2; blocks 0 to 3 are logged, the refused block 3 included, with
    // dots before 0 and 2, and no end follows.
    w.failing_block = 3;
    Value r = False;
    std::string out = transcript([&] { r = raised([] { run_update(); }); });
    ASSERT_TRUE(is_error_object(r));
    EXPECT_EQ(compact_text(failure_field(r, 0)), "\"tarvo-SCardControl\"");
    EXPECT_EQ(out, ". . ");
    EXPECT_EQ(progress(), (std::vector<std::string>{".", "0", "1", ".", "2", "3"}));
    EXPECT_NE(calls().back(), "cmd-endUpdate");
}

TEST_F(ImageTransfer, BlocksComeFromTheSecondAnswer) {
    answer("appStart", {int_value(1)});
    answer("appMaxLen", {int_value(256)});
    // The first answer's two blocks give step 1, while the three blocks come from the second
    // answer.
    answer("AppUpdateCode", {image(2), image(3)});
    transcript([&] { EXPECT_EQ(raised([] { run_update(); }), False); });
    // progressStep 1 from the first answer: a dot before each of the three blocks.
    EXPECT_EQ(progress(), (std::vector<std::string>{".", "0", ".", "1", ".", "2"}));
}

TEST_F(ImageTransfer, AnEmptyFirstAnswerFailsAtTheFirstBlockOfTheSecond) {
    answer("appStart", {int_value(1)});
    answer("appMaxLen", {int_value(256)});
    // An empty first answer gives step 0, so the step division fails at the first block, before
    // any dot or send.
    answer("AppUpdateCode", {Nil, image(3)});
    Value r = False;
    std::string out = transcript([&] { r = raised([] { run_update(); }); });
    EXPECT_TRUE(is_failure(r, FailureKind::DivideByZero)) << compact_text(r);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(progress().empty());
}

TEST_F(ImageTransfer, AnImageThatIsNotAListFailsAfterTheAddressCheck) {
    answer("appStart", {int_value(1)});
    answer("appMaxLen", {int_value(256)});
    // An improper list fails with a Type failure right after an AppUpdateCode fetch, once the
    // address check has passed.
    answer("AppUpdateCode", {cons(ints({1}), Value::fixnum(2))});
    Value r = raised([] { run_update(); });
    EXPECT_TRUE(is_failure(r, FailureKind::Type)) << compact_text(r);
    EXPECT_EQ(calls().back(), "package AppUpdateCode");
    EXPECT_EQ(calls()[2], "cmd-checkAddr 1 256");
}

TEST_F(ImageTransfer, ASecondAnswerThatIsNotAListSendsNoBlock) {
    answer("appStart", {int_value(1)});
    answer("appMaxLen", {int_value(256)});
    answer("AppUpdateCode", {image(2), cons(ints({1}), Value::fixnum(2))});
    Value r = raised([] { run_update(); });
    EXPECT_TRUE(is_failure(r, FailureKind::Type)) << compact_text(r);
    EXPECT_TRUE(progress().empty());
}

TEST_F(ImageTransfer, ACircularSecondAnswerSendsNoBlockWhateverLengthHolds) {
    // set_cdr closes the list into a cycle, and `length` is rebound to answer 2; the transfer
    // still fails with a Type failure before any block is sent.
    Value loop = list({ints({1}), ints({2})});
    set_cdr(cdr(loop), loop);
    answer("appStart", {int_value(1)});
    answer("appMaxLen", {int_value(256)});
    answer("AppUpdateCode", {image(2), loop});
    // A package may re-bind `length` to something that never complains.
    bind("length", make_host(
                       "length", [](Call&) -> Value { return Value::fixnum(2); }, 1, 1));
    Value r = raised([] { run_update(); });
    EXPECT_TRUE(is_failure(r, FailureKind::Type)) << compact_text(r);
    EXPECT_TRUE(progress().empty());
    EXPECT_NE(calls().back(), "cmd-endUpdate");
}

} // namespace
} // namespace rf::test
