/*
 * Tests how interpreted procedures bind arguments on entry: required counts, rest lists, optional
 * defaults, keyword parameters and DSSSL rests. Accepted calls return their bound frame words as a
 * list, and rejected calls raise a failure whose first fields are the procedure and the argument
 * list as counted. Other tests cover the ##interp-procedure primitives and entry failures routed
 * through whatever ##raise-wrong-number-of-arguments-exception holds. The last tests cover entry
 * hooks and the creation step, which give their handler a thunk or continuation that completes the
 * interrupted work.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "fixtures/package_builder.h"
#include "helpers/host_procedures.h"
#include "helpers/step_handlers.h"
#include "helpers/test_values.h"

#include <gtest/gtest.h>

#include <string>

namespace rf {
namespace {

using namespace pb;
using test::elements;
using test::raised_by;
using test::str;

// A body that returns the list of the frame words 2 .. 1+n (the parameters).
Value params_list(int n) {
    // Words 0 and 1 of the frame are skipped. Parameter i lives in word 2 + i, so for n = 2 the
    // body lists words 2 and 3.
    std::vector<Value> refs;
    for (int i = 0; i < n; ++i)
        refs.push_back(loc_ref(0, 2 + i));
    return app(cst(test::proc_list()), refs, false);
}

struct ArityCase {
    const char* name;
    int kind; // parameters; -1 for one required and a rest list
    std::vector<Value> args;
    bool accepted;
    // For a rejected call, these are the arguments the failure reports, which can be fewer than
    // those passed when Absent cuts the list.
    std::vector<Value> expected; // parameters bound, or the failure's argument list
};

Value make_shape(int kind) {
    // The rest shape has one required parameter in word 2 and the rest list in word 3. So "rest
    // one" with 1 binds (1 ()), and with no arguments it is too few.
    if (kind < 0) return lambda_rest(1, params_list(2));
    return lambda(kind, params_list(kind));
}

TEST(Lambda, ArgumentCountsAndBinding) {
    // Per this table, Absent cuts the count at its position when it follows a value, as in req2
    // {5, Absent} counting as {5} and {1, Absent, 3} as {1}. It is also dropped as req1's only
    // argument. For req0, as the first of req2's two arguments, and in req4 it is counted like any
    // value.
    const Value a = Absent;
    std::vector<ArityCase> cases = {
        {"req0 none", 0, {}, true, {}},
        {"req0 one", 0, {fix(1)}, false, {fix(1)}},
        {"req0 absent", 0, {a}, false, {a}},
        {"req1 none", 1, {}, false, {}},
        {"req1 one", 1, {fix(7)}, true, {fix(7)}},
        {"req1 two", 1, {fix(1), fix(2)}, false, {fix(1), fix(2)}},
        {"req1 absent", 1, {a}, false, {}},
        {"req2 value absent", 2, {fix(5), a}, false, {fix(5)}},
        {"req2 absent value", 2, {a, fix(5)}, true, {a, fix(5)}},
        {"req2 one", 2, {fix(1)}, false, {fix(1)}},
        {"req2 cut at absent", 2, {fix(1), a, fix(3)}, false, {fix(1)}},
        {"req3 three", 3, {fix(1), fix(2), fix(3)}, true, {fix(1), fix(2), fix(3)}},
        {"req3 four", 3, {fix(1), fix(2), fix(3), fix(4)}, false, {fix(1), fix(2), fix(3), fix(4)}},
        {"req4 absent is ordinary",
         4,
         {fix(1), fix(2), fix(3), a},
         true,
         {fix(1), fix(2), fix(3), a}},
        {"req4 three", 4, {fix(1), fix(2), fix(3)}, false, {fix(1), fix(2), fix(3)}},
        {"req5 five",
         5,
         {fix(1), fix(2), fix(3), fix(4), fix(5)},
         true,
         {fix(1), fix(2), fix(3), fix(4), fix(5)}},
        {"rest none", -1, {}, false, {}},
        {"rest one", -1, {fix(1)}, true, {fix(1), Nil}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh procedure per case keeps each failure's procedure field comparable to this
        // case's proc.
        Value proc = make_procedure(make_shape(tc.kind));
        Value result = False;
        Value raised =
            raised_by([&] { result = rf::apply(proc, std::span<const Value>(tc.args)); });
        if (tc.accepted) {
            ASSERT_EQ(raised, False);
            EXPECT_EQ(elements(result), tc.expected);
        } else {
            ASSERT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments));
            // Field 0 of the wrong-count failure is the procedure, and field 1 is the argument
            // list as counted.
            EXPECT_EQ(failure_field(raised, 0), proc);
            EXPECT_EQ(elements(failure_field(raised, 1)), tc.expected);
        }
    }
}

TEST(Lambda, RestListTakesTheRemainingArguments) {
    Value proc = make_procedure(make_shape(-1));
    // With 1 2 3, the required parameter takes 1 and the rest list takes (2 3).
    Value r = apply(proc, {fix(1), fix(2), fix(3)});
    auto e = elements(r);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], fix(1));
    EXPECT_EQ(elements(e[1]), (std::vector<Value>{fix(2), fix(3)}));
}

TEST(Lambda, HandlerValueIsTheValueOfTheFailedCall) {
    Value proc = make_package({{"Version", fix(1)}});
    // The handler's 42 becomes the value of each wrongly counted call, both with none and with two
    // arguments, instead of the call raising.
    HandlerScope scope(test::returning_handler(fix(42)));
    EXPECT_EQ(apply(proc, {}), fix(42));
    EXPECT_EQ(apply(proc, {sym("Version"), sym("Version")}), fix(42));
}

TEST(Lambda, EntryFailuresGoThroughTheCurrentRaisingProcedure) {
    Value name = sym("##raise-wrong-number-of-arguments-exception");
    Value old = global_value(name);
    test::recorded().clear();
    // Entry failures call whatever this global holds. Here a recorder answers custom, so the
    // too-many call returns custom rather than raising.
    define_global(name, test::recorder_returning(sym("custom")));
    Value proc = make_procedure(lambda1(cst(fix(1))));
    Value r = apply(proc, {fix(1), fix(2)});
    // The old raiser is restored before any check, so a failing expectation cannot leave it
    // replaced for later tests.
    define_global(name, old);
    EXPECT_EQ(r, sym("custom"));
    ASSERT_EQ(test::recorded().size(), 1u);
    auto args = elements(test::recorded()[0]);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], proc);
    EXPECT_EQ(elements(args[1]), (std::vector<Value>{fix(1), fix(2)}));
}

TEST(Lambda, PackageProcedureAnswersItsKeys) {
    Value text = make_string("V1.2");
    Value proc = make_package({{"Version", text}, {"JumpBootSleep", fix(3)}});
    EXPECT_EQ(apply(proc, {sym("Version")}), text);
    // Both calls must give the identical object, not equal copies.
    EXPECT_EQ(apply(proc, {sym("Version")}), text); // the same object each time
    EXPECT_EQ(apply(proc, {sym("JumpBootSleep")}), fix(3));
    // A key the package lacks answers False rather than failing.
    EXPECT_EQ(apply(proc, {sym("Other")}), False);
}

TEST(Lambda, EachRunMakesANewProcedureOverItsNodeAndEnvironment) {
    Value lam = lambda0(cst(fix(1)));
    Value frame = make_vector(2, False);
    // Both runs use the same node and frame, yet each run makes a distinct procedure.
    Value p1 = run(lam, frame);
    Value p2 = run(lam, frame);
    EXPECT_NE(p1, p2);
    Value is_interp = global_value("##interp-procedure?");
    EXPECT_EQ(apply(is_interp, {p1}), True);
    EXPECT_EQ(apply(global_value("##interp-procedure-code"), {p1}), lam);
    EXPECT_EQ(apply(global_value("##interp-procedure-rte"), {p1}), frame);
    // Free word 1 of the procedure refers back to the procedure itself.
    EXPECT_EQ(closure_free(p1, 1), p1);
    EXPECT_EQ(apply(is_interp, {global_value("##cprc-cst")}), False);
    EXPECT_EQ(apply(is_interp, {test::returning_handler(fix(1))}), False);
    EXPECT_EQ(apply(is_interp, {fix(3)}), False);
    Value raised = raised_by([&] { apply(global_value("##interp-procedure-code"), {fix(3)}); });
    // A non-procedure raises a Type failure whose field 3 is the InterpretedProcedure type id.
    ASSERT_TRUE(is_failure(raised, FailureKind::Type));
    EXPECT_EQ(failure_field(raised, 3), fix(static_cast<int>(TypeId::InterpretedProcedure)));
}

TEST(Lambda, CodePointersAreTheSevenClosureEntries) {
    auto entries = elements(apply(global_value("##interp-procedure-code-pointers"), {}));
    // The order is req0 through req3, then the general required entry, rest, and the
    // full-descriptor entry. Each pointer must be label 4 of its named primitive.
    ASSERT_EQ(entries.size(), 7u);
    const char* names[] = {"##cprc-prc-req0", "##cprc-prc-req1", "##cprc-prc-req2",
                           "##cprc-prc-req3", "##cprc-prc-req",  "##cprc-prc-rest",
                           "##cprc-prc"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(entries[i], host_label(global_primitive(sym(names[i])), 4)) << names[i];
}

// ---- optional, key and rest parameters ----

struct FullCase {
    const char* name;
    std::vector<Value> args;
    // Count is not a failure here: it marks the call as accepted (kOk below).
    FailureKind failure; // Count: accepted
    std::vector<Value> expected;
};

void run_full_cases(const Params& params, int nwords, const std::vector<FullCase>& cases) {
    // One procedure serves all the cases, so its failures must name this same proc.
    Value proc = make_procedure(lambda_full(params, params_list(nwords)));
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Value result = False;
        Value raised =
            raised_by([&] { result = rf::apply(proc, std::span<const Value>(tc.args)); });
        if (tc.failure == FailureKind::Count) {
            ASSERT_EQ(raised, False);
            auto got = elements(result);
            ASSERT_EQ(got.size(), tc.expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                // Rest lists are freshly built on each call, so they are compared element by
                // element, and Nil as the empty list.
                if (is_pair(tc.expected[i]) || tc.expected[i].is_nil())
                    EXPECT_EQ(elements(got[i]), elements(tc.expected[i])) << "word " << i;
                else
                    EXPECT_EQ(got[i], tc.expected[i]) << "word " << i;
            }
        } else {
            ASSERT_TRUE(is_failure(raised, tc.failure));
            EXPECT_EQ(failure_field(raised, 0), proc);
            // The failure reports every argument passed, not a cut list.
            EXPECT_EQ(elements(failure_field(raised, 1)), tc.args);
        }
    }
}

constexpr FailureKind kOk = FailureKind::Count;

TEST(LambdaFull, OptionalDefaultsSeeEarlierParametersOnly) {
    // p1, o1 (default: o2, a later one), o2 (default: p1)
    Params p;
    p.required = 1;
    // p1 is word 2, o1 word 3 and o2 word 4. o1's default reads word 4 before o2 is bound, so (10)
    // binds (10 Unbound 10), while o2's default reads p1 and gets 10.
    p.optional = {loc_ref(0, 4), loc_ref(0, 2)};
    run_full_cases(
        p, 3,
        {
            {"defaults", {fix(10)}, kOk, {fix(10), Unbound, fix(10)}},
            {"one optional", {fix(10), fix(20)}, kOk, {fix(10), fix(20), fix(10)}},
            {"all", {fix(10), fix(20), fix(30)}, kOk, {fix(10), fix(20), fix(30)}},
            {"too many", {fix(1), fix(2), fix(3), fix(4)}, FailureKind::WrongNumberOfArguments, {}},
            {"too few", {}, FailureKind::WrongNumberOfArguments, {}},
        });
}

TEST(LambdaFull, KeyParametersWithoutRest) {
    Params p;
    p.keys = {{"a", cst(fix(1))}, {"b", cst(fix(2))}};
    // Keys bind to words 2 and 3 with defaults 1 and 2. An odd argument count is a wrong count,
    // and a non-keyword in a key position is KeywordExpected.
    Value a = kw("a"), b = kw("b"), c = kw("c");
    run_full_cases(p, 2,
                   {
                       {"defaults", {}, kOk, {fix(1), fix(2)}},
                       {"one key", {b, fix(5)}, kOk, {fix(1), fix(5)}},
                       {"first occurrence wins", {a, fix(7), a, fix(8)}, kOk, {fix(7), fix(2)}},
                       {"unknown key", {c, fix(1)}, FailureKind::UnknownKeyword, {}},
                       {"key without value", {a}, FailureKind::WrongNumberOfArguments, {}},
                       {"odd argument", {fix(5)}, FailureKind::WrongNumberOfArguments, {}},
                       {"not a keyword", {fix(5), fix(6)}, FailureKind::KeywordExpected, {}},
                   });
}

TEST(LambdaFull, KeyScanStopsForTheRestListAfterTheKeys) {
    Params p;
    p.keys = {{"a", cst(fix(1))}};
    p.rest = True;
    Value a = kw("a"), c = kw("c");
    // With a rest list, the key scan stops at a trailing odd argument or at a non-keyword, and the
    // rest takes everything from there. So (9 8) leaves a at 1, yet an unknown keyword still
    // raises.
    run_full_cases(
        p, 2,
        {
            {"trailing odd argument", {a, fix(3), fix(5)}, kOk, {fix(3), list({fix(5)})}},
            {"non-keyword stops", {fix(9), fix(8)}, kOk, {fix(1), list({fix(9), fix(8)})}},
            {"everything consumed", {a, fix(4)}, kOk, {fix(4), Nil}},
            {"unknown key still raises", {c, fix(1)}, FailureKind::UnknownKeyword, {}},
        });
}

TEST(LambdaFull, DssslRestTakesTheKeyPairsAndAcceptsAnyKeyword) {
    Params p;
    p.required = 1;
    p.keys = {{"a", cst(fix(1))}, {"b", cst(fix(2))}};
    p.rest = sym("dsssl");
    Value a = kw("a"), c = kw("c");
    // Words are p, rest, a and b. The DSSSL rest takes every key pair, including the unknown c: 6,
    // while a still binds to 5 and b keeps its default 2.
    run_full_cases(p, 4,
                   {
                       {"any keyword",
                        {fix(0), a, fix(5), c, fix(6)},
                        kOk,
                        {fix(0), list({a, fix(5), c, fix(6)}), fix(5), fix(2)}},
                       {"nothing", {fix(0)}, kOk, {fix(0), Nil, fix(1), fix(2)}},
                   });
}

TEST(LambdaFull, RestWithoutKeys) {
    Params p;
    p.required = 1;
    p.optional = {cst(fix(9))};
    p.rest = True;
    // One required, one optional defaulting to 9, and a rest. So (1) binds (1 9 ()), and four
    // arguments leave (3 4) for the rest.
    run_full_cases(p, 3,
                   {
                       {"only required", {fix(1)}, kOk, {fix(1), fix(9), Nil}},
                       {"rest",
                        {fix(1), fix(2), fix(3), fix(4)},
                        kOk,
                        {fix(1), fix(2), list({fix(3), fix(4)})}},
                   });
}

TEST(LambdaFull, InconsistentDescriptorIsAnError) {
    Params p;
    p.required = 1;
    Value lam = lambda_full(p, cst(fix(1)));
    // frame size that does not match the parameters
    vector_ref(lam, 6) = fix(40);
    Value proc = make_procedure(lam);
    Value raised = raised_by([&] { apply(proc, {fix(1)}); });
    // Only an error object is required here, not any particular failure kind.
    ASSERT_TRUE(is_error_object(raised));
}

// ---- entry hooks and the creation step ----

TEST(EntryHook, HookGetsProcedureArgumentsAndAThunkThatRunsTheCall) {
    Value lam = lambda(2, params_list(2));
    Value proc = make_procedure(lam);
    Value set_hook = global_value("##interp-procedure-entry-hook-set!");
    test::recorded().clear();
    // The hook is set on the procedure and is read back through the getter below.
    apply(set_hook, {proc, test::recorder_returning(sym("hooked"))});
    EXPECT_EQ(apply(global_value("##interp-procedure-entry-hook"), {proc}), vector_ref(lam, 6));
    // The call returns the hook's value instead of running. The hook gets the procedure, the
    // arguments padded with Absent to (5 Absent), and a thunk.
    EXPECT_EQ(apply(proc, {fix(5)}), sym("hooked"));
    ASSERT_EQ(test::recorded().size(), 1u);
    auto hook_args = elements(test::recorded()[0]);
    ASSERT_EQ(hook_args.size(), 3u);
    EXPECT_EQ(hook_args[0], proc);
    EXPECT_EQ(elements(hook_args[1]), (std::vector<Value>{fix(5), Absent}));
    Value thunk = hook_args[2];
    ASSERT_TRUE(is_closure(thunk));
    // The thunk's code is label 9 of the two-required entry, so running it re-enters the binding
    // step of that shape.
    EXPECT_EQ(closure_obj(thunk)->code, host_label(global_primitive(sym("##cprc-prc-req2")), 9));
    // The thunk binds as the call would have: one argument is too few.
    Value raised = raised_by([&] { apply(thunk, {}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments));
    // The failure reports (5): the padding Absent is counted out, as with a direct call.
    EXPECT_EQ(elements(failure_field(raised, 1)), (std::vector<Value>{fix(5)}));

    apply(proc, {fix(1), fix(2)});
    Value thunk2 = elements(test::recorded()[1])[2];
    // The thunk from the second call completes it with the arguments it was given, while passing
    // it an argument of its own is a wrong count.
    EXPECT_EQ(elements(apply(thunk2, {})), (std::vector<Value>{fix(1), fix(2)}));
    Value bad = raised_by([&] { apply(thunk2, {fix(1)}); });
    EXPECT_TRUE(is_failure(bad, FailureKind::WrongNumberOfArguments));
}

TEST(EntryHook, ListShapesHandTheirArgumentListOn) {
    // With no required parameters, word 2 is the rest list, so the body returns the arguments as
    // one list.
    Value proc = make_procedure(lambda_rest(0, loc_ref(0, 2)));
    test::recorded().clear();
    apply(global_value("##interp-procedure-entry-hook-set!"),
          {proc, test::recorder_returning(False)});
    apply(proc, {fix(1), fix(2)});
    Value thunk = elements(test::recorded()[0])[2];
    // List shapes use label 5 of the rest entry, and the thunk rebuilds the call's list (1 2).
    EXPECT_EQ(closure_obj(thunk)->code, host_label(global_primitive(sym("##cprc-prc-rest")), 5));
    EXPECT_EQ(elements(apply(thunk, {})), (std::vector<Value>{fix(1), fix(2)}));
}

TEST(EntryHook, CreationStepHandlerGetsAContinuationThatMakesTheProcedure) {
    // A step handler attached at step 3 to the procedure-creating node answers step in place of
    // the procedure.
    Value lam = test::with_step(lambda0(cst(fix(3))), 3, test::recorder_returning(sym("step")));
    test::recorded().clear();
    Value rte = make_vector(2, False);
    EXPECT_EQ(run(lam, rte), sym("step"));
    Value make_proc = False;
    // The helper checks the handler's recorded call and sets make_proc to the continuation it was
    // given.
    ASSERT_NO_FATAL_FAILURE(test::expect_step_handler_call(lam, rte, make_proc));
    // Applying that continuation to the node and frame completes the creation, giving an
    // interpreted procedure that returns 3.
    Value proc = apply(make_proc, {lam, rte});
    EXPECT_EQ(apply(global_value("##interp-procedure?"), {proc}), True);
    EXPECT_EQ(apply(proc, {}), fix(3));
}

} // namespace
} // namespace rf
