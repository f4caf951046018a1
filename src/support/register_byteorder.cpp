#include "support/byteorder.h"
#include "support/procedure.h"
#include "support/support.h"
#include "support/tool_procedures.h"

namespace rf {

// Each takes one argument, then `endia:` and its value.
void register_byteorder_procedures() {
    make_tool_procedure("build-word-inlst", prim_build_word_inlst, 1, kAnyArgs);
    make_tool_procedure("build-dword-inlst", prim_build_dword_inlst, 1, kAnyArgs);
    make_tool_procedure("build-word-fromlst", prim_build_word_fromlst, 1, kAnyArgs);
    make_tool_procedure("build-dword-fromlst", prim_build_dword_fromlst, 1, kAnyArgs);
}

} // namespace rf
