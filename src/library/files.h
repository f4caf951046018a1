// Whole-file procedures: read-file, write-file, read-ini-file.
#pragma once

#include "core/call.h"
#include "core/charged.h"

#include <cstdint>

namespace rf {

Value prim_read_file(Call& c);
// The bytes read-file would list for its call `c`, raising the same failures.
ChargedVector<uint8_t> read_file_bytes(const Call& c);
// True when `proc` is the system's own read-file.
bool is_system_read_file(Value proc);
Value prim_write_file(Call& c);
Value prim_read_ini_file(Call& c);

} // namespace rf
