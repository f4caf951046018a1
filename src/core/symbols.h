// Symbols, keywords and the global namespace.
//
// Symbols and keywords are interned: one object per name. A symbol owns at most one
// global variable, which holds the name's current value (or unbound) and its primitive:
// the built-in procedure registered under the name at start, through which serialised
// procedure references resolve.
#pragma once

#include "core/objects.h"

#include <string_view>

namespace rf {

Value intern_symbol(std::u32string_view name);
Value intern_symbol(std::string_view ascii);
Value intern_keyword(std::u32string_view name);
Value intern_keyword(std::string_view ascii);
// Fresh, never-interned symbol or keyword with the given name and hash.
Value make_uninterned_symbol(std::u32string_view name, int32_t hash);
Value make_uninterned_keyword(std::u32string_view name, int32_t hash);
// The hash an interned symbol or keyword of this name gets.
int32_t name_hash(std::u32string_view name);

// ---- global variables ----
// The global variable of `sym`, or nullptr when it has none.
GlobalVarObj* find_global(Value sym);
// The global variable of `sym`, created unbound when missing.
GlobalVarObj* ensure_global(Value sym);
inline bool is_global_var(Value sym) {
    return find_global(sym) != nullptr;
}

// Current value of a global (unbound when it has none).
Value global_value(Value sym);
Value global_value(std::string_view name);
// Defines (stores unconditionally), creating the variable when missing.
void define_global(Value sym, Value value);
void define_global(std::string_view name, Value value);
// A symbol whose global variable holds `v` (the first name in code-point order when
// several do), or false. Walks every global: meant for showing a failure, not for calls.
Value global_holding(Value v);
// The registered built-in procedure of a name, or false.
Value global_primitive(Value sym);
void set_global_primitive(Value sym, Value proc);

} // namespace rf
