// Byte-order packing: exact integers to and from their 2- and 4-byte forms.
#pragma once

#include "core/call.h"

namespace rf {

Value prim_build_word_inlst(Call& c);
Value prim_build_dword_inlst(Call& c);
Value prim_build_word_fromlst(Call& c);
Value prim_build_dword_fromlst(Call& c);

} // namespace rf
