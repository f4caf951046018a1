// The image transfer: address check, every image block in order with progress dots, and
// the end of the update.
#include "core/call.h"
#include "core/failures.h"
#include "core/inline_ops.h"
#include "core/list.h"
#include "core/symbols.h"
#include "tool/tool.h"

namespace rf {

void run_update() {
    Value start = package_value("appStart");
    Value max_len = package_value("appMaxLen");
    call_global("cmd-checkAddr", {start, max_len});
    Value count = call_global("length", {package_value("AppUpdateCode")});
    Value counter = call_global("make-counter", {});
    // Blocks per dot: the block count over 10, rounded up (0 for no block).
    Value ten = Value::fixnum(10);
    Value rest = call_global("remainder", {count, ten});
    Value padded =
        rest == Value::fixnum(0) ? count : call_global("+", {count, call_global("-", {ten, rest})});
    Value step = call_global("quotient", {padded, ten});

    Value blocks = package_value("AppUpdateCode");
    // A second answer that is not a proper list fails before anything more is sent (and a
    // circular one is never walked, whatever the name `length` holds).
    if (list_length(blocks) < 0) {
        call_global("length", {blocks});
        raise_op_type_error("length", {blocks}, 1, TypeId::List);
    }
    Value dot = make_string(std::string_view(". "));
    // Names are looked up at each call (a re-binding takes effect), interned once.
    Value remainder = intern_symbol("remainder");
    Value send_block = intern_symbol("cmd-sendUpdateCode");
    for (Value l = blocks; is_pair(l); l = cdr(l)) {
        Value k = apply(counter, {});
        if (call_global(remainder, {k, step}) == Value::fixnum(0)) print_joined({dot});
        call_global(send_block, {car(l)});
    }
    call_global("cmd-endUpdate", {});
}

} // namespace rf
