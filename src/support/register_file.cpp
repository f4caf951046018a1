/*
 * Makes the file tool procedures and getLine, which takes no arguments, and hands them over for
 * binding.
 */
#include "support/console_input.h"
#include "support/files.h"
#include "support/support.h"
#include "support/tool_procedures.h"

namespace rf {

void register_file_procedures() {
    make_tool_procedure("read-file", prim_read_file, 1, 1);
    make_tool_procedure("write-file", prim_write_file, 2, 2);
    make_tool_procedure("read-ini-file", prim_read_ini_file, 1, 2);
    make_tool_procedure("getLine", prim_getLine, 0, 0);
}

} // namespace rf
