/*
 * Exercises procedure application in the evaluator: package-builder node makers assemble
 * application trees, run evaluates them, and results are compared with the shared host procedures.
 * The tests cover argument order and the order in which the operator and operands are evaluated.
 * They also cover the failures raised for a non-procedure operator, an unbound global, too many
 * applied arguments and runaway recursion. Others check the continuation a step handler receives
 * and how a handler's value stands in for a failing subproblem call. Several read
 * test::recorded(), which they clear first because it is shared by all tests. The last test checks
 * label ids and free-value counts of named host entries.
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

namespace rf {
namespace {

using namespace pb;
using test::elements;
using test::raised_by;
using test::str;

// Builds n constant nodes holding fix(1) through fix(n), so a result list can be checked position
// by position; n = 3 gives fix(1), fix(2), fix(3).
std::vector<Value> arg_nodes(size_t n) {
    std::vector<Value> a;
    for (size_t i = 0; i < n; ++i)
        a.push_back(cst(fix(static_cast<intptr_t>(i + 1))));
    return a;
}

TEST(Application, EveryExecutorPassesItsArgumentsInOrder) {
    for (bool sub : {false, true}) {
        // Each count runs with both values of the sub flag; SCOPED_TRACE tags any failure with the
        // count and "red" or "sub".
        for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 9u}) {
            SCOPED_TRACE(std::to_string(n) + (sub ? " sub" : " red"));
            Value r = run(app(cst(test::proc_list()), arg_nodes(n), sub));
            auto e = elements(r);
            ASSERT_EQ(e.size(), n);
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(e[i], fix(static_cast<intptr_t>(i + 1)));
        }
    }
}

TEST(Application, OperatorFirstThenArgumentsLeftToRight) {
    test::recorded().clear();
    Value rec = cst(test::proc_record());
    // The operator is a seq whose first step records fix(0) before yielding proc_list, and the
    // arguments record fix(1) to fix(5), so the recorded order 0,1,2,3,4,5 means operator first,
    // then arguments left to right.
    Value n =
        app(seq({app_sub(rec, {cst(fix(0))}), cst(test::proc_list())}),
            {app_sub(rec, {cst(fix(1))}), app_sub(rec, {cst(fix(2))}), app_sub(rec, {cst(fix(3))}),
             app_sub(rec, {cst(fix(4))}), app_sub(rec, {cst(fix(5))})});
    run(n);
    // Six records: one from the operator and five from the arguments.
    ASSERT_EQ(test::recorded().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(car(test::recorded()[i]), fix(static_cast<intptr_t>(i)));
}

TEST(Application, NonProcedureOperatorIsRaisedAfterTheArguments) {
    for (bool sub : {false, true}) {
        for (size_t n : {0u, 2u, 6u}) {
            SCOPED_TRACE(std::to_string(n) + (sub ? " sub" : " red"));
            Value node = app(cst(fix(5)), arg_nodes(n), sub);
            // A one-slot vector passed as the run environment, so failure field 3 can be compared
            // with it by identity.
            Value rte = make_vector(1, False);
            Value raised = raised_by([&] { run(node, rte); });
            ASSERT_TRUE(is_failure(raised, FailureKind::NonprocedureOperator));
            EXPECT_EQ(failure_field(raised, 0), fix(5));
            // Field 1 already holds all n evaluated arguments, which shows the operator check came
            // after they were evaluated.
            EXPECT_EQ(elements(failure_field(raised, 1)).size(), n);
            EXPECT_EQ(failure_field(raised, 2), node);
            EXPECT_EQ(failure_field(raised, 3), rte);
            // With a handler that returns 'instead', running the same node yields that value in
            // place of raising.
            HandlerScope scope(test::returning_handler(sym("instead")));
            EXPECT_EQ(run(node, rte), sym("instead"));
        }
    }
}

TEST(Application, UnboundOperatorRaisesBeforeAnyArgument) {
    test::recorded().clear();
    Value raised = raised_by([&] {
        // The argument would record fix(1) if evaluated; recorded() staying empty shows the global
        // lookup failed first.
        run(app(gref("t-no-such-procedure"), {app_sub(cst(test::proc_record()), {cst(fix(1))})}));
    });
    EXPECT_TRUE(is_failure(raised, FailureKind::UnboundGlobal));
    EXPECT_TRUE(test::recorded().empty());
}

TEST(Application, GlobalOperatorIsLookedUpAtEachCall) {
    // The node is built before t-rebound is defined. Redefining it between runs changes the result
    // from 1+2=3 to 1-2=-1, so the operator is not fixed when the node is made.
    Value n = app(gref("t-rebound"), {cst(fix(1)), cst(fix(2))});
    define_global("t-rebound", test::proc_add());
    EXPECT_EQ(run(n), fix(3));
    define_global("t-rebound", test::proc_sub());
    EXPECT_EQ(run(n), fix(-1));
}

TEST(Application, CallStepHandlerGetsOperatorAndArguments) {
    // Each case pairs an argument count and form with the host, and the label id within it, that
    // the handler must receive as its continuation.
    struct Case {
        size_t n;
        bool sub;
        const char* host; // the procedure whose continuation the handler gets
        uint32_t id;
    } cases[] = {
        {0, false, "##cprc-app0-red", 3},    {2, false, "##cprc-app2-red", 5},
        {4, false, "##cprc-app4-red", 7},    {6, false, "##cprc-app-red", 6},
        {1, true, "##subproblem-apply1", 1}, {6, true, "##cprc-app-sub", 6},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.host);
        // Word 1 of the node's stepper holds a recorder that returns 'stepped', so the run yields
        // that symbol in place of the list.
        Value node = test::with_step(app(cst(test::proc_list()), arg_nodes(tc.n), tc.sub), 1,
                                     test::recorder_returning(sym("stepped")));
        test::recorded().clear();
        EXPECT_EQ(run(node), sym("stepped"));
        // The handler's arguments are True, the node, an unchecked h[2], the continuation, the
        // operator proc_list, then the argument values.
        auto h = elements(test::recorded()[0]);
        ASSERT_GE(h.size(), 5u);
        EXPECT_EQ(h[0], True);
        EXPECT_EQ(h[1], node);
        EXPECT_EQ(h[3], host_label(global_primitive(sym(tc.host)), tc.id));
        EXPECT_EQ(h[4], test::proc_list());
        // The continuation performs the call.
        std::vector<Value> cont_args(h.begin() + 1, h.end());
        // Starting after the leading True, this leaves the node, h[2], the operator and the
        // arguments; for n = 2 the 7 recorded values become 5.
        cont_args.erase(cont_args.begin() + 2); // drop the continuation itself
        Value r = rf::apply(h[3], std::span<const Value>(cont_args));
        if (tc.host == std::string("##cprc-app-sub")) {
            // Goes on to ##subproblem-apply, which consults the stepper again.
            EXPECT_EQ(r, sym("stepped"));
        } else {
            EXPECT_EQ(elements(r).size(), tc.n);
        }
    }
}

TEST(Application, ApplyLimitIs8192Arguments) {
    Value apply_proc = global_value("##apply");
    ListBuilder b;
    for (int i = 0; i < 8192; ++i)
        b.push(fix(i));
    Value l8192 = b.result();
    // A list of exactly 8192 elements is accepted; consing one more gives 8193, which raises
    // ArgumentsLimit carrying the procedure and the full list.
    EXPECT_EQ(list_length(rf::apply(apply_proc, {test::proc_list(), l8192})), 8192);
    Value l8193 = cons(fix(-1), l8192);
    Value raised = raised_by([&] { rf::apply(apply_proc, {test::proc_list(), l8193}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::ArgumentsLimit));
    EXPECT_EQ(failure_field(raised, 0), test::proc_list());
    EXPECT_EQ(failure_field(raised, 1), l8193);
    // An improper tail is dropped: (1 2 . 3) applies to fix(1) and fix(2), and a bare fix(4)
    // counts as no arguments, giving Nil.
    Value improper = cons(fix(1), cons(fix(2), fix(3)));
    EXPECT_EQ(elements(rf::apply(apply_proc, {test::proc_list(), improper})),
              (std::vector<Value>{fix(1), fix(2)}));
    EXPECT_EQ(rf::apply(apply_proc, {test::proc_list(), fix(4)}), Nil);
}

TEST(Application, ApplyWithProcedureCheck) {
    Value p = global_value("##apply-with-procedure-check");
    EXPECT_EQ(rf::apply(p, {test::proc_add(), list({fix(1), fix(2)})}), fix(3));
    Value raised = raised_by([&] { rf::apply(p, {fix(5), list({fix(1)})}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::NonprocedureOperator));
    // Called directly, not from an application node, the failure holds False in the node and
    // environment fields.
    EXPECT_EQ(failure_field(raised, 2), False);
    EXPECT_EQ(failure_field(raised, 3), False);
}

// (letrec ((loop (lambda (n acc) (if (< n 1) acc (loop (- n 1) (+ acc 1)))))) (loop N 0))
Value counting_loop(intptr_t n) {
    // The recursive call uses app while the comparisons and arithmetic use app_sub, so only the
    // loop call is in tail position.
    Value body = if3(app_sub(cst(test::proc_less()), {ref(0, 2), cst(fix(1))}), ref(0, 3),
                     app(ref(1, 1), {app_sub(cst(test::proc_sub()), {ref(0, 2), cst(fix(1))}),
                                     app_sub(cst(test::proc_add()), {ref(0, 3), cst(fix(1))})}));
    // One two-parameter lambda bound by letrec, started with fix(n) and fix(0); for n = 3 the
    // result is fix(3).
    return letrec({lambda(2, body)}, app(ref(0, 1), {cst(fix(n)), cst(fix(0))}));
}

TEST(Application, TailLoopOfAMillionRunsInConstantStack) {
    // Reaching fix(1000000) requires the tail calls to run a million times without a failure being
    // raised.
    EXPECT_EQ(run(counting_loop(1000000)), fix(1000000));
}

TEST(Application, DeepNonTailRecursionEndsInStackOverflow) {
    // (letrec ((f (lambda (n) (+ 1 (f n))))) (f 0))
    Value body = app(cst(test::proc_add()), {cst(fix(1)), app_sub(ref(1, 1), {ref(0, 2)})});
    Value n = letrec({lambda(1, body)}, app(ref(0, 1), {cst(fix(0))}));
    Value raised = raised_by([&] { run(n); });
    EXPECT_TRUE(is_failure(raised, FailureKind::StackOverflow));
}

// Host body that raises on every call, used below as a failing operator.
Value raise_test_error(Call&) {
    raise_error("t-raised");
}

// A raise inside a subproblem call, the operator's own or one from the body it runs, is
// answered by the handler's value as the value of that call, and the enclosing call goes on.
TEST(Application, RaiseInsideASubproblemCallIsAnsweredAsThatCallsValue) {
    Value raiser = make_host("t-raiser", raise_test_error, 0, 0);
    Value instead = sym("instead");
    struct Case {
        const char* what;
        Value call; // a subproblem call
        FailureKind kind;
        Value answered; // its value when the handler answers the raise
    };
    // Each case puts a failing call first in a call to proc_list, followed by fix(7); answered is
    // what that first position holds once the handler answers. In the seq case the handler answers
    // only the inner raise, so the seq goes on to 'after'.
    const Case cases[] = {
        {"primitive raises", app_sub(cst(raiser), {}), FailureKind::Error, instead},
        {"primitive given too few", app_sub(cst(test::proc_add()), {cst(fix(1))}),
         FailureKind::WrongNumberOfArguments, instead},
        {"closure given too few", app_sub(lambda(1, ref(0, 2)), {}),
         FailureKind::WrongNumberOfArguments, instead},
        {"closure body raises in tail position", app_sub(lambda(0, app(cst(raiser), {})), {}),
         FailureKind::Error, instead},
        {"closure body raises in a subproblem",
         app_sub(lambda(0, seq({app_sub(cst(raiser), {}), cst(sym("after"))})), {}),
         FailureKind::Error, sym("after")},
        {"operator is no procedure", app_sub(cst(fix(3)), {cst(fix(1))}),
         FailureKind::NonprocedureOperator, instead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value n = app(cst(test::proc_list()), {c.call, cst(fix(7))});
        // Without a handler the raise escapes with the case's kind.
        EXPECT_TRUE(is_failure(raised_by([&] { run(n); }), c.kind));
        HandlerScope scope(test::returning_handler(instead));
        // With the handler, fix(7) still lands second, so the enclosing call went on after the
        // answered one.
        EXPECT_EQ(elements(run(n)), (std::vector<Value>{c.answered, fix(7)}));
    }
}

TEST(Application, SubproblemProceduresCheckTheirArgumentCount) {
    for (const char* name : {"##subproblem-apply0", "##subproblem-apply2", "##subproblem-apply",
                             "##apply", "##cprc-app-sub"}) {
        // Each procedure, given the single argument fix(1), must refuse the count with
        // WrongNumberOfArguments.
        Value raised = raised_by([&] { rf::apply(global_value(name), {fix(1)}); });
        EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments)) << name;
    }
}

// The ids and free-value counts that the package format relies on.
TEST(Labels, EvaluatorEntriesHaveTheirFixedIdsAndFreeValueCounts) {
    struct Case {
        const char* host;
        uint32_t id;
        int nb_closed;
    } cases[] = {
        {"##cprc-prc-req0", 4, 3},  {"##cprc-prc-req1", 4, 3},       {"##cprc-prc-req2", 4, 3},
        {"##cprc-prc-req3", 4, 3},  {"##cprc-prc-req", 4, 3},        {"##cprc-prc-rest", 4, 3},
        {"##cprc-prc", 4, 3},       {"##cprc-delay", 4, 2},          {"##cprc-prc-req0", 7, 4},
        {"##cprc-prc-req1", 8, 5},  {"##cprc-prc-req2", 9, 6},       {"##cprc-prc-req3", 10, 7},
        {"##cprc-prc-req", 5, 4},   {"##cprc-prc-rest", 5, 4},       {"##cprc-prc", 5, 4},
        {"##cprc-prc-req1", 0, -1}, {"##cprc-prc-req1", 2, -1},      {"##cprc-cst", 2, -1},
        {"##cprc-glo-def", 3, -1},  {"##cprc-cond-send-red", 4, -1}, {"##cprc-app3-red", 6, -1},
        {"##cprc-app-red", 6, -1},  {"##cprc-app-sub", 6, -1},       {"##subproblem-apply4", 1, -1},
        {"##cprc-future", 2, -1},
    };
    // Cases with nb_closed -1 expect the label to report -1, as the return point checked after the
    // loop does.
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.host) + " " + std::to_string(tc.id));
        // The host's main procedure must itself be a label; host_label then picks the entry with
        // the given id from it.
        Value main = global_primitive(sym(tc.host));
        ASSERT_TRUE(is_label(main));
        Value l = host_label(main, tc.id);
        ASSERT_TRUE(is_label(l));
        EXPECT_EQ(label_obj(l)->id, tc.id);
        EXPECT_EQ(label_obj(l)->nb_closed, tc.nb_closed);
        EXPECT_NE(label_obj(l)->fn, nullptr);
        EXPECT_EQ(procedure_host_name(l), sym(tc.host));
    }
    // Ids in between are return points, not closure entries.
    Value l = host_label(global_primitive(sym("##cprc-prc-req1")), 6);
    EXPECT_EQ(label_obj(l)->label_kind, LabelKind::ReturnPoint);
    EXPECT_EQ(label_obj(l)->nb_closed, -1);
}

} // namespace
} // namespace rf
