/*
 * Keeps one table of interned symbols and one of keywords, so a name gives one symbol and,
 * separately, one keyword object. Each symbol links to at most one global variable through its
 * `global` word, which is created on first definition. Lookups such as global_value never create
 * one. global_holding finds a value's name by walking the interned symbols.
 */
#include "core/symbols.h"

#include "core/charged.h"
#include "core/heap.h"

#include <string>

namespace rf {
namespace {

// Interned names by their characters. A key views the name string of its symbol in the
// heap, which never moves, so the table holds no copy of a name.
using NameTable = ChargedMap<std::u32string_view, Value>;

struct Tables {
    NameTable symbols;
    NameTable keywords;
};

Tables& tables() {
    static Tables t;
    return t;
}

// The name is copied into a new heap string, and the symbol starts with no global variable.
Value make_symbol_object(Kind kind, std::u32string_view name, int32_t hash, bool interned) {
    auto* s = static_cast<SymbolObj*>(heap_alloc(sizeof(SymbolObj)));
    s->kind = kind;
    s->name = make_string(name);
    s->global = False;
    s->hash = hash;
    s->interned = interned;
    return Value::object(s);
}

Value intern(NameTable& table, Kind kind, std::u32string_view name) {
    auto it = table.find(name);
    if (it != table.end()) return it->second;
    Value v = make_symbol_object(kind, name, name_hash(name), true);
    // The key views the new symbol's own heap string rather than `name`, which may be a temporary
    // such as widen's result and would leave the key dangling.
    table.emplace(string_u32(symbol_obj(v)->name), v);
    return v;
}

// Each byte becomes the code point of the same value; the unsigned cast keeps bytes 128..255 from
// turning negative.
std::u32string widen(std::string_view ascii) {
    std::u32string out;
    out.reserve(ascii.size());
    for (char c : ascii)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

} // namespace

int32_t name_hash(std::u32string_view name) {
    uint32_t h = 2166136261u; // FNV-1a over the code points, kept to 29 bits
    for (char32_t c : name) {
        h ^= static_cast<uint32_t>(c);
        h *= 16777619u;
    }
    // The mask keeps the hash within 0..2^29-1, the fixnum range, so it fits a small integer.
    return static_cast<int32_t>(h & 0x1FFFFFFF);
}

Value intern_symbol(std::u32string_view name) {
    return intern(tables().symbols, Kind::Symbol, name);
}
Value intern_symbol(std::string_view ascii) {
    return intern_symbol(widen(ascii));
}
Value intern_keyword(std::u32string_view name) {
    return intern(tables().keywords, Kind::Keyword, name);
}
Value intern_keyword(std::string_view ascii) {
    return intern_keyword(widen(ascii));
}

Value make_uninterned_symbol(std::u32string_view name, int32_t hash) {
    return make_symbol_object(Kind::Symbol, name, hash, false);
}
Value make_uninterned_keyword(std::u32string_view name, int32_t hash) {
    return make_symbol_object(Kind::Keyword, name, hash, false);
}

GlobalVarObj* find_global(Value sym) {
    Value g = symbol_obj(sym)->global;
    return g.is_false() ? nullptr : static_cast<GlobalVarObj*>(g.obj());
}

GlobalVarObj* ensure_global(Value sym) {
    if (GlobalVarObj* g = find_global(sym)) return g;
    // A new variable starts unbound with no primitive; find_global sees it once the symbol is
    // linked to it.
    auto* g = static_cast<GlobalVarObj*>(heap_alloc(sizeof(GlobalVarObj)));
    g->kind = Kind::GlobalVar;
    g->symbol = sym;
    g->value = Unbound;
    g->primitive = False;
    symbol_obj(sym)->global = Value::object(g);
    return g;
}

Value global_value(Value sym) {
    GlobalVarObj* g = find_global(sym);
    return g ? g->value : Unbound;
}
Value global_value(std::string_view name) {
    return global_value(intern_symbol(name));
}

void define_global(Value sym, Value value) {
    ensure_global(sym)->value = value;
}
void define_global(std::string_view name, Value value) {
    define_global(intern_symbol(name), value);
}

Value global_holding(Value v) {
    const std::u32string_view* best = nullptr;
    Value holder = False;
    // Only interned symbols are visited, not keywords or uninterned symbols, and values are
    // matched by identity. The least name wins by code-point comparison, so the answer does not
    // depend on the table's order.
    for (const auto& [name, sym] : tables().symbols) {
        GlobalVarObj* g = find_global(sym);
        if (g == nullptr || g->value != v) continue;
        if (best == nullptr || name < *best) {
            best = &name;
            holder = sym;
        }
    }
    return holder;
}

Value global_primitive(Value sym) {
    GlobalVarObj* g = find_global(sym);
    return g ? g->primitive : False;
}
void set_global_primitive(Value sym, Value proc) {
    ensure_global(sym)->primitive = proc;
}

} // namespace rf
