// How failures of package code show the failing call, and how procedures are written:
// a procedure is shown by a global that holds it, else as itself.
#include "core/call.h"
#include "core/display_text.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "core/written_form.h"
#include "fixtures/package_builder.h"
#include "helpers/host_procedures.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace rf {
namespace {

using namespace pb;
using test::elements;
using test::raised_by;
using test::str;

using test::utf8;
using test::without_serials;

// The display text of what running `body` in package code raises.
std::string failure_of(Value body) {
    // raised_by answers False when nothing is raised, which is why False is turned into a fixed
    // text instead of being displayed.
    Value raised = raised_by([&] { run(top(body)); });
    if (raised == False) return "(nothing raised)";
    // Serial numbers are stripped so that each expected text can write #N for any procedure's
    // serial.
    return without_serials(utf8(failure_display_text(raised)));
}

// The thunk of a fresh promise (a procedure the evaluator makes for `delay`).
Value promise_thunk() {
    // Running delay over the constant 1 yields the promise object, and its word 0 is taken as the
    // thunk the evaluator made for it.
    Value promise = run(delay(cst(fix(1))));
    return promise.obj()->word(0);
}

// This is the first line of every wrong-count display, and the call as shown follows it on a
// second line.
const std::string kWrongCount = "Wrong number of arguments passed to procedure\n";

// Each case gives a body and its exact two-line display. A procedure held by a global is shown by
// that name: the one-parameter lambda bound to probe-f and called with 1 and 2 shows as (probe-f 1
// 2). An unheld procedure is written as itself, and only the make-counter counter and the split
// splitter carry a name there.
TEST(CallDisplay, PackageFailuresShowTheGlobalThatHoldsTheProcedure) {
    Params key_a;
    // One keyword parameter a with default 0, so c: is unknown and plain 1 2 is not a keyword.
    key_a.keys = {{"a", cst(fix(0))}};
    Params optional;
    // One required and one optional parameter, so three arguments is one too many.
    optional.required = 1;
    optional.optional = {cst(fix(0))};
    struct {
        const char* what;
        Value body;
        std::string expected;
    } cases[] = {
        {"anonymous lambda", app(lambda(2, cst(fix(0))), {cst(sym("Version"))}),
         kWrongCount + "(#<procedure #N> 'Version)\n"},
        {"lambda bound by a global definition",
         seq({gdef("probe-f", lambda1(cst(fix(0)))),
              app(gref("probe-f"), {cst(fix(1)), cst(fix(2))})}),
         kWrongCount + "(probe-f 1 2)\n"},
        {"counter of make-counter", app(app_sub(gref("make-counter"), {}), {cst(fix(1))}),
         kWrongCount + "(#<procedure #N make-counter> 1)\n"},
        {"splitter of split",
         app(app_sub(gref("split"), {cst(Value::character('.'))}), {cst(str("a")), cst(str("b"))}),
         kWrongCount + "(#<procedure #N split> \"a\" \"b\")\n"},
        {"unknown keyword",
         app(lambda_full(key_a, cst(fix(0))),
             {cst(kw("a")), cst(fix(1)), cst(kw("c")), cst(fix(2))}),
         "Unknown keyword argument passed to procedure\n(#<procedure #N> a: 1 c: 2)\n"},
        {"keyword expected", app(lambda_full(key_a, cst(fix(0))), {cst(fix(1)), cst(fix(2))}),
         "Keyword argument expected\n(#<procedure #N> 1 2)\n"},
        {"rest lambda without its required argument", app(lambda_rest(1, cst(fix(0))), {}),
         kWrongCount + "(#<procedure #N>)\n"},
        {"optional lambda with one too many",
         app(lambda_full(optional, cst(fix(0))), {cst(fix(1)), cst(fix(2)), cst(fix(3))}),
         kWrongCount + "(#<procedure #N> 1 2 3)\n"},
        {"promise thunk called with an argument", app(cst(promise_thunk()), {cst(fix(1))}),
         kWrongCount + "(#<procedure #N> 1)\n"},
        {"built-in under its own name", app(gref("car"), {cst(Nil)}),
         "(Argument 1) PAIR expected\n(car '())\n"},
    };
    for (const auto& t : cases) {
        // The trace labels any failed expectation with the case it came from.
        SCOPED_TRACE(t.what);
        EXPECT_EQ(failure_of(t.body), t.expected);
    }
}

// One procedure held by several names (as when the flow binds getInput to getLine's
// procedure): its own name while that still holds it, else another holder.
TEST(CallDisplay, ABuiltInHeldBySeveralNames) {
    // The procedure is read once, so the same object can be bound to an alias and later put back.
    Value xor_proc = global_value("lst-xor");
    Value call_alias = app(gref("t-xor-alias"), {cst(fix(1))});
    define_global("t-xor-alias", xor_proc);
    // While lst-xor still holds the procedure, its own name is shown even though the call went
    // through the alias.
    EXPECT_EQ(failure_of(call_alias), kWrongCount + "(lst-xor 1)\n");
    define_global("lst-xor", False);
    // With lst-xor set to False, the alias is the only holder left. The text is captured before
    // lst-xor is restored, so a failed expectation cannot leave the global changed for later
    // tests.
    std::string moved = failure_of(call_alias);
    define_global("lst-xor", xor_proc);
    EXPECT_EQ(moved, kWrongCount + "(t-xor-alias 1)\n");
    // Once the alias is dropped as well, no global holds the procedure.
    define_global("t-xor-alias", False);
    Value lone = xor_proc;
    define_global("lst-xor", False);
    // The procedure is called as a constant, so no global reference names it, and it is written as
    // itself while still carrying the name lst-xor.
    std::string unheld = failure_of(app(cst(lone), {cst(fix(1))}));
    define_global("lst-xor", xor_proc);
    EXPECT_EQ(unheld, kWrongCount + "(#<procedure #N lst-xor> 1)\n");
}

// Each procedure is written twice, once directly and once through the package procedure
// object->string, and both texts must match.
TEST(WrittenForm, ProceduresCarryANameOnlyWhenTheyHaveOne) {
    struct {
        const char* what;
        Value proc;
        const char* expected;
    } cases[] = {
        {"package lambda", run(top(lambda0(cst(fix(1))))), "#<procedure #N>"},
        {"package lambda with keys", run(top(lambda_full(Params{}, cst(fix(1))))),
         "#<procedure #N>"},
        {"promise thunk", promise_thunk(), "#<procedure #N>"},
        {"built-in", global_value("car"), "#<procedure #N car>"},
        {"counter", apply(global_value("make-counter"), {}), "#<procedure #N make-counter>"},
        {"splitter", apply(global_value("split"), {Value::character('.')}),
         "#<procedure #N split>"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(without_serials(utf8(written_form(t.proc))), t.expected);
        Value text = apply(global_value("object->string"), {t.proc});
        EXPECT_EQ(without_serials(string_utf8(text)), t.expected);
    }
}

} // namespace
} // namespace rf
