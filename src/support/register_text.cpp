/*
 * Makes the text tool procedures with their argument counts and hands them over for binding by
 * name. The split procedure also goes to set_split_host.
 */
#include "support/support.h"
#include "support/text.h"
#include "support/tool_procedures.h"

namespace rf {

void register_text_procedures() {
    set_split_host(make_tool_procedure("split", prim_split, 1, 1));
    make_tool_procedure("filter", prim_filter, 2, 2);
    make_tool_procedure("substring=?", prim_substring_eq, 6, 6);
    make_tool_procedure("string-head", prim_string_head, 2, 2);
    make_tool_procedure("string-tail", prim_string_tail, 2, 2);
    make_tool_procedure("string-slice", prim_string_slice, 3, 3);
    make_tool_procedure("accumulate", prim_accumulate, 1, 1);
    make_tool_procedure("toLowerChar", prim_toLowerChar, 1, 1);
    make_tool_procedure("toUpperChar", prim_toUpperChar, 1, 1);
    make_tool_procedure("toLowerString", prim_toLowerString, 1, 1);
    make_tool_procedure("toUpperString", prim_toUpperString, 1, 1);
}

} // namespace rf
