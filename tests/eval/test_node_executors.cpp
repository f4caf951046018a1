/*
 * Tests the interpreter's node executors: each test builds code nodes with the builder functions,
 * runs them against a runtime environment, and checks either the value or the failure raised. The
 * environment is a chain of vectors where word 0 links to the enclosing frame (or #f) and words 1
 * and up hold variables, so a reference (up, over) follows `up` links and reads word `over`. Step
 * handlers attached by test::with_step are shown to take over a node's evaluation, and handlers
 * installed by HandlerScope give a failing node its value. Variables, globals, control forms, case
 * dispatch, quasiquote helpers, promises and malformed nodes are covered in turn.
 */
#include "core/call.h"
#include "core/equality.h"
#include "core/failures.h"
#include "core/heap.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "fixtures/package_builder.h"
#include "helpers/host_procedures.h"
#include "helpers/step_handlers.h"
#include "helpers/test_values.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rf {
namespace {

using namespace pb;
using test::elements;
using test::raised_by;
using test::str;

// A frame chain: #(#(#(#f 21 22 23) 11 12 13) 1 2 3)
Value chain() {
    // The outermost frame has no enclosing frame, so its link word stays #f; make_vector fills
    // every word with #f before the variables are set.
    Value f2 = make_vector(4, False);
    // Filling with f2 makes word 0 the link to the enclosing frame; words 1..3 are overwritten
    // below.
    Value f1 = make_vector(4, f2);
    Value f0 = make_vector(4, f1);
    // Each variable is set to up*10+over for the frame it sits in, so f1 word 2 holds 12 and f2
    // word 3 holds 23.
    for (int i = 1; i <= 3; ++i) {
        vector_ref(f0, i) = fix(i);
        vector_ref(f1, i) = fix(10 + i);
        vector_ref(f2, i) = fix(20 + i);
    }
    vector_ref(f2, 0) = False;
    return f0;
}

TEST(Variables, LocalReferencesWalkUpAndOver) {
    Value rte = chain();
    // Covers all nine (up, over) pairs in the three frames, and ref and loc_ref must agree; for
    // example (2, 3) climbs two links to f2 and reads 23.
    for (int up = 0; up <= 2; ++up) {
        for (int over = 1; over <= 3; ++over) {
            SCOPED_TRACE(std::to_string(up) + "-" + std::to_string(over));
            EXPECT_EQ(run(ref(up, over), rte), fix(up * 10 + over));
            EXPECT_EQ(run(loc_ref(up, over), rte), fix(up * 10 + over));
        }
    }
}

TEST(Variables, AddressesOutsideTheEnvironmentRaise) {
    Value rte = chain();
    // Word 4 lies past the three variables of a four-word frame, and up 3 climbs past f2 into its
    // #f link; both must raise rather than read outside.
    EXPECT_TRUE(is_error_object(raised_by([&] { run(loc_ref(0, 4), rte); })));
    EXPECT_TRUE(is_error_object(raised_by([&] { run(loc_ref(3, 1), rte); })));
    // An rte of #f has no frame at all, so even (0, 1) has nothing to read.
    EXPECT_TRUE(is_error_object(raised_by([&] { run(ref(0, 1), False); })));
}

// The test expects run to hand back the very datum given to cst on each run, with no fresh list
// made per run.
TEST(Variables, ConstantIsTheSameObjectAtEveryRun) {
    Value datum = list({fix(1), fix(2)});
    Value n = cst(datum);
    EXPECT_EQ(run(n), datum);
    EXPECT_EQ(run(n), run(n));
}

TEST(Variables, AssignmentsStoreAndGiveVoid) {
    Value rte = chain();
    // The store goes into f1 word 2, so the following read gives 99 instead of 12.
    EXPECT_EQ(run(set(1, 2, cst(fix(99))), rte), Void);
    EXPECT_EQ(run(ref(1, 2), rte), fix(99));
    // A one-variable frame whose slot holds a box: ref_box reads through the box and set_box
    // writes into the box's word 0, leaving the frame slot pointing at the same box.
    Value frame = make_vector(2, False);
    vector_ref(frame, 1) = make_box(fix(5));
    EXPECT_EQ(run(ref_box(0, 1), frame), fix(5));
    EXPECT_EQ(run(set_box(0, 1, cst(fix(6))), frame), Void);
    EXPECT_EQ(vector_ref(frame, 1).obj()->word(0), fix(6));
    // In the chain, (0, 1) holds the fixnum 1 rather than a box, so reading it through a box
    // raises.
    EXPECT_TRUE(is_error_object(raised_by([&] { run(ref_box(0, 1), rte); })));
}

TEST(Variables, GlobalReferenceAssignmentAndDefinition) {
    const char* name = "t-global-a";
    // The name starts unbound; the failure's field 2 names the missing global by its symbol.
    Value raised = raised_by([&] { run(gref(name)); });
    ASSERT_TRUE(is_failure(raised, FailureKind::UnboundGlobal));
    EXPECT_EQ(failure_field(raised, 2), sym(name));

    Value set_node = gset(name, cst(fix(1)));
    Value rte = make_vector(2, False);
    // Assigning an unbound global fails instead of defining it; fields 0 and 1 carry the node and
    // the rte, and the global stays unbound.
    raised = raised_by([&] { run(set_node, rte); });
    ASSERT_TRUE(is_failure(raised, FailureKind::UnboundGlobal));
    EXPECT_EQ(failure_field(raised, 0), set_node);
    EXPECT_EQ(failure_field(raised, 1), rte);
    EXPECT_TRUE(global_value(sym(name)).is_unbound());

    // Only a definition binds the name, and #f counts as a bound value, unlike Unbound.
    EXPECT_EQ(run(gdef(name, cst(False))), Void);
    EXPECT_EQ(run(gref(name)), False); // false is bound
    EXPECT_EQ(run(gset(name, cst(fix(2)))), Void);
    EXPECT_EQ(run(gref(name)), fix(2));
    EXPECT_EQ(global_value(sym(name)), fix(2));
}

TEST(Variables, UnboundGlobalHandlerValueIsTheNodeValue) {
    // The handler's return value stands in as the value of both the reference and the assignment
    // node; the assignment stores nothing.
    HandlerScope scope(test::returning_handler(fix(7)));
    EXPECT_EQ(run(gref("t-global-never")), fix(7));
    EXPECT_EQ(run(gset("t-global-never", cst(fix(1)))), fix(7));
    EXPECT_TRUE(global_value(sym("t-global-never")).is_unbound());
}

TEST(Variables, ReferenceStepHandlerGetsAContinuation) {
    define_global("t-global-b", fix(11));
    // The recorder returns 'stepped, so the result shows the handler took the step in place of the
    // global lookup.
    Value n = test::with_step(gref("t-global-b"), 6, test::recorder_returning(sym("stepped")));
    test::recorded().clear();
    Value rte = make_vector(1, False);
    EXPECT_EQ(run(n, rte), sym("stepped"));
    Value step = False;
    // Hands back the continuation argument of the recorded handler call after checking that the
    // call saw this node and rte.
    ASSERT_NO_FATAL_FAILURE(test::expect_step_handler_call(n, rte, step));
    EXPECT_EQ(step, host_label(global_primitive(sym("##cprc-glo-ref")), 2));
    // Applying the continuation to the node and rte performs the skipped lookup, giving the
    // global's 11.
    EXPECT_EQ(apply(step, {n, rte}), fix(11));
}

TEST(Variables, AssignmentStepHandlerGetsTheValueAndNothingIsStored) {
    Value frame = make_vector(2, fix(0));
    // The frame's variable starts at 0 so a store would show.
    Value n = test::with_step(set(0, 1, cst(fix(5))), 5, test::recorder_returning(True));
    test::recorded().clear();
    EXPECT_EQ(run(n, frame), True);
    // The stepped assignment stored nothing; the handler's call receives the value instead.
    EXPECT_EQ(vector_ref(frame, 1), fix(0));
    // The five handler arguments end with the computed value 5 at index 4, and index 3 is a
    // continuation that performs the store.
    auto args = elements(test::recorded()[0]);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[4], fix(5));
    // Applying that continuation with a new value 8 does the store the step skipped and gives
    // Void.
    EXPECT_EQ(apply(args[3], {n, frame, fix(8)}), Void);
    EXPECT_EQ(vector_ref(frame, 1), fix(8));
}

TEST(Variables, ConstantStepHandler) {
    Value n = test::with_step(cst(fix(4)), 7, test::recorder_returning(fix(9)));
    EXPECT_EQ(run(n), fix(9));
}

// Constants and local references are also met inside other nodes, as an operand or in
// tail position; there too a step handler takes the step, and a failed reference is
// answered as the value of that reference alone.
struct Placement {
    // Label used in trace messages.
    const char* name;
    // Wraps a leaf node inside a containing node.
    Value (*around)(Value leaf);
    // Maps the leaf's value to what the containing node should give, e.g. 4 becomes (4) when the
    // leaf is an operand.
    Value (*expected)(Value leaf_value);
};
// if2 with a true test runs the leaf in tail position; app_sub and app call the list procedure
// with the leaf as the one operand, so the result is a one-element list.
const Placement kPlacements[] = {
    {"tail position", [](Value leaf) { return if2(cst(True), leaf); }, [](Value v) { return v; }},
    {"operand", [](Value leaf) { return app_sub(cst(test::proc_list()), {leaf}); },
     [](Value v) { return list({v}); }},
    {"operand of a tail call", [](Value leaf) { return app(cst(test::proc_list()), {leaf}); },
     [](Value v) { return list({v}); }},
};

// Each leaf in each placement is built twice, plain and with a step handler returning 'stepped,
// and only the stepped form may give the stepped result.
TEST(Variables, ConstantsAndReferencesInsideNodesHonourTheirStepHandlers) {
    const struct {
        const char* name;
        Value (*leaf)();
        size_t step;
    } leaves[] = {
        {"constant", [] { return cst(fix(4)); }, 7},
        {"reference 0-1", [] { return ref(0, 1); }, 6},
        {"reference 1-2", [] { return ref(1, 2); }, 6},
        {"reference by address", [] { return loc_ref(2, 3); }, 6},
    };
    for (const auto& p : kPlacements) {
        for (const auto& l : leaves) {
            SCOPED_TRACE(std::string(p.name) + ", " + l.name);
            Value plain = p.around(l.leaf());
            Value stepped = p.around(
                test::with_step(l.leaf(), l.step, test::recorder_returning(sym("stepped"))));
            // A fresh chain per case, so no run depends on another.
            Value rte = chain();
            // The plain leaf gives its own value (4, 1, 12 or 23), which differs from 'stepped, so
            // a matching stepped result can only come from the handler.
            EXPECT_FALSE(is_equal(run(plain, rte), p.expected(sym("stepped"))));
            EXPECT_TRUE(is_equal(run(stepped, rte), p.expected(sym("stepped"))));
        }
    }
}

// With one variable and a #f link, ref(0, 2), ref(1, 1), ref(2, 3) and loc_ref(0, 7) all fail; the
// handler's 'instead replaces only the leaf, so the operand placements give ('instead).
TEST(Variables, AFailedReferenceInsideANodeIsAnsweredAsThatReferencesValue) {
    Value frame = make_vector(2, False); // one variable, no enclosing frame
    vector_ref(frame, 1) = fix(5);
    HandlerScope scope(test::returning_handler(sym("instead")));
    for (const auto& p : kPlacements) {
        for (Value leaf : {ref(0, 2), ref(1, 1), ref(2, 3), loc_ref(0, 7)}) {
            SCOPED_TRACE(p.name);
            EXPECT_TRUE(is_equal(run(p.around(leaf), frame), p.expected(sym("instead"))));
        }
        // A valid reference in the same frame still reads 5, so the handler changes only failing
        // leaves.
        EXPECT_TRUE(is_equal(run(p.around(ref(0, 1)), frame), p.expected(fix(5))));
    }
}

// The first `len` words of `node`.
Value cut_short(Value node, size_t len) {
    // Copies words 0 to len-1; len must not exceed the node's length.
    Value v = make_vector(len, False);
    for (size_t i = 0; i < len; ++i)
        vector_ref(v, i) = vector_ref(node, i);
    return v;
}

TEST(Variables, LeavesCutShortInsideNodesAreMalformed) {
    for (const auto& p : kPlacements) {
        for (Value leaf : {cst(fix(4)), ref(0, 1), ref(1, 2)}) {
            // Tries every truncation from two words up to one word short of the full node.
            for (size_t len = 2; len < vector_length(leaf); ++len) {
                SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(len) + " words");
                Value raised = raised_by([&] { run(p.around(cut_short(leaf, len)), chain()); });
                ASSERT_TRUE(is_error_object(raised));
                EXPECT_EQ(string_utf8(failure_field(raised, 0)), "Malformed code node");
            }
        }
    }
}

// ---- control forms ----

TEST(Control, ConditionalsAndSequences) {
    // Only #f counts as false: 0, the empty list and Void are all true, if2 without an else gives
    // Void, and or2 and cond_or give the true value itself, e.g. Void or Nil.
    Value f = cst(False), t = cst(True);
    struct Case {
        const char* name;
        Value node;
        Value expected;
    } cases[] = {
        {"if2 false gives void", if2(f, cst(fix(1))), Void},
        {"if2 true", if2(t, cst(fix(1))), fix(1)},
        {"if3 false", if3(f, cst(fix(1)), cst(fix(2))), fix(2)},
        {"if3 zero is true", if3(cst(fix(0)), cst(fix(1)), cst(fix(2))), fix(1)},
        {"cond-if", cond_if(f, cst(fix(1)), cst(fix(3))), fix(3)},
        {"and false first", and2(f, cst(fix(1))), False},
        {"and", and2(cst(Nil), cst(fix(1))), fix(1)},
        {"or gives the first value", or2(cst(Void), cst(fix(1))), Void},
        {"or false first", or2(f, cst(fix(2))), fix(2)},
        {"cond-or empty list is true", cond_or(cst(Nil), cst(fix(1))), Nil},
        {"cond-or false", cond_or(f, cst(fix(1))), fix(1)},
        {"seq", seq({cst(fix(1)), cst(fix(2)), cst(fix(3))}), fix(3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.node), c.expected) << c.name;
}

// and2 stops after #f and or2 stops after the true value 0, so neither calls the recorder.
TEST(Control, AndDoesNotRunItsSecondFormAfterFalse) {
    test::recorded().clear();
    run(and2(cst(False), app(cst(test::proc_record()), {cst(fix(1))})));
    run(or2(cst(fix(0)), app(cst(test::proc_record()), {cst(fix(1))})));
    EXPECT_TRUE(test::recorded().empty());
    // seq runs both forms in order, the first as a non-tail call, so exactly two calls are
    // recorded.
    run(seq({app_sub(cst(test::proc_record()), {cst(fix(1))}),
             app(cst(test::proc_record()), {cst(fix(2))})}));
    ASSERT_EQ(test::recorded().size(), 2u);
    // The first recorded argument list begins with 1, showing the first form ran first.
    EXPECT_EQ(car(test::recorded()[0]), fix(1));
}

TEST(Control, CondSendCallsTheReceiverWithTheTestValue) {
    // Both the sub and the non-sub form of cond_send must agree.
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub" : "red");
        Value n = cond_send(cst(fix(5)), cst(test::proc_list()), cst(fix(0)), sub);
        EXPECT_EQ(elements(run(n)), (std::vector<Value>{fix(5)}));
        // A false test gives the else value 0 without calling the receiver, so the non-procedure 5
        // causes no failure here.
        EXPECT_EQ(run(cond_send(cst(False), cst(fix(5)), cst(fix(0)), sub)), fix(0));

        // A true test with a non-procedure receiver fails, with the receiver, the argument list
        // (3) and the node in fields 0 to 2.
        Value bad = cond_send(cst(fix(3)), cst(fix(5)), cst(fix(0)), sub);
        Value raised = raised_by([&] { run(bad); });
        ASSERT_TRUE(is_failure(raised, FailureKind::NonprocedureOperator));
        EXPECT_EQ(failure_field(raised, 0), fix(5));
        EXPECT_EQ(elements(failure_field(raised, 1)), (std::vector<Value>{fix(3)}));
        EXPECT_EQ(failure_field(raised, 2), bad);

        // A procedure of two required parameters gets only the test value, so the call has too few
        // arguments.
        Value two = make_procedure(lambda(2, cst(fix(1))));
        raised = raised_by([&] { run(cond_send(cst(fix(3)), cst(two), cst(fix(0)), sub)); });
        EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments));

        // The handler's value becomes the node's value instead of the failure.
        HandlerScope scope(test::returning_handler(sym("handled")));
        EXPECT_EQ(run(bad), sym("handled"));
    }
}

// Keys are compared by eqv: fixnum 2 differs from flonum 2.0, equal flonums match even as distinct
// objects, -0.0 differs from 0.0, and two strings with the same text match only when they are one
// object.
TEST(Control, CaseMatchesByEqv) {
    Value str = make_string("a");
    Value two_point_oh = make_flonum(2.0);
    auto run_case = [&](Value key, Value datums) {
        Value n = case_of(loc_ref(0, 1), {{datums, cst(sym("match"))}}, cst(sym("else")));
        Value frame = make_vector(2, False);
        vector_ref(frame, 1) = key;
        return run(n, frame);
    };
    EXPECT_EQ(run_case(fix(2), list({two_point_oh})), sym("else"));
    EXPECT_EQ(run_case(make_flonum(2.0), list({two_point_oh})), sym("match"));
    EXPECT_EQ(run_case(make_flonum(-0.0), list({make_flonum(0.0)})), sym("else"));
    EXPECT_EQ(run_case(make_string("a"), list({str})), sym("else"));
    EXPECT_EQ(run_case(str, list({str})), sym("match"));
    EXPECT_EQ(run_case(sym("x"), list({sym("y"), sym("x")})), sym("match"));
    // In the improper datum list (1 . 3) only the car 1 is a datum; the tail 3 is not compared.
    EXPECT_EQ(run_case(fix(3), cons(fix(1), fix(3))), sym("else"));
    EXPECT_EQ(run_case(Value::character(U'a'), list({Value::character(U'a')})), sym("match"));
}

TEST(Control, CaseMemvOnBigIntegersAndImproperLists) {
    Value memv = global_value("##case-memv");
    // Builds a bignum of one word holding two 32-bit limbs, limb0 and 1, so two calls with the
    // same limb0 give eqv numbers.
    auto big = [](uint32_t limb0) {
        Value v = make_words_object(Kind::Bignum, 1, False);
        v.obj()->length = 2; // two 32-bit limbs fill the one word
        uint32_t limbs[2] = {limb0, 1};
        std::memcpy(v.obj() + 1, limbs, sizeof limbs);
        return v;
    };
    Value l = list({fix(1), big(5)});
    // A match gives the tail of the list from the matching pair, as memv does.
    EXPECT_EQ(apply(memv, {big(5), l}), cdr(l));
    EXPECT_EQ(apply(memv, {big(6), l}), False);
    // An improper tail 9 is not a datum, and a non-list 1 gives #f without failing.
    EXPECT_EQ(apply(memv, {fix(9), cons(fix(1), fix(9))}), False);
    EXPECT_EQ(apply(memv, {fix(1), fix(1)}), False);
}

TEST(Control, CaseKeyIsTheNewFrameVariable) {
    // Outside, (0, 1) is 100; inside the clause body it is (1, 1) and the key is (0, 1).
    Value frame = make_vector(2, False);
    vector_ref(frame, 1) = fix(100);
    Value body = app(cst(test::proc_list()), {ref(0, 1), ref(1, 1)});
    Value n = case_of(cst(sym("k")), {{list({sym("k")}), body}});
    EXPECT_EQ(elements(run(n, frame)), (std::vector<Value>{sym("k"), fix(100)}));
    // Without a match and without an else body the chain gives void.
    EXPECT_EQ(run(case_of(cst(fix(1)), {{list({fix(2)}), cst(fix(3))}}), frame), Void);
}

TEST(Control, LetInitialisersDoNotSeeEachOther) {
    Value frame = make_vector(2, False);
    vector_ref(frame, 1) = fix(100);
    // (let ((a 1) (b <outer (0,1)>)) (list a b <outer as (1,1)>))
    Value n = let({cst(fix(1)), ref(0, 1)},
                  app(cst(test::proc_list()), {ref(0, 1), ref(0, 2), ref(1, 1)}));
    // The second initialiser is evaluated in the outer frame and reads 100, not the new a; inside
    // the body the new frame is up 0 and the outer frame up 1.
    EXPECT_EQ(elements(run(n, frame)), (std::vector<Value>{fix(1), fix(100), fix(100)}));
    // No initialisers: still one frame level.
    EXPECT_EQ(run(let({}, ref(1, 1)), frame), fix(100));
}

TEST(Control, LetrecInitialisersSeeTheUnboundValueAndClosuresSeeFinalValues) {
    // (letrec ((a <a itself>) (f (lambda () b)) (b 7)) (list a (f)))
    Value n = letrec({ref(0, 1), lambda0(ref(1, 3)), cst(fix(7))},
                     app(cst(test::proc_list()), {ref(0, 1), app_sub(ref(0, 2), {})}));
    // a reads its own slot before it is set and sees Unbound; f's body runs after every
    // initialiser, and from inside the lambda's frame (1, 3) reaches b, giving 7.
    EXPECT_EQ(elements(run(n)), (std::vector<Value>{Unbound, fix(7)}));
}

TEST(Control, TopMakesAFrameOfTwoWords) {
    Value n = top(lambda0(cst(fix(1))));
    // Running top with the rte 5 gives a procedure whose environment is a new two-word frame
    // linking to 5 with #f in its one slot.
    Value proc = run(n, fix(5));
    Value rte = apply(global_value("##interp-procedure-rte"), {proc});
    ASSERT_TRUE(is_vector(rte));
    ASSERT_EQ(vector_length(rte), 2u);
    EXPECT_EQ(vector_ref(rte, 0), fix(5));
    EXPECT_EQ(vector_ref(rte, 1), False);
}

TEST(Control, QuasiquoteConstructors) {
    Value tail = list({fix(3)});
    // The first list is copied and the tail shared, so the third pair onward is tail itself.
    Value r = run(quasi_append(cst(list({fix(1), fix(2)})), cst(tail)));
    EXPECT_EQ(elements(r), (std::vector<Value>{fix(1), fix(2), fix(3)}));
    EXPECT_EQ(cdr(cdr(r)), tail);
    EXPECT_EQ(run(quasi_append(cst(Nil), cst(tail))), tail);
    // An improper first list (1 . 2) contributes only its proper elements; the 2 is dropped.
    EXPECT_EQ(elements(run(quasi_append(cst(cons(fix(1), fix(2))), cst(tail)))),
              (std::vector<Value>{fix(1), fix(3)}));
    // The non-list end 3 is dropped, leaving a two-element vector.
    Value v = run(quasi_list_to_vector(cst(cons(fix(1), cons(fix(2), fix(3))))));
    ASSERT_TRUE(is_vector(v));
    ASSERT_EQ(vector_length(v), 2u);
    EXPECT_EQ(vector_ref(v, 1), fix(2));
    EXPECT_EQ(vector_length(run(quasi_list_to_vector(cst(Nil)))), 0u);
    Value p = run(quasi_cons(cst(fix(1)), cst(fix(2))));
    EXPECT_EQ(car(p), fix(1));
    EXPECT_EQ(cdr(p), fix(2));
}

TEST(Control, CircularListsEndTheCaseAndQuasiquoteWalks) {
    // A decoded package can hold a circular datum list: 64 51 80 00 is (1 1 1 ...).
    Value bytes = make_hvector(HType::U8, 4);
    const uint8_t circular_ones[] = {0x64, 0x51, 0x80, 0x00};
    std::memcpy(hvector_bytes(bytes), circular_ones, sizeof circular_ones);
    // Decoded through ##u8vector->object, so the circular list is built by the reader.
    Value ones = apply(global_value("##u8vector->object"), {bytes});
    ASSERT_EQ(cdr(ones), ones);
    auto run_case = [&](Value key) {
        Value frame = make_vector(2, False);
        vector_ref(frame, 1) = key;
        return run(case_of(loc_ref(0, 1), {{ones, cst(sym("match"))}}, cst(sym("else"))), frame);
    };
    // Case over the circular datum list finds 1 and gives else for 2 rather than looping.
    EXPECT_EQ(run_case(fix(1)), sym("match"));
    EXPECT_EQ(run_case(fix(2)), sym("else"));
    Value two = list({fix(2), fix(3), fix(4)});
    // The last pair points back to the second, so the list repeats 3 and 4.
    set_cdr(cdr(cdr(two)), cdr(two)); // (2 3 4 3 4 ...)
    Value memv = global_value("##case-memv");
    // memv still finds 4 on the loop and stops with #f for 5.
    EXPECT_EQ(apply(memv, {fix(4), two}), cdr(cdr(two)));
    EXPECT_EQ(apply(memv, {fix(5), two}), False);

    // Each quasiquote helper, called directly or through its node, refuses a circular list with a
    // type error naming itself, argument 1, and the List type.
    const struct {
        const char* name;
        std::function<Value()> body;
        const char* failing;
    } refused[] = {
        {"##quasi-list->vector", [&] { return apply(global_value("##quasi-list->vector"), {two}); },
         "##quasi-list->vector"},
        {"##quasi-append",
         [&] {
             return apply(global_value("##quasi-append"), {two, Nil});
         },
         "##quasi-append"},
        {"list->vector node", [&] { return run(quasi_list_to_vector(cst(ones))); },
         "##quasi-list->vector"},
        {"append node", [&] { return run(quasi_append(cst(ones), cst(Nil))); }, "##quasi-append"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Value raised = raised_by([&] { c.body(); });
        ASSERT_TRUE(is_failure(raised, FailureKind::Type));
        EXPECT_EQ(failure_field(raised, 0), global_value(c.failing));
        EXPECT_EQ(failure_field(raised, 2), fix(1));
        EXPECT_EQ(failure_field(raised, 3), fix(static_cast<int>(TypeId::List)));
    }
}

TEST(Control, DelayRunsItsBodyOnceAndForcesThrough) {
    test::recorded().clear();
    // Making the promise does not run its body.
    Value p = run(delay(app(cst(test::proc_record()), {cst(fix(4))})));
    EXPECT_TRUE(test::recorded().empty());
    // Word 0 of the promise holds a closure whose code is entry 4 of the ##cprc-delay primitive.
    EXPECT_EQ(closure_obj(p.obj()->word(0))->code,
              host_label(global_primitive(sym("##cprc-delay")), 4));
    Value force = global_value("force");
    // Forcing twice gives 4 both times with a single recorded call, and afterwards word 0 is #f.
    EXPECT_EQ(apply(force, {p}), fix(4));
    EXPECT_EQ(apply(force, {p}), fix(4));
    EXPECT_EQ(test::recorded().size(), 1u);
    EXPECT_EQ(p.obj()->word(0), False);
    // A promise whose body gives another promise.
    Value outer = run(delay(delay(cst(fix(8)))));
    // A promise whose body gives another promise is forced through to 8, and a non-promise such as
    // 3 is returned as it is.
    EXPECT_EQ(apply(force, {outer}), fix(8));
    EXPECT_EQ(apply(force, {fix(3)}), fix(3));
}

TEST(Control, APromiseThatGivesBackItselfEndsInHeapOverflow) {
    // (define p (delay p)) (force p): forcing goes on through the same promise without end.
    Value p = run(delay(gref("t-self-promise")));
    define_global("t-self-promise", p);
    size_t limit = heap_limit();
    // The heap limit is set 4 MiB above current use so the runaway forcing overflows quickly, and
    // it is restored before the check.
    set_heap_limit(heap_used() + (size_t{4} << 20));
    Value raised = raised_by([&] { apply(global_value("force"), {p}); });
    set_heap_limit(limit);
    EXPECT_TRUE(is_failure(raised, FailureKind::HeapOverflow));
}

TEST(Control, FutureRunsItsBodyAtOnce) {
    test::recorded().clear();
    // The body runs at once, and its value is the node's value.
    EXPECT_EQ(run(future(app(cst(test::proc_record()), {cst(fix(6))}))), fix(6));
    EXPECT_EQ(test::recorded().size(), 1u);
}

TEST(Control, ExecutorsCheckTheirArgumentCount) {
    // Each named executor, called directly with one argument, must fail with
    // WrongNumberOfArguments.
    for (const char* name : {"##cprc-if3", "##cprc-let", "##cprc-cst", "##cprc-app2-red",
                             "##cprc-prc-req1", "##case-memv", "##quasi-append"}) {
        Value raised = raised_by([&] { apply(global_value(name), {fix(1)}); });
        EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments)) << name;
    }
}

TEST(Control, MalformedNodesRaiseErrors) {
    // Each node below is altered at one word or built with too few fields, or reads an unbound
    // global.
    Value short_if = node("##cprc-if3", {cst(True)}, {});
    Value bad_executor = cst(fix(1));
    vector_ref(bad_executor, 1) = fix(3);
    Value not_a_node = if2(cst(True), cst(fix(1)));
    vector_ref(not_a_node, 6) = fix(12);
    Value bad_stepper = cst(fix(1));
    vector_ref(bad_stepper, 4) = make_vector(3, False);
    Value bad_address = loc_ref(0, 1);
    vector_ref(bad_address, 6) = sym("x");
    for (Value n : {short_if, if2(cst(True), bad_executor), not_a_node, bad_stepper, bad_address,
                    gref("t-unused"), node("##cprc-glo-ref", {}, {fix(1)})}) {
        // Only checks that something was raised.
        Value raised = raised_by([&] { run(n, make_vector(2, False)); });
        EXPECT_NE(raised, False);
    }
    // The first two raise error objects even with the default rte, and so does calling the if2
    // executor directly on a non-node.
    EXPECT_TRUE(is_error_object(raised_by([&] { run(short_if); })));
    EXPECT_TRUE(is_error_object(raised_by([&] { run(if2(cst(True), bad_executor)); })));
    EXPECT_TRUE(is_error_object(raised_by([&] {
        apply(global_value("##cprc-if2"), {fix(1), False});
    })));
}

} // namespace
} // namespace rf
