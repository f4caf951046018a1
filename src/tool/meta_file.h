// The meta file search.
#pragma once

#include "support/call.h"

namespace rf {

Value prim_getMetaFileInCurrentDir(Call& c); // getMetaFileInCurrentDir
void make_meta_file_procedures();

} // namespace rf
