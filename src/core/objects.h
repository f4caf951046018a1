// Heap objects: every value that is not a small integer, character or special value.
//
// An object is a header followed by its fields inline. Objects are never moved or
// reclaimed during a run (see heap.h), so a Value may be held anywhere in C++ code.
#pragma once

#include "core/value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rf {

enum class Kind : uint8_t {
    Bignum,       // sign in `sub` (1 = negative), `length` 32-bit limbs of the magnitude, low first
    Ratnum,       // words: numerator, denominator (denominator > 1, gcd 1)
    Flonum,       // one double
    Cpxnum,       // words: real part, imaginary part
    String,       // `length` code points
    Symbol,       // SymbolObj
    Keyword,      // SymbolObj
    Pair,         // words: car, cdr
    Vector,       // `length` words
    HVector,      // element type in `sub` (HType), `length` elements, raw little-endian bytes
    Structure,    // `length` words, word 0 the type descriptor
    Label,        // LabelObj: a host procedure's entry; `sub` marks the evaluator's leaf executors
    Closure,      // ClosureObj: a closure entry label and its free values
    Box,          // one word
    Promise,      // words: thunk, result
    Values,       // multiple values: `length` words
    GlobalVar,    // GlobalVarObj
    Continuation, // words: first frame, dynamic environment
    Frame,        // continuation frame: `length` words, word 0 the return point
    WeakTable,    // `length` words
    Extension6,   // `length` words, read only
    Extension7,   // `length` words, read only
};

// Element types of homogeneous vectors, numbered as the serialisation format numbers them.
enum class HType : uint8_t { S8, U8, S16, U16, S32, U32, F32, S64, U64, F64 };
size_t htype_width(HType t);
const char* htype_name(HType t); // "u8", "s16", ...

struct Object {
    Kind kind;
    uint8_t sub;
    // Two bytes of padding keep `length` aligned within the 8-byte header.
    uint32_t length;

    Value* words() { return reinterpret_cast<Value*>(this + 1); }
    const Value* words() const { return reinterpret_cast<const Value*>(this + 1); }
    Value& word(size_t i) { return words()[i]; }
};
static_assert(sizeof(Object) == 8);

struct SymbolObj : Object {
    Value name;   // a string
    Value global; // the GlobalVarObj of this name, or false
    int32_t hash;
    bool interned;
};

struct GlobalVarObj : Object {
    Value symbol;
    Value value;     // current value, or unbound
    Value primitive; // the built-in procedure registered under this name, or false
};

struct Host;
struct Call;
// A primitive: receives its call (procedure and arguments) and returns a value, or
// returns `tail_call(...)` to have the trampoline continue with another call.
using PrimFn = Value (*)(Call& call);

enum class LabelKind : uint8_t { Procedure, ClosureEntry, ReturnPoint };

struct LabelObj : Object {
    Host* host;
    PrimFn fn;
    uint32_t id;
    int32_t nb_closed; // free values of each closure of this entry; -1 when not a closure entry
    int32_t min_args;  // checked by the trampoline before `fn` runs
    int32_t max_args;  // -1: any number
    LabelKind label_kind;
    uint32_t frame_size; // return points only: slots of a continuation frame
    uint64_t live_slots; // return points only: bit i-1 set when slot i is live
    Value display_name;  // the name a call display and the written form show, or false
};

// A host procedure: its name (the symbol the serialisation format names it by) and labels.
// Hosts are permanent; they live for the whole run.
struct Host {
    Value name;                // symbol, or false for a host without a name
    std::vector<Value> labels; // label 0 is the host procedure itself
};

struct ClosureObj : Object { // `length` free values follow `code`
    Value code;              // a closure-entry label
    Value* free_values() { return reinterpret_cast<Value*>(this + 1); }
};

inline Kind kind_of(Value v) {
    return v.obj()->kind;
}
inline bool has_kind(Value v, Kind k) {
    return v.is_object() && v.obj()->kind == k;
}

// ---- constructors (all allocate from the run's heap) ----
Value cons(Value car, Value cdr);
Value make_vector(size_t n, Value fill = False);
Value make_string(size_t n, char32_t fill = U' ');
Value make_string(std::u32string_view s);
Value make_string(std::string_view latin1); // one character per byte, codes 0..255
// A fresh string of the characters of `texts` (all strings) one after the other, made at
// its full length at once so that its characters are held only by the heap.
Value join_strings(std::span<const Value> texts);
Value make_flonum(double d);
Value make_box(Value contents);
Value make_words_object(Kind kind, size_t n, Value fill = False);
Value make_hvector(HType type, size_t n);
Value make_structure(Value type, size_t nfields); // nfields excludes the type word

// ---- accessors ----
inline bool is_pair(Value v) {
    return has_kind(v, Kind::Pair);
}
inline Value car(Value p) {
    return p.obj()->word(0);
}
inline Value cdr(Value p) {
    return p.obj()->word(1);
}
inline void set_car(Value p, Value v) {
    p.obj()->word(0) = v;
}
inline void set_cdr(Value p, Value v) {
    p.obj()->word(1) = v;
}

inline bool is_string(Value v) {
    return has_kind(v, Kind::String);
}
inline char32_t* string_chars(Value s) {
    return reinterpret_cast<char32_t*>(s.obj() + 1);
}
inline size_t string_length(Value s) {
    return s.obj()->length;
}
// The characters of a string, in place: heap objects never move.
std::u32string_view string_u32(Value s);
std::string string_latin1(Value s); // codes above 255 become '?'
std::string string_utf8(Value s);

inline bool is_vector(Value v) {
    return has_kind(v, Kind::Vector);
}
inline size_t vector_length(Value v) {
    return v.obj()->length;
}
inline Value& vector_ref(Value v, size_t i) {
    return v.obj()->word(i);
}

inline bool is_flonum(Value v) {
    return has_kind(v, Kind::Flonum);
}
inline double flonum_value(Value v) {
    return *reinterpret_cast<const double*>(v.obj() + 1);
}

inline bool is_symbol(Value v) {
    return has_kind(v, Kind::Symbol);
}
inline bool is_keyword(Value v) {
    return has_kind(v, Kind::Keyword);
}
inline SymbolObj* symbol_obj(Value v) {
    return static_cast<SymbolObj*>(v.obj());
}
inline Value symbol_name(Value v) {
    return symbol_obj(v)->name;
}

inline bool is_structure(Value v) {
    return has_kind(v, Kind::Structure);
}
inline Value structure_type(Value v) {
    return v.obj()->word(0);
}
inline Value& structure_field(Value v, size_t i) {
    return v.obj()->word(i + 1);
}

inline bool is_label(Value v) {
    return has_kind(v, Kind::Label);
}
inline bool is_closure(Value v) {
    return has_kind(v, Kind::Closure);
}
inline bool is_procedure(Value v) {
    return is_label(v) || is_closure(v);
}
inline LabelObj* label_obj(Value v) {
    return static_cast<LabelObj*>(v.obj());
}
inline ClosureObj* closure_obj(Value v) {
    return static_cast<ClosureObj*>(v.obj());
}
// The label that runs when the procedure is called.
inline LabelObj* entry_label(Value proc) {
    return is_closure(proc) ? label_obj(closure_obj(proc)->code) : label_obj(proc);
}
// True when the label takes `argc` arguments.
inline bool label_accepts(const LabelObj* l, size_t argc) {
    if (argc < static_cast<size_t>(l->min_args)) return false;
    return l->max_args < 0 || argc <= static_cast<size_t>(l->max_args);
}

inline bool is_hvector(Value v) {
    return has_kind(v, Kind::HVector);
}
inline HType hvector_type(Value v) {
    return static_cast<HType>(v.obj()->sub);
}
inline uint8_t* hvector_bytes(Value v) {
    return reinterpret_cast<uint8_t*>(v.obj() + 1);
}
inline bool is_u8vector(Value v) {
    return is_hvector(v) && hvector_type(v) == HType::U8;
}

inline bool is_box(Value v) {
    return has_kind(v, Kind::Box);
}

} // namespace rf
