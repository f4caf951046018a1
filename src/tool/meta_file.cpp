// getMetaFileInCurrentDir: the first entry of the current directory whose last
// dot-separated field reads "meta" in any case.
#include "tool/meta_file.h"

#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "platform/sys.h"
#include "tool/run_state.h"

namespace rf {
namespace {

bool string_is(Value s, std::u32string_view text) {
    return is_string(s) && string_u32(s) == text;
}

// The name test handed to `filter`: the last field of the name, lower-cased, is "meta".
Value is_meta_name(Call& c) {
    Value fields = apply(c.free(0), {c.arg(1)});
    Value last = False;
    for (Value l = fields; is_pair(l); l = cdr(l))
        last = car(l);
    if (last.is_false()) return False;
    return Value::boolean(string_is(call_global("toLowerString", {last}), U"meta"));
}

} // namespace

Value prim_getMetaFileInCurrentDir(Call& c) {
    auto names = sys::list_directory(".");
    if (!names) raise_os_error(c, 0, "The current directory cannot be listed");
    ListBuilder lb;
    for (const auto& n : *names)
        lb.push(make_string(std::u32string_view(n)));
    Value splitter = call_global("split", {Value::character('.')});
    Value test = make_closure(tool_state.is_meta_name, {splitter});
    Value found = call_global("filter", {test, lb.result()});
    if (!is_pair(found)) raise_error("Meta file not found");
    return car(found);
}

void add_meta_name_test(Value main) {
    tool_state.is_meta_name =
        add_label(main, LabelSpec{is_meta_name, 1, 1, LabelKind::ClosureEntry, 1});
}

} // namespace rf
