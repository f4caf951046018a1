// The meta file search.
#pragma once

#include "core/call.h"

namespace rf {

Value prim_getMetaFileInCurrentDir(Call& c); // getMetaFileInCurrentDir
// Adds to getMetaFileInCurrentDir (label 0 given) the closure entry of its name test; run
// once, when the procedure is made.
void add_meta_name_test(Value main);

} // namespace rf
