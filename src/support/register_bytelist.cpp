/*
 * Makes the byte-list tool procedures and hands them over for binding. slice and make-counter also
 * go to their setters.
 */
#include "support/bytelists.h"
#include "support/support.h"
#include "support/tool_procedures.h"

namespace rf {

void register_bytelist_procedures() {
    set_slice_procedure(make_tool_procedure("slice", prim_slice, 3, 3));
    make_tool_procedure("list-grouping", prim_list_grouping, 2, 2);
    make_tool_procedure("lst-xor", prim_lst_xor, 2, 2);
    make_tool_procedure("make-xor-fromlist", prim_make_xor_fromlist, 1, 1);
    make_tool_procedure("make-u8list", prim_make_u8list, 1, 2);
    set_counter_host(make_tool_procedure("make-counter", prim_make_counter, 0, 2));
    make_tool_procedure("genRand", prim_genRand, 1, 1);
}

} // namespace rf
