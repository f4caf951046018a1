/*
 * Allocates each heap object through heap_alloc as an Object header, holding kind, length and for
 * some kinds sub, followed by its payload. It also converts strings to and from C++ text.
 * Word-based kinds go through make_words_object, and strings hold one char32_t per character.
 * Homogeneous vectors keep their element type in sub and take their byte width from htype_width.
 * Element counts pass checked_length before any payload size is computed.
 */
#include "core/objects.h"

#include "core/failures.h"
#include "core/heap.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rf {

size_t htype_width(HType t) {
    // Indexed by the HType value, so the order follows the enumeration; the names table uses the
    // same order.
    static constexpr size_t widths[] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
    return widths[static_cast<size_t>(t)];
}

const char* htype_name(HType t) {
    static constexpr const char* names[] = {"s8",  "u8",  "s16", "u16", "s32",
                                            "u32", "f32", "s64", "u64", "f64"};
    return names[static_cast<size_t>(t)];
}

namespace {

Object* alloc_object(Kind kind, size_t payload_bytes, uint32_t length) {
    auto* o = static_cast<Object*>(heap_alloc(sizeof(Object) + payload_bytes));
    o->kind = kind;
    o->length = length;
    return o;
}

uint32_t checked_length(size_t n) {
    // Caps counts at UINT32_MAX/8, so a payload of up to 8 bytes per element stays within 32 bits
    // and the count fits the length field.
    if (n > UINT32_MAX / 8) raise_heap_overflow();
    return static_cast<uint32_t>(n);
}

} // namespace

Value make_words_object(Kind kind, size_t n, Value fill) {
    uint32_t len = checked_length(n);
    Object* o = alloc_object(kind, sizeof(Value) * len, len);
    for (size_t i = 0; i < len; ++i)
        o->word(i) = fill;
    return Value::object(o);
}

Value cons(Value a, Value d) {
    Object* o = alloc_object(Kind::Pair, 2 * sizeof(Value), 2);
    o->word(0) = a;
    o->word(1) = d;
    return Value::object(o);
}

Value make_vector(size_t n, Value fill) {
    return make_words_object(Kind::Vector, n, fill);
}

Value make_box(Value contents) {
    return make_words_object(Kind::Box, 1, contents);
}

Value make_structure(Value type, size_t nfields) {
    // Word 0 holds the type; the fields follow it and start as False.
    Value s = make_words_object(Kind::Structure, nfields + 1, False);
    s.obj()->word(0) = type;
    return s;
}

Value make_string(size_t n, char32_t fill) {
    uint32_t len = checked_length(n);
    Object* o = alloc_object(Kind::String, sizeof(char32_t) * len, len);
    Value s = Value::object(o);
    for (size_t i = 0; i < len; ++i)
        string_chars(s)[i] = fill;
    return s;
}

Value join_strings(std::span<const Value> texts) {
    uint64_t total = 0; // wider than a 32-bit size_t: thousands of long strings may be joined
    for (Value t : texts)
        total += string_length(t);
    // The total is clamped to SIZE_MAX so the cast is defined; make_string's checked_length then
    // raises for any total above its limit.
    Value out = make_string(static_cast<size_t>(std::min<uint64_t>(total, SIZE_MAX)));
    char32_t* p = string_chars(out);
    for (Value t : texts)
        p = std::copy_n(string_chars(t), string_length(t), p);
    return out;
}

Value make_string(std::u32string_view text) {
    Value s = make_string(text.size());
    if (!text.empty()) std::memcpy(string_chars(s), text.data(), text.size() * sizeof(char32_t));
    return s;
}

Value make_string(std::string_view latin1) {
    Value s = make_string(latin1.size());
    for (size_t i = 0; i < latin1.size(); ++i)
        string_chars(s)[i] = static_cast<unsigned char>(latin1[i]);
    return s;
}

Value make_flonum(double d) {
    Object* o = alloc_object(Kind::Flonum, sizeof(double), 0);
    // The double sits right after the header, and length stays 0.
    std::memcpy(o + 1, &d, sizeof d);
    return Value::object(o);
}

Value make_hvector(HType type, size_t n) {
    uint32_t len = checked_length(n);
    Object* o = alloc_object(Kind::HVector, htype_width(type) * len, len);
    // sub records the element type, which htype_width and htype_name interpret.
    o->sub = static_cast<uint8_t>(type);
    return Value::object(o);
}

std::u32string_view string_u32(Value s) {
    return {string_chars(s), string_length(s)};
}

std::string string_latin1(Value s) {
    std::string out;
    out.reserve(string_length(s));
    for (size_t i = 0; i < string_length(s); ++i) {
        char32_t c = string_chars(s)[i];
        // Characters above 0xFF have no Latin-1 form and become '?'.
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
}

std::string string_utf8(Value s) {
    std::string out;
    for (size_t i = 0; i < string_length(s); ++i)
        append_utf8(out, string_chars(s)[i]);
    return out;
}

} // namespace rf
