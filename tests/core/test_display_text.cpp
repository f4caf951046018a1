/*
 * Checks the text display_text produces for raised values. For a failure, that is the message with
 * an optional argument number, then the failing call written as a parenthesized expression; raised
 * non-failure objects and error objects have their own forms. record_of builds failure records by
 * running the real raise functions on a Call, while make_failure builds records directly from
 * chosen fields. Further tests pin down how call arguments are written, which global name stands
 * for the operator, the fifteen-argument limit and the line breaking of wide calls and error
 * parameters. without_serials lets expected texts write procedure serials as #N.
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

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace rf {
namespace {

using namespace rf::test;

// A host procedure with the given name that accepts any number of arguments and returns Void.
Value proc_named(std::string_view name) {
    return make_host(
        name, [](Call&) { return Void; }, 0, kAnyArgs);
}

// The procedure the global `name` holds, as a failing call finds the built-ins: the one
// bound at start, or a new one bound to the name for the test.
Value global_proc(std::string_view name) {
    // Reuses a procedure already bound to the name, so the display finds the same one it would for
    // a built-in; otherwise binds a fresh one.
    Value bound = global_value(name);
    if (is_procedure(bound)) return bound;
    Value p = proc_named(name);
    define_global(name, p);
    return p;
}

// The record that `raiser` raises for a call of `proc` with `args`.
template <class F> Value record_of(Value proc, std::vector<Value> args, F raiser) {
    // The Call points into args, which lives until this function returns and so outlives the
    // raise.
    Call c{proc, args.data(), args.size()};
    try {
        raiser(c);
    } catch (RaiseSignal& s) {
        return s.value;
    }
    // Returning False lets the table still be built when nothing was raised, while the test is
    // marked as failed.
    ADD_FAILURE() << "nothing raised";
    return False;
}

TEST(DisplayText, FailureKinds) {
    Value car_proc = global_proc("car");
    Value open = global_proc("open-input-file");
    Value f = global_proc("f");
    // Cases to note: an argument index of 0 drops the "(Argument N)" prefix; type id 100000 is
    // shown as "Unknown type"; an empty OS message falls back to a fixed sentence; a keyword
    // argument is shown as "bad:"; a symbol with a space is shown between bars. In error-object
    // parameters, strings are quoted while symbols are written bare.
    struct {
        Value rec;
        const char* expected;
    } cases[] = {
        {record_of(car_proc, {Nil}, [](Call& c) { raise_type_error(c, 1, TypeId::Pair); }),
         "(Argument 1) PAIR expected\n(car '())\n"},
        {record_of(car_proc, {Nil}, [](Call& c) { raise_type_error(c, 0, TypeId::Pair); }),
         "PAIR expected\n(car '())\n"},
        {make_failure(FailureKind::Type, {car_proc, list({Nil}), fix(1), fix(100000)}),
         "(Argument 1) Unknown type expected\n(car '())\n"},
        {record_of(f, {fix(300)},
                   [](Call& c) { raise_type_error(c, 1, TypeId::Unsigned8BitExactInteger); }),
         "(Argument 1) Unsigned 8 bit exact INTEGER expected\n(f 300)\n"},
        {record_of(f, {str("abc"), fix(9)}, [](Call& c) { raise_range_error(c, 2); }),
         "(Argument 2) Out of range\n(f \"abc\" 9)\n"},
        {record_of(f, {list({fix(1)})}, [](Call& c) { raise_length_error(c, 1); }),
         "(Argument 1) List is not of proper length\n(f '(1))\n"},
        {record_of(f, {fix(1), fix(0)}, [](Call& c) { raise_divide_by_zero(c); }),
         "Divide by zero\n(f 1 0)\n"},
        {record_of(open, {str("x.meta")}, [](Call& c) { raise_no_such_file(c); }),
         "No such file or directory\n(open-input-file \"x.meta\")\n"},
        {record_of(f, {}, [](Call& c) { raise_os_error(c, 5, "Access is denied."); }),
         "Access is denied.\n(f)\n"},
        {record_of(f, {}, [](Call& c) { raise_os_error(c, 5, ""); }),
         "Error code could not be converted to a string\n(f)\n"},
        {record_of(f, {fix(300)}, [](Call& c) { raise_conversion_error(c, 1, "unsigned-int8"); }),
         "(Argument 1) Can't convert to native unsigned-int8\n(f 300)\n"},
        {record_of(f, {},
                   [](Call& c) {
                       // kConversionResult with FromNative phrases the message as converting the
                       // result from native.
                       raise_conversion_error(c, kConversionResult, "char-string",
                                              ConversionDirection::FromNative);
                   }),
         "Can't convert result from native char-string\n(f)\n"},
        {record_of(f, {}, [](Call& c) { raise_conversion_error(c, 0, "int"); }),
         "Can't convert to native int\n(f)\n"},
        {record_of(f, {fix(1)}, [](Call& c) { raise_wrong_number_of_arguments(c); }),
         "Wrong number of arguments passed to procedure\n(f 1)\n"},
        {record_of(f, {fix(1), fix(2)}, [](Call& c) { raise_keyword_expected(c); }),
         "Keyword argument expected\n(f 1 2)\n"},
        {record_of(f, {intern_keyword("bad"), fix(2)}, [](Call& c) { raise_unknown_keyword(c); }),
         "Unknown keyword argument passed to procedure\n(f bad: 2)\n"},
        {make_failure(FailureKind::ArgumentsLimit, {f, list({fix(1)})}),
         "Number of arguments exceeds implementation limit\n(f 1)\n"},
        {make_nonprocedure_operator_exception(fix(5), list({fix(1)}), False, False),
         "Operator is not a PROCEDURE\n(5 1)\n"},
        {make_nonprocedure_operator_exception(str("s"), Nil, False, False),
         "Operator is not a PROCEDURE\n(\"s\")\n"},
        {make_unbound_global_exception(False, False, sym("getMetaFileInCurrentDir")),
         "Unbound variable: getMetaFileInCurrentDir\n"},
        {make_unbound_global_exception(False, False, sym("a b")), "Unbound variable: |a b|\n"},
        {heap_overflow_object(), "Heap overflow\n"},
        {stack_overflow_object(), "Stack overflow\n"},
        {str("x"), "This object was raised: \"x\"\n"},
        {list({sym("oops"), fix(1)}), "This object was raised: (oops 1)\n"},
        {make_error_object(str("x"), list({fix(1)})), "x 1\n"},
        {make_error_object(str("m"), Nil), "m\n"},
        {make_error_object(str("m"), list({str("s"), sym("y"), Nil})), "m \"s\" y ()\n"},
        {make_error_object(sym("sym"), list({fix(1)})), "sym 1\n"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(display_text(t.rec), t.expected);
}

TEST(DisplayText, TypeIdThatIsAStructureType) {
    // The expected-type field may hold a structure type instead of a type id, and it is then shown
    // through the type's written form.
    Value rec =
        make_failure(FailureKind::Type, {global_proc("error-exception-message"), list({fix(1)}),
                                         fix(1), failure_type(FailureKind::Error)});
    EXPECT_EQ(without_serials(display_text(rec)),
              "(Argument 1) Instance of #<type #N error-exception> "
              "expected\n(error-exception-message 1)\n");
}

TEST(DisplayText, CallArgumentsShowAsThemselvesOrQuoted) {
    Value g = global_proc("g");
    Value vec = make_vector(1, fix(1));
    // Numbers, strings, characters, keywords, booleans, #!eof and #!void appear as written. A
    // symbol, the empty list, a vector and Absent get a leading quote so the call reads as an
    // expression.
    Value args = list({fix(1), make_flonum(1.5), str("s"), Value::character('c'),
                       intern_keyword("k"), False, True, Eof, Void, sym("s"), Nil, vec, Absent});
    Value rec = make_failure(FailureKind::WrongNumberOfArguments, {g, args});
    EXPECT_EQ(display_text(rec), "Wrong number of arguments passed to procedure\n"
                                 "(g 1 1.5 \"s\" #\\c k: #f #t #!eof #!void 's '() '#(1) "
                                 "'#<absent>)\n");
    // A procedure argument is quoted; an unnamed procedure stands as itself.
    Value arg_proc = proc_named("h");
    rec = make_failure(FailureKind::WrongNumberOfArguments, {g, list({arg_proc})});
    // written(arg_proc) starts with "#<procedure #", which is 13 characters, so substr(13) leaves
    // the serial and name that must follow the quote.
    EXPECT_THAT(display_text(rec),
                testing::EndsWith("(g '#<procedure #" + written(arg_proc).substr(13) + ")\n"));
}

// The call shows the failing procedure by a global that holds it: its own name while that
// global holds it, else another, else the procedure itself.
TEST(DisplayText, OperatorIsShownByTheGlobalThatHoldsIt) {
    Value own = global_proc("t-op-own");
    Value shared = global_proc("t-op-shared");
    define_global("t-op-shared-alias", shared);
    Value moved = proc_named("t-op-moved");
    define_global("t-op-moved", False);
    define_global("t-op-moved-z", moved);
    define_global("t-op-moved-b", moved);
    Value unheld = proc_named("t-op-unheld");
    Value nameless = proc_named("t-op-nameless");
    make_nameless(nameless);
    Value nameless_held = proc_named("t-op-nameless-held");
    make_nameless(nameless_held);
    define_global("t-op-holder", nameless_held);
    // own and shared show their own global names even though shared is also held by an alias.
    // moved's own global now holds False, so one of its other holders is shown, and the expected
    // text names t-op-moved-b rather than t-op-moved-z. An unheld procedure shows its written
    // form, and a nameless one shows the global that holds it, if there is one.
    struct {
        Value proc;
        const char* call;
    } cases[] = {
        {own, "(t-op-own 1)"},
        {shared, "(t-op-shared 1)"},
        {moved, "(t-op-moved-b 1)"},
        {unheld, "(#<procedure #N t-op-unheld> 1)"},
        {nameless, "(#<procedure #N> 1)"},
        {nameless_held, "(t-op-holder 1)"},
        {fix(5), "(5 1)"},
    };
    for (const auto& t : cases) {
        Value rec = make_failure(FailureKind::WrongNumberOfArguments, {t.proc, list({fix(1)})});
        EXPECT_EQ(without_serials(display_text(rec)),
                  std::string("Wrong number of arguments passed to procedure\n") + t.call + "\n");
    }
}

// Sixteen arguments show the first fifteen followed by "..."; with exactly fifteen, no ellipsis
// appears.
TEST(DisplayText, OnlyFifteenArgumentsAreShown) {
    std::vector<Value> args;
    for (int i = 1; i <= 16; ++i)
        args.push_back(fix(i));
    Value rec =
        make_failure(FailureKind::WrongNumberOfArguments, {global_proc("g"), list_from(args)});
    EXPECT_EQ(display_text(rec), "Wrong number of arguments passed to procedure\n"
                                 "(g 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ...)\n");
    args.pop_back();
    rec = make_failure(FailureKind::WrongNumberOfArguments, {global_proc("g"), list_from(args)});
    EXPECT_EQ(display_text(rec), "Wrong number of arguments passed to procedure\n"
                                 "(g 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15)\n");
}

TEST(DisplayText, CallWiderThanTheLineIsShownOneElementPerLine) {
    Value f = global_proc("f");
    auto shown = [&](std::initializer_list<Value> args) {
        ChargedText out;
        append_call_display(out, f, list(args));
        return utf8(out);
    };
    // A 73-character string gives 6 + 73 = 79 characters, which fit on one line; at 74 the total
    // is 80 and the call breaks after the operator. At 76 the argument line alone is 1 + 78 = 79
    // characters, so the closing parenthesis moves to its own line. A 100-character string is cut
    // to 74 x's and "...", a 79-character line.
    std::string x73(73, 'x'), x74(74, 'x'), x76(76, 'x'), x100(100, 'x');
    // (f "...") is 6 characters plus the string's.
    EXPECT_EQ(shown({str(x73)}), "(f \"" + x73 + "\")\n");
    EXPECT_EQ(shown({str(x74)}), "(f\n \"" + x74 + "\")\n");
    EXPECT_EQ(shown({str(x76)}), "(f\n \"" + x76 + "\"\n)\n");
    EXPECT_EQ(shown({str(x100), fix(1)}), "(f\n \"" + std::string(74, 'x') + "...\n 1)\n");
    EXPECT_EQ(shown({fix(1), str(x100)}), "(f\n 1\n \"" + std::string(74, 'x') + "...\n)\n");
    ChargedText none;
    // False as the argument list appends nothing.
    append_call_display(none, f, False);
    EXPECT_EQ(none, U"");
}

TEST(DisplayText, ErrorObjectWithALongParameterPutsEachOnItsOwnLine) {
    // The limit applies to each parameter. 77 x's are written as 79 characters and stay on one
    // line even though the whole line is 83. 78 x's are written as 80, so the message and every
    // parameter go on separate lines, and the string is cut to a quote, 75 characters and "...",
    // again 79.
    std::string x77(77, 'x'), x78(78, 'x');
    EXPECT_EQ(display_text(make_error_object(str("m"), list({str(x77), fix(1)}))),
              "m \"" + x77 + "\" 1\n");
    EXPECT_EQ(display_text(make_error_object(str("m"), list({str(x78), fix(1)}))),
              "m\n\"" + std::string(75, 'x') + "...\n1\n");
    EXPECT_EQ(display_text(make_error_object(str("m"), list({fix(1), make_string(500, U'y')}))),
              "m\n1\n\"" + std::string(75, 'y') + "...\n");
}

} // namespace
} // namespace rf
