/*
 * Tests the guard procedures and the error objects they report. run-with-safe runs a thunk; if the
 * thunk raises, it writes a "Notice:" block with the failure's text to standard output and returns
 * Void. se returns that text as a string instead. Error objects come from error,
 * c-throw-exception, show-error-msg and their C++ entry points, and the file also checks the error
 * accessors and the handler and catcher procedures. Thunks are host procedures made from
 * captureless lambdas, and guarded_output captures what run-with-safe writes.
 */
#include "core/call.h"
#include "core/display_text.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "core/written_form.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"
#include "library/guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rf {
namespace {

using namespace rf::test;

// A global counter, since the lambdas turned into PrimFn cannot capture locals. It counts steps
// reached after a raise, which should stay zero.
int steps_after_failure = 0;

Value thunk(PrimFn fn) {
    // A host procedure that takes exactly zero arguments.
    return make_host("t-guard-thunk", fn, 0, 0);
}

// Returns the text run-with-safe wrote; the returned value is stored only when result is non-null.
std::string guarded_output(Value t, Value* result = nullptr) {
    return capture_stdout([&] {
        Value r = call("run-with-safe", {t});
        if (result != nullptr) *result = r;
    });
}

TEST(Guard, ThunkThatReturnsGivesItsValueAndWritesNothing) {
    Value result;
    std::string out = guarded_output(thunk([](Call&) { return fix(7); }), &result);
    EXPECT_EQ(out, "");
    EXPECT_EQ(result, fix(7));
}

TEST(Guard, NoticesByteForByte) {
    struct {
        PrimFn fn;
        const char* expected;
    } cases[] = {
        {[](Call&) -> Value { return call("error", {str("Meta file not found")}); },
         "Notice:\n\tMeta file not found()\n"},
        {[](Call&) -> Value {
             return call("error", {str("tarvo-SCardControl"), str("cmd-checkAddr"),
                                   list({fix(106), fix(130)})});
         },
         "Notice:\n\ttarvo-SCardControl(\"cmd-checkAddr\" (106 130))\n"},
        {[](Call&) -> Value {
             return call("error", {str("build-dword-inlst"), str("parameter error!")});
         },
         "Notice:\n\tbuild-dword-inlst(\"parameter error!\")\n"},
        {[](Call&) -> Value {
             return call("c-throw-exception",
                         {str("tarvo-SCardListReaders"), make_integer(0x8010002EULL)});
         },
         "Notice:\n\ttarvo-SCardListReaders :: 8010002e()\n"},
        {[](Call&) -> Value {
             return call("show-error-msg", {str("Regedit changed,Please replug reader!")});
         },
         "Notice:\n\tRegedit changed,Please replug reader!()\n"},
        {[](Call&) -> Value { return call("no-such-procedure-anywhere", {}); },
         "Notice:\n\t\"Unbound variable: no-such-procedure-anywhere\\n\"\n"},
        {[](Call&) -> Value { return call("car", {Nil}); },
         "Notice:\n\t\"(Argument 1) PAIR expected\\n(car '())\\n\"\n"},
        {[](Call&) -> Value { return call("raise", {str("x\\y")}); },
         "Notice:\n\t\"This object was raised: \\\"x\\\\\\\\y\\\"\\n\"\n"},
        {[](Call&) -> Value {
             // Byte E9 (233) prints as-is in the message but as the octal escape \351 inside a
             // written parameter string.
             return call("error", {str("caf\xe9"), str("\xe9")});
         },
         "Notice:\n\tcaf\xe9(\"\\351\")\n"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(guarded_output(thunk(t.fn)), t.expected);
}

// The first inner raise ends the whole thunk. Neither the rest of t-inner nor the outer loop runs,
// only one notice appears, and the result is Void.
TEST(Guard, FailureDeepInsideIsReportedOnceAndTheRestDoesNotRun) {
    steps_after_failure = 0;
    Value inner = make_host(
        "t-inner",
        [](Call&) -> Value {
            call("error", {str("deep"), fix(3)});
            ++steps_after_failure;
            return Void;
        },
        0, 0);
    define_global("t-inner", inner);
    Value t = thunk([](Call&) -> Value {
        for (int i = 0; i < 3; ++i)
            call("t-inner", {});
        ++steps_after_failure;
        return fix(1);
    });
    Value result;
    EXPECT_EQ(guarded_output(t, &result), "Notice:\n\tdeep(3)\n");
    EXPECT_EQ(result, Void);
    EXPECT_EQ(steps_after_failure, 0);
}

TEST(Guard, SeGivesTheDisplayTextInsteadOfWriting) {
    Value result;
    std::string out = capture_stdout([&] {
        result = call("se", {thunk([](Call&) -> Value {
                          return call("error", {str("x"), fix(1)});
                      })});
    });
    EXPECT_EQ(out, "");
    // The display text is the message, a space, the written parameters and a newline. A thunk that
    // returns normally passes its value through.
    EXPECT_EQ(string_text(result), "x 1\n");
    EXPECT_EQ(call("se", {thunk([](Call&) { return fix(5); })}), fix(5));
    result = call("se", {thunk([](Call&) -> Value { return call("raise", {fix(5)}); })});
    EXPECT_EQ(string_text(result), "This object was raised: 5\n");
}

// The code is written in base 16 in lower case, with no padding (0 gives "0"), after " :: ". The
// error has no parameters.
TEST(Guard, CThrowExceptionFormatsTheCodeInLowerCaseHex) {
    struct {
        unsigned long long code;
        const char* message;
    } cases[] = {
        {0, "tag :: 0"},
        {255, "tag :: ff"},
        {0xffffffffULL, "tag :: ffffffff"},
        {0x8010002EULL, "tag :: 8010002e"},
    };
    for (const auto& t : cases) {
        Value r = raised_by("c-throw-exception", {str("tag"), make_integer(t.code)});
        ASSERT_TRUE(is_error_object(r));
        EXPECT_EQ(string_text(failure_field(r, 0)), t.message);
        EXPECT_EQ(failure_field(r, 1), Nil);
    }
}

// Package code can call c-throw-exception with anything: the code is made text first, so
// a code that is not a number fails there, and a tag that is not a string in the joining.
TEST(Guard, CThrowExceptionWithArgumentsOfTheWrongKind) {
    struct {
        Value tag, code;
        const char* display;
    } cases[] = {
        {str("tag"), str("ff"), "(Argument 1) NUMBER expected\n(number->string \"ff\" 16)\n"},
        {sym("tag"), fix(255),
         "(Argument 1) STRING expected\n(string-append 'tag \" :: \" \"ff\")\n"},
        {fix(1), str("x"), "(Argument 1) NUMBER expected\n(number->string \"x\" 16)\n"},
    };
    for (const auto& t : cases) {
        Value r = raised_by("c-throw-exception", {t.tag, t.code});
        ASSERT_TRUE(is_failure(r, FailureKind::Type));
        EXPECT_EQ(display_text(r), t.display);
    }
}

// The C++ entry points raise through the globally bound procedures and never return into the
// native code, so the ADD_FAILURE lines must not run.
TEST(Guard, NativeEntriesRaiseThroughTheBoundProcedures) {
    Value native = make_host(
        "t-native",
        [](Call&) -> Value {
            c_throw_exception("tarvo-SCardConnect", 0x80100069u);
            ADD_FAILURE() << "continued after c_throw_exception";
            return Void;
        },
        0, 0);
    EXPECT_EQ(guarded_output(native), "Notice:\n\ttarvo-SCardConnect :: 80100069()\n");

    Value native2 = make_host(
        "t-native-2",
        [](Call&) -> Value {
            show_error_msg("Regedit changed,Please replug reader!");
            ADD_FAILURE() << "continued after show_error_msg";
            return Void;
        },
        0, 0);
    EXPECT_EQ(guarded_output(native2), "Notice:\n\tRegedit changed,Please replug reader!()\n");

    // A handler that answers the raise with a value ends the native procedure's call with
    // that value; the native code does not continue.
    Value handler = make_host(
        "t-answer-42", [](Call&) { return fix(42); }, 1, 1);
    // The handler's value 42 becomes the result of the whole call.
    EXPECT_EQ(call("with-exception-handler", {handler, native}), fix(42));
}

TEST(Guard, ErrorObjectsAndTheirAccessors) {
    Value r = raised_by("error", {str("msg"), fix(1), str("two")});
    ASSERT_TRUE(is_error_object(r));
    EXPECT_EQ(call("error-exception?", {r}), True);
    EXPECT_EQ(string_text(call("error-exception-message", {r})), "msg");
    EXPECT_EQ(written(call("error-exception-parameters", {r})), "(1 \"two\")");
    EXPECT_EQ(call("error-exception?", {str("msg")}), False);
    // A failure that is not built by error, such as calling an unbound name, is not an error
    // exception.
    EXPECT_EQ(call("error-exception?", {raised_by("car-of-nothing", {})}), False);
    // The message is taken as it is.
    r = raised_by("error", {fix(5)});
    EXPECT_EQ(call("error-exception-message", {r}), fix(5));
    EXPECT_EQ(call("error-exception-parameters", {r}), Nil);
    Value bad = raised_by("error-exception-message", {fix(1)});
    // without_serials replaces the type's serial number with N, so the text is the same on every
    // run.
    EXPECT_EQ(without_serials(display_text(bad)),
              "(Argument 1) Instance of #<type #N error-exception> "
              "expected\n(error-exception-message 1)\n");
}

TEST(Guard, HandlersAndCatchers) {
    Value raise_sym = thunk([](Call&) -> Value {
        Value v = call("raise", {sym("boom")});
        return list({sym("after"), v});
    });
    // with-exception-handler: the handler's value is the value of the raise.
    Value handler = make_host(
        "t-handler",
        [](Call& c) {
            return list({sym("handled"), c.arg(1)});
        },
        1, 1);
    // The handler's value replaces the raise and the thunk goes on, so "after" wraps it.
    EXPECT_EQ(written(call("with-exception-handler", {handler, raise_sym})),
              "(after (handled boom))");
    // with-exception-catcher: the thunk is left; the catcher's value is the result.
    EXPECT_EQ(written(call("with-exception-catcher", {handler, raise_sym})), "(handled boom)");
    EXPECT_EQ(call("with-exception-catcher", {handler, thunk([](Call&) { return fix(3); })}),
              fix(3));
}

// The inner run-with-safe reports the failure once and returns normally, so the outer guard writes
// nothing more.
TEST(Guard, InnerGuardReportsAndTheOuterSeesANormalReturn) {
    Value t = thunk([](Call&) -> Value {
        Value inner = make_host(
            "t-inner-guarded", [](Call&) -> Value { return call("error", {str("once")}); }, 0, 0);
        return call("run-with-safe", {inner});
    });
    EXPECT_EQ(guarded_output(t), "Notice:\n\tonce()\n");
}

} // namespace
} // namespace rf
