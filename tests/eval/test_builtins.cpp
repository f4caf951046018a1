/*
 * Checks the built-in procedures found by name through global_value, mostly by calling them
 * through test::call. A table-driven test passes each builtin bad arguments and requires a failure
 * that names the procedure, the exact argument list, the 1-based position of the offending
 * argument and, for type failures, the expected TypeId. The remaining tests check results on good
 * input for lists, strings and characters, predicates, vectors, apply, map, for-each, force and
 * exception-record procedures. One test runs list builtins on million-element lists.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "fixtures/package_builder.h"
#include "helpers/host_procedures.h"
#include "helpers/test_values.h"

#include <gtest/gtest.h>

namespace rf {
namespace {

using namespace pb;
using test::elements;
using test::raised_by;
using test::str;

using test::call;

// Compares a result with a C string through its Latin-1 form; a non-string never matches.
bool same_string(Value a, const char* b) {
    return is_string(a) && string_latin1(a) == b;
}

// One bad call of a builtin together with the failure it must raise.
struct FailCase {
    const char* name;
    std::vector<Value> args;
    FailureKind kind;
    int arg_num; // 0: not checked
    // The default, TypeId::Count, means the expected-type field is not checked.
    TypeId type = TypeId::Count;
};

TEST(Builtins, FailuresNameTheArgumentAndTheExpectedType) {
    Value l = list({fix(1), fix(2)});
    Value s = str("abc");
    Value v = make_vector(2, False);
    // Built through the builtin itself so that cases can use a real u8vector.
    Value u8 = call("u8vector", {fix(1)});
    Value improper = cons(fix(1), fix(2));
    Value circular = list({fix(1), fix(2)});
    // circular is two pairs whose last cdr points back to the first; circular_alist is one pair
    // whose cdr is itself, so walking either never reaches Nil.
    set_cdr(cdr(circular), circular);
    Value circular_alist = list({cons(fix(7), fix(8))});
    set_cdr(circular_alist, circular_alist);
    // Positions count from 1. On the 2-element l, list-ref at 2 fails as a Pair type failure on
    // argument 1, while list-tail at 3 is a Range failure on argument 2. For the 3-character
    // "abc", substring 2 1 blames argument 3 because the end is below the start, and 4 4 blames
    // argument 2 because the start is past the length. u8vector values outside 0 to 255 are type
    // failures, not range failures.
    std::vector<FailCase> cases = {
        {"car", {Nil}, FailureKind::Type, 1, TypeId::Pair},
        {"cdr", {fix(1)}, FailureKind::Type, 1, TypeId::Pair},
        {"caddr", {l}, FailureKind::Type, 1, TypeId::Pair},
        {"set-car!", {Nil, fix(1)}, FailureKind::Type, 1, TypeId::Pair},
        {"length", {improper}, FailureKind::Type, 1, TypeId::List},
        {"reverse", {fix(1)}, FailureKind::Type, 1, TypeId::List},
        {"append", {improper, Nil}, FailureKind::Type, 1, TypeId::List},
        {"list-ref", {l, fix(2)}, FailureKind::Type, 1, TypeId::Pair},
        {"list-ref", {l, sym("a")}, FailureKind::Type, 2, TypeId::Fixnum},
        {"list-tail", {l, fix(3)}, FailureKind::Range, 2},
        {"list-tail", {l, fix(-1)}, FailureKind::Range, 2},
        {"memq", {fix(3), improper}, FailureKind::Type, 2, TypeId::List},
        {"assq", {fix(3), list({fix(1)})}, FailureKind::Type, 2, TypeId::PairList},
        // A circular list is refused instead of being walked for ever.
        {"memq", {fix(3), circular}, FailureKind::Type, 2, TypeId::List},
        {"memv", {fix(3), circular}, FailureKind::Type, 2, TypeId::List},
        {"member", {fix(3), circular}, FailureKind::Type, 2, TypeId::List},
        {"assv", {fix(3), circular_alist}, FailureKind::Type, 2, TypeId::List},
        {"assoc", {fix(3), circular_alist}, FailureKind::Type, 2, TypeId::List},
        {"last-pair", {circular}, FailureKind::Type, 1, TypeId::List},
        {"list-copy", {circular}, FailureKind::Type, 1, TypeId::List},
        {"string-length", {fix(1)}, FailureKind::Type, 1, TypeId::String},
        {"string-ref", {s, fix(3)}, FailureKind::Range, 2},
        {"string-ref", {str(""), fix(0)}, FailureKind::Range, 2},
        {"substring", {s, fix(2), fix(1)}, FailureKind::Range, 3},
        {"substring", {s, fix(4), fix(4)}, FailureKind::Range, 2},
        {"substring", {s, fix(0), fix(4)}, FailureKind::Range, 3},
        {"substring", {s, fix(1), sym("a")}, FailureKind::Type, 3, TypeId::Fixnum},
        {"string-ref", {s, fix(-1)}, FailureKind::Range, 2},
        {"string-append", {s, fix(1)}, FailureKind::Type, 2, TypeId::String},
        {"string->symbol", {sym("a")}, FailureKind::Type, 1, TypeId::String},
        {"symbol->string", {s}, FailureKind::Type, 1, TypeId::Symbol},
        {"list->string", {list({fix(1)})}, FailureKind::Type, 1, TypeId::CharacterList},
        {"char->integer", {fix(65)}, FailureKind::Type, 1, TypeId::Character},
        {"integer->char", {fix(0xD800)}, FailureKind::Range, 1},
        {"char<?", {Value::character('a'), fix(1)}, FailureKind::Type, 2, TypeId::Character},
        {"vector-ref", {v, fix(2)}, FailureKind::Range, 2},
        {"vector-ref", {l, fix(0)}, FailureKind::Type, 1, TypeId::Vector},
        {"vector-set!", {v, fix(-1), fix(0)}, FailureKind::Range, 2},
        {"make-vector", {fix(-1)}, FailureKind::Range, 1},
        {"make-vector", {sym("a")}, FailureKind::Type, 1, TypeId::Fixnum},
        {"vector-ref", {v, sym("a")}, FailureKind::Type, 2, TypeId::Fixnum},
        {"list->vector", {improper}, FailureKind::Type, 1, TypeId::List},
        {"u8vector", {fix(256)}, FailureKind::Type, 1, TypeId::Unsigned8BitExactInteger},
        {"u8vector-ref", {u8, fix(1)}, FailureKind::Range, 2},
        {"u8vector-set!",
         {u8, fix(0), fix(-1)},
         FailureKind::Type,
         3,
         TypeId::Unsigned8BitExactInteger},
        {"u8vector-length", {v}, FailureKind::Type, 1, TypeId::U8Vector},
        {"list->u8vector",
         {list({fix(300)})},
         FailureKind::Type,
         1,
         TypeId::Unsigned8BitExactIntegerList},
        {"apply", {test::proc_list(), improper}, FailureKind::Type, 2, TypeId::List},
        {"map", {test::proc_list(), improper}, FailureKind::Type, 2, TypeId::List},
        {"car", {}, FailureKind::WrongNumberOfArguments, 0},
        {"cons", {fix(1)}, FailureKind::WrongNumberOfArguments, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Value proc = global_value(tc.name);
        // Each case applies the builtin directly to its arguments.
        Value raised = raised_by([&] { rf::apply(proc, std::span<const Value>(tc.args)); });
        ASSERT_TRUE(is_failure(raised, tc.kind));
        EXPECT_EQ(failure_field(raised, 0), proc);
        // Fields 0 and 1 must be that very procedure and a list whose elements equal the arguments
        // given.
        EXPECT_EQ(elements(failure_field(raised, 1)), tc.args);
        if (tc.arg_num > 0) {
            EXPECT_EQ(failure_field(raised, 2), fix(tc.arg_num));
        }
        if (tc.type != TypeId::Count) {
            EXPECT_EQ(failure_field(raised, 3), fix(static_cast<int>(tc.type)));
        }
    }
}

TEST(Builtins, Lists) {
    Value l = list({fix(1), fix(2), fix(3)});
    EXPECT_EQ(call("cadr", {l}), fix(2));
    EXPECT_EQ(call("caddr", {l}), fix(3));
    EXPECT_EQ(elements(call("cddr", {l})), (std::vector<Value>{fix(3)}));
    EXPECT_EQ(call("length", {l}), fix(3));
    EXPECT_EQ(call("list-ref", {l, fix(2)}), fix(3));
    EXPECT_EQ(call("list-tail", {l, fix(3)}), Nil);
    EXPECT_EQ(elements(call("reverse", {l})), (std::vector<Value>{fix(3), fix(2), fix(1)}));
    Value tail = list({fix(4)});
    Value joined = call("append", {l, Nil, tail});
    EXPECT_EQ(elements(joined), (std::vector<Value>{fix(1), fix(2), fix(3), fix(4)}));
    // append shares its last argument: three cdrs into the result reach tail itself, not a copy.
    EXPECT_EQ(cdr(cdr(cdr(joined))), tail);
    // A non-list last argument comes back as it is, and append with no arguments gives Nil.
    EXPECT_EQ(call("append", {Nil, fix(5)}), fix(5));
    EXPECT_EQ(call("append", {}), Nil);
    EXPECT_EQ(car(call("last-pair", {l})), fix(3));
    Value copy = call("list-copy", {l});
    // list-copy makes new pairs that hold the same elements.
    EXPECT_NE(copy, l);
    EXPECT_EQ(elements(copy), elements(l));
    // memq returns the tail starting at the match, here cdr(l), or False when nothing matches.
    EXPECT_EQ(call("memq", {fix(2), l}), cdr(l));
    EXPECT_EQ(call("memq", {fix(9), l}), False);
    Value big = make_flonum(1.5);
    Value reals = list({big});
    // Two separately made flonums 1.5 match, so memv compares them by value, not by identity.
    EXPECT_EQ(call("memv", {make_flonum(1.5), reals}), reals);
    Value alist = list({cons(sym("a"), fix(1)), cons(sym("b"), fix(2))});
    EXPECT_EQ(call("assq", {sym("b"), alist}), car(cdr(alist)));
    EXPECT_EQ(call("assv", {sym("c"), alist}), False);
    EXPECT_EQ(call("list?", {l}), True);
    EXPECT_EQ(call("list?", {cons(fix(1), fix(2))}), False);
    EXPECT_EQ(call("null?", {Nil}), True);
    EXPECT_EQ(call("pair?", {Nil}), False);
    Value p = cons(fix(1), fix(2));
    // set-cdr! returns Void and changes p in place.
    EXPECT_EQ(call("set-cdr!", {p, fix(7)}), Void);
    EXPECT_EQ(cdr(p), fix(7));
}

TEST(Builtins, LongListsNeedNoDeepRecursion) {
    ListBuilder b;
    // A million-element list built in a loop by ListBuilder; appending it to itself must give
    // length 2000000.
    for (int i = 0; i < 1000000; ++i)
        b.push(fix(i));
    Value l = b.result();
    EXPECT_EQ(call("length", {call("append", {l, l})}), fix(2000000));
    // map with proc_list turns each element into a one-element list, so the length stays 1000000.
    EXPECT_EQ(call("length", {call("map", {test::proc_list(), l})}), fix(1000000));
    EXPECT_EQ(call("vector-length", {call("list->vector", {call("reverse", {l})})}), fix(1000000));
}

TEST(Builtins, StringsAndCharacters) {
    Value s = str("Hello");
    EXPECT_EQ(call("string-length", {s}), fix(5));
    EXPECT_EQ(call("string-ref", {s, fix(1)}), Value::character('e'));
    // substring includes the start and excludes the end: positions 1 to 3 of "Hello" give "el",
    // and 5 to 5 at the end gives "".
    EXPECT_TRUE(same_string(call("substring", {s, fix(1), fix(3)}), "el"));
    EXPECT_TRUE(same_string(call("substring", {s, fix(5), fix(5)}), ""));
    EXPECT_TRUE(same_string(call("string-append", {s, str(", "), str("x")}), "Hello, x"));
    EXPECT_TRUE(same_string(call("string-append", {}), ""));
    Value copy = call("string-copy", {s});
    EXPECT_NE(copy, s);
    EXPECT_TRUE(same_string(copy, "Hello"));
    EXPECT_EQ(call("string=?", {s, copy}), True);
    // With three arguments string<? holds only if each string is below the next: "ab" < "abc" <
    // "b".
    EXPECT_EQ(call("string<?", {str("ab"), str("abc"), str("b")}), True);
    EXPECT_EQ(call("string<?", {str("b"), str("a")}), False);
    EXPECT_EQ(elements(call("string->list", {str("ab")})),
              (std::vector<Value>{Value::character('a'), Value::character('b')}));
    EXPECT_TRUE(same_string(call("list->string", {list({Value::character('o')})}), "o"));
    EXPECT_TRUE(same_string(call("string", {Value::character('h'), Value::character('i')}), "hi"));
    EXPECT_EQ(call("string->symbol", {str("Version")}), sym("Version"));
    Value name = call("symbol->string", {sym("Version")});
    EXPECT_TRUE(same_string(name, "Version"));
    // symbol->string returns a string that is a distinct object from the symbol's own name.
    EXPECT_NE(name, symbol_name(sym("Version")));
    EXPECT_EQ(call("char->integer", {Value::character(0x3B1)}), fix(0x3B1));
    EXPECT_EQ(call("integer->char", {fix(65)}), Value::character('A'));
    EXPECT_EQ(call("char-upcase", {Value::character('q')}), Value::character('Q'));
    // char-upcase applies beyond ASCII, mapping 0xE9 to 0xC9, while a digit stays as it is.
    EXPECT_EQ(call("char-upcase", {Value::character(0xE9)}), Value::character(0xC9));
    EXPECT_EQ(call("char-downcase", {Value::character('Q')}), Value::character('q'));
    EXPECT_EQ(call("char-upcase", {Value::character('1')}), Value::character('1'));
    EXPECT_EQ(call("char=?", {Value::character('a'), Value::character('a')}), True);
    EXPECT_EQ(call("char<?", {Value::character('b'), Value::character('a')}), False);
}

TEST(Builtins, Predicates) {
    struct Case {
        // Each predicate gets one value it must accept and a near miss it must reject, such as
        // fix(97) for char? and a keyword for symbol?.
        const char* name;
        Value yes;
        Value no;
    } cases[] = {
        {"string?", str("a"), sym("a")},
        {"char?", Value::character('a'), fix(97)},
        {"symbol?", sym("a"), kw("a")},
        {"keyword?", kw("a"), sym("a")},
        {"procedure?", test::proc_list(), make_vector(1, False)},
        {"boolean?", False, Nil},
        {"vector?", make_vector(0, False), Nil},
        {"u8vector?", call("u8vector", {}), make_vector(0, False)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.name, {c.yes}), True) << c.name;
        EXPECT_EQ(call(c.name, {c.no}), False) << c.name;
    }
}

TEST(Builtins, Vectors) {
    Value v = call("vector", {fix(1), fix(2)});
    EXPECT_EQ(call("vector-length", {v}), fix(2));
    EXPECT_EQ(call("vector-set!", {v, fix(1), sym("x")}), Void);
    EXPECT_EQ(call("vector-ref", {v, fix(1)}), sym("x"));
    EXPECT_EQ(elements(call("vector->list", {v})), (std::vector<Value>{fix(1), sym("x")}));
    // make-vector with no fill gives fix(0) elements; with True, every slot holds True.
    EXPECT_EQ(call("vector-ref", {call("make-vector", {fix(3)}), fix(2)}), fix(0));
    EXPECT_EQ(call("vector-ref", {call("make-vector", {fix(3), True}), fix(0)}), True);
    Value u = call("list->u8vector", {list({fix(0), fix(255)})});
    EXPECT_EQ(call("u8vector-length", {u}), fix(2));
    EXPECT_EQ(call("u8vector-ref", {u, fix(1)}), fix(255));
    // u8vector-set! changes the vector in place, as u8vector->list then shows.
    call("u8vector-set!", {u, fix(0), fix(7)});
    EXPECT_EQ(elements(call("u8vector->list", {u})), (std::vector<Value>{fix(7), fix(255)}));
    EXPECT_EQ(call("u8vector-ref", {call("make-u8vector", {fix(2), fix(9)}), fix(1)}), fix(9));
}

TEST(Builtins, ApplyMapForEachForceVoid) {
    // apply takes leading arguments before the final list: add of 1 and (2) gives 3.
    EXPECT_EQ(call("apply", {test::proc_add(), fix(1), list({fix(2)})}), fix(3));
    EXPECT_EQ(elements(call("apply", {test::proc_list(), Nil})), std::vector<Value>{});
    Value raised = raised_by([&] { call("apply", {fix(3), list({fix(1)})}); });
    EXPECT_TRUE(is_failure(raised, FailureKind::NonprocedureOperator));
    Value sums =
        call("map", {test::proc_add(), list({fix(1), fix(2), fix(3)}), list({fix(10), fix(20)})});
    EXPECT_EQ(elements(sums), (std::vector<Value>{fix(11), fix(22)}));
    test::recorded().clear();
    // for-each calls the procedure once per element in order and returns Void; the second record
    // holds fix(2).
    EXPECT_EQ(call("for-each", {test::proc_record(), list({fix(1), fix(2)})}), Void);
    ASSERT_EQ(test::recorded().size(), 2u);
    EXPECT_EQ(car(test::recorded()[1]), fix(2));
    EXPECT_EQ(call("void", {}), Void);
    // force given a value that is not a promise returns it unchanged.
    EXPECT_EQ(call("force", {fix(1)}), fix(1));
    // An interpreted procedure is called by map like any other.
    Value twice = make_procedure(lambda1(app(cst(test::proc_add()), {ref(0, 2), ref(0, 2)})));
    // twice adds its argument to itself, so mapping over (4) gives (8).
    EXPECT_EQ(elements(call("map", {twice, list({fix(4)})})), (std::vector<Value>{fix(8)}));
}

TEST(Builtins, ExceptionRecordProcedures) {
    // A record with fields fix(1), fix(2) and 'v; the accessors read the code from field 0 and the
    // variable from field 2.
    Value rec = make_failure(FailureKind::UnboundGlobal, {fix(1), fix(2), sym("v")});
    EXPECT_EQ(call("unbound-global-exception?", {rec}), True);
    EXPECT_EQ(
        call("unbound-global-exception?", {make_wrong_number_of_arguments_exception(False, Nil)}),
        False);
    EXPECT_EQ(call("unbound-global-exception-variable", {rec}), sym("v"));
    EXPECT_EQ(call("unbound-global-exception-code", {rec}), fix(1));
    Value raised = raised_by([&] { call("unbound-global-exception-rte", {fix(1)}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::Type));
    // An accessor given a non-record fails as Type, naming argument 1 and, in field 3, the
    // UnboundGlobal failure type as the expected type.
    EXPECT_EQ(failure_field(raised, 2), fix(1));
    EXPECT_EQ(failure_field(raised, 3), failure_type(FailureKind::UnboundGlobal));

    // Each ##raise- builtin raises a record of its own kind, which the matching predicate and
    // accessors then read.
    raised = raised_by([&] { call("##raise-number-of-arguments-limit-exception", {fix(1), Nil}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::ArgumentsLimit));
    EXPECT_EQ(call("number-of-arguments-limit-exception-procedure", {raised}), fix(1));
    raised = raised_by([&] { call("##raise-keyword-expected-exception", {fix(1), Nil}); });
    EXPECT_EQ(call("keyword-expected-exception?", {raised}), True);
    raised = raised_by([&] {
        call("##raise-nonprocedure-operator-exception", {fix(5), Nil, False, False});
    });
    EXPECT_EQ(call("nonprocedure-operator-exception-operator", {raised}), fix(5));
    HandlerScope scope(test::returning_handler(fix(42)));
    // With the handler installed, the raising builtin's call returns the handler's fix(42) in
    // place of failing.
    EXPECT_EQ(call("##raise-unknown-keyword-argument-exception", {fix(1), Nil}), fix(42));
}

} // namespace
} // namespace rf
