/*
 * Checks the three equivalence predicates and numeric `=`, through the global procedures and
 * through `is_equal` directly. A table pairs two values with the expected answers of eq?, eqv? and
 * equal?, which shows how far apart the predicates sit. Identical objects, small integers,
 * characters, symbols and keywords satisfy all three. Boxed numbers need eqv?, and strings, pairs,
 * vectors, boxes, byte vectors and error objects need equal?. Further tests cover `=` across
 * exactness with its type failure, and structures a million elements long or a million levels
 * deep.
 */
#include "core/call.h"
#include "core/display_text.h"
#include "core/equality.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/symbols.h"
#include "core/written_form.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rf {
namespace {

using namespace rf::test;

// Builds an unsigned 8-bit homogeneous vector holding `bytes` in order, for the byte-vector rows
// of the table.
Value u8s(std::initializer_list<uint8_t> bytes) {
    Value v = make_hvector(HType::U8, bytes.size());
    size_t i = 0;
    for (uint8_t b : bytes)
        hvector_bytes(v)[i++] = b;
    return v;
}

TEST(Equality, Table) {
    // One list used as both operands, so the row checks that a single object is eq?, unlike the
    // two lists built alike in the row before it.
    Value shared = list({fix(1)});
    struct {
        Value a, b;
        // Expected results of eq?, eqv? and equal? for the pair. The rows expect two NaNs to be
        // eqv? but 0.0 and -0.0 not to be, so eqv? on flonums cannot be plain numeric equality.
        bool eq, eqv, equal;
    } cases[] = {
        {fix(2), fix(2), true, true, true},
        {fix(2), make_flonum(2.0), false, false, false},
        {make_flonum(2.0), make_flonum(2.0), false, true, true},
        {make_flonum(0.0), make_flonum(-0.0), false, false, false},
        {make_flonum(NAN), make_flonum(NAN), false, true, true},
        {number_from_text("18446744073709551616"), number_from_text("18446744073709551616"), false,
         true, true},
        {number_from_text("18446744073709551616"), number_from_text("-18446744073709551616"), false,
         false, false},
        {number_from_text("1/3"), number_from_text("2/6"), false, true, true},
        {number_from_text("1/3"), number_from_text("1/4"), false, false, false},
        {sym("Version"), sym("Version"), true, true, true},
        {intern_keyword("tag"), intern_keyword("tag"), true, true, true},
        {sym("tag"), intern_keyword("tag"), false, false, false},
        {Value::character('a'), Value::character('a'), true, true, true},
        {str("meta"), str("meta"), false, false, true},
        {str("meta"), str("Meta"), false, false, false},
        {str(""), str(""), false, false, true},
        {list({fix(144), fix(0)}), list({fix(144), fix(0)}), false, false, true},
        {list({fix(1)}), list({fix(1)}), false, false, true},
        {shared, shared, true, true, true},
        {list({fix(1), fix(2)}), list({fix(1), make_flonum(2.0)}), false, false, false},
        {list({fix(1), fix(2)}), list({fix(1), fix(2), fix(3)}), false, false, false},
        {cons(fix(1), fix(2)), cons(fix(1), fix(2)), false, false, true},
        {make_vector(2, str("x")), make_vector(2, str("x")), false, false, true},
        {make_vector(2, str("x")), make_vector(3, str("x")), false, false, false},
        {make_vector(1, fix(1)), list({fix(1)}), false, false, false},
        {make_box(list({fix(1)})), make_box(list({fix(1)})), false, false, true},
        {u8s({1, 2}), u8s({1, 2}), false, false, true},
        {u8s({1, 2}), u8s({1, 3}), false, false, false},
        {u8s({1, 2}), make_hvector(HType::S8, 2), false, false, false},
        {Nil, Nil, true, true, true},
        {Nil, False, false, false, false},
        {make_error_object(str("m"), Nil), make_error_object(str("m"), Nil), false, false, true},
        {make_error_object(str("m"), Nil), make_error_object(str("n"), Nil), false, false, false},
    };
    for (const auto& t : cases) {
        // Each predicate answers with the True object. The written forms of both operands are
        // streamed so that a failing row names itself.
        EXPECT_EQ(call("eq?", {t.a, t.b}) == True, t.eq) << written(t.a) << " " << written(t.b);
        EXPECT_EQ(call("eqv?", {t.a, t.b}) == True, t.eqv) << written(t.a) << " " << written(t.b);
        EXPECT_EQ(call("equal?", {t.a, t.b}) == True, t.equal)
            << written(t.a) << " " << written(t.b);
    }
}

TEST(Equality, NumericEqualityIgnoresExactness) {
    EXPECT_EQ(call("=", {fix(2), make_flonum(2.0)}), True);
    EXPECT_EQ(call("=", {fix(1), number_from_text("2/2"), make_flonum(1.0)}), True);
    EXPECT_EQ(call("=", {fix(1), fix(1), fix(2)}), False);
    EXPECT_EQ(call("=", {number_from_text("1/2"), make_flonum(0.5)}), True);
    // A string operand is rejected rather than compared. The report numbers the argument from 1
    // and repeats the call in written form.
    Value r = raised_by("=", {fix(1), str("1")});
    ASSERT_TRUE(is_failure(r, FailureKind::Type));
    EXPECT_EQ(display_text(r), "(Argument 2) NUMBER expected\n(= 1 \"1\")\n");
}

TEST(Equality, LongAndDeepStructures) {
    ListBuilder a, b;
    // Each element is a fresh one-element list, so equal? must descend into every car as well as
    // walk a million cdrs.
    for (int i = 0; i < 1000000; ++i) {
        a.push(list({fix(i)}));
        b.push(list({fix(i)}));
    }
    EXPECT_TRUE(is_equal(a.result(), b.result()));
    ListBuilder c;
    for (int i = 0; i < 1000000; ++i)
        c.push(list({fix(i == 999999 ? -1 : i)}));
    EXPECT_FALSE(is_equal(a.result(), c.result()));

    Value x = Nil, y = Nil;
    for (int i = 0; i < 1000000; ++i) {
        // The previous list becomes the first element of a new two-element list, so the nesting
        // grows a million levels through the car rather than the cdr.
        x = list({x, fix(i)});
        y = list({y, fix(i)});
    }
    EXPECT_TRUE(is_equal(x, y));
}

} // namespace
} // namespace rf
