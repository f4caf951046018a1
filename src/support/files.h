// Whole-file procedures: read-file, write-file, read-ini-file.
#pragma once

#include "support/call.h"

namespace rf {

Value prim_read_file(Call& c);
Value prim_write_file(Call& c);
Value prim_read_ini_file(Call& c);

} // namespace rf
