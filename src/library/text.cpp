#include "library/text.h"

#include "core/charged.h"
#include "core/failures.h"
#include "core/inline_ops.h"
#include "core/list.h"
#include "core/procedure.h"

#include <string>
#include <vector>

namespace rf {
namespace {

Value split_entry = False; // closure entry of the procedures `split` makes

// The fields procedure made by `split`: free value 0 is the separator.
Value split_closure(Call& c) {
    Value text = c.arg(1);
    if (!is_string(text)) raise_op_type_error("string-length", {text}, 1, TypeId::String);
    return split_fields({string_chars(text), string_length(text)}, c.free(0));
}

// (substring text start end) with that primitive's checks; returns the piece's bounds.
void check_substring(Value text, Value start, Value end, size_t& from, size_t& to) {
    if (!is_string(text)) raise_op_type_error("substring", {text, start, end}, 1, TypeId::String);
    if (!is_exact_int(start))
        raise_op_type_error("substring", {text, start, end}, 2, TypeId::ExactInteger);
    if (!is_exact_int(end))
        raise_op_type_error("substring", {text, start, end}, 3, TypeId::ExactInteger);
    size_t len = string_length(text);
    if (!end.is_fixnum() || end.fixnum_value() < 0 || static_cast<size_t>(end.fixnum_value()) > len)
        raise_op_range_error("substring", {text, start, end}, 3);
    if (!start.is_fixnum() || start.fixnum_value() < 0 || start.fixnum_value() > end.fixnum_value())
        raise_op_range_error("substring", {text, start, end}, 2);
    from = static_cast<size_t>(start.fixnum_value());
    to = static_cast<size_t>(end.fixnum_value());
}

Value substring(Value text, Value start, Value end) {
    size_t from, to;
    check_substring(text, start, end, from, to);
    return make_string(std::u32string_view(string_chars(text) + from, to - from));
}

Value string_length_of(Value text) {
    if (!is_string(text)) raise_op_type_error("string-length", {text}, 1, TypeId::String);
    return Value::fixnum(static_cast<intptr_t>(string_length(text)));
}

// The characters of `text` as a list, with the type error of `string->list`.
Value string_to_list(Value text) {
    if (!is_string(text)) raise_op_type_error("string->list", {text}, 1, TypeId::String);
    const char32_t* s = string_chars(text);
    Value l = Nil;
    for (size_t i = string_length(text); i-- > 0;)
        l = cons(Value::character(s[i]), l);
    return l;
}

// A fresh string of the characters of a list, with the type error of `list->string` for
// anything else (an improper or cyclic list among it). Made at its full length at once, so
// that its characters are held only by the heap.
Value list_to_string(Value chars) {
    long n = list_length(chars);
    if (n < 0) raise_op_type_error("list->string", {chars}, 1, TypeId::CharacterList);
    Value out = make_string(static_cast<size_t>(n));
    char32_t* p = string_chars(out);
    for (Value l = chars; is_pair(l); l = cdr(l)) {
        if (!car(l).is_char())
            raise_op_type_error("list->string", {chars}, 1, TypeId::CharacterList);
        *p++ = car(l).char_value();
    }
    return out;
}

// Maps every character of `text` through the procedure bound to `fold` now.
Value map_string(Value text, std::string_view fold) {
    if (!is_string(text)) raise_op_type_error("string->list", {text}, 1, TypeId::String);
    // The characters are copied first: the procedure may change the string.
    ChargedText chars(string_u32(text));
    Value proc = global_ref(fold);
    ChargedVector<Value> mapped;
    mapped.reserve(chars.size());
    for (char32_t ch : chars)
        mapped.push_back(apply(proc, {Value::character(ch)}));
    for (Value v : mapped)
        if (!v.is_char())
            raise_op_type_error("list->string", {list_from(mapped)}, 1, TypeId::CharacterList);
    Value out = make_string(mapped.size());
    char32_t* p = string_chars(out);
    for (Value v : mapped)
        *p++ = v.char_value();
    return out;
}

} // namespace

void set_split_host(Value split_main) {
    split_entry = add_label(split_main, LabelSpec{split_closure, 1, 1, LabelKind::ClosureEntry, 1});
}

Value split_fields(std::u32string_view text, Value sep) {
    ListBuilder fields;
    if (!sep.is_char()) {
        if (!text.empty()) fields.push(make_string(text));
        return fields.result();
    }
    char32_t s = sep.char_value();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = text.find(s, pos);
        if (next == std::u32string_view::npos) next = text.size();
        fields.push(make_string(text.substr(pos, next - pos)));
        pos = next < text.size() ? next + 1 : next;
    }
    return fields.result();
}

Value prim_split(Call& c) {
    return make_closure(split_entry, {c.arg(1)});
}

Value prim_filter(Call& c) {
    Value pred = c.arg(1);
    ListBuilder kept;
    Value slow = c.arg(2);
    size_t n = 0;
    for (Value l = c.arg(2); !l.is_nil(); l = cdr(l)) {
        Value x = checked_car(l);
        if (apply(pred, {x}).truthy()) kept.push(x);
        if ((++n & 1) == 0) { // a circular list would never end
            slow = cdr(slow);
            if (cdr(l) == slow) raise_op_type_error("length", {c.arg(2)}, 1, TypeId::List);
        }
    }
    return kept.result();
}

Value prim_substring_eq(Call& c) {
    Value text1 = c.arg(1), start1 = c.arg(2), end1 = c.arg(3);
    Value text2 = c.arg(4), start2 = c.arg(5), end2 = c.arg(6);
    Value zero = Value::fixnum(0);
    if (op_less(start1, zero)) return False;
    if (op_less(start2, zero)) return False;
    if (op_greater(start1, end1)) return False;
    if (op_greater(start2, end2)) return False;
    if (op_greater(end1, string_length_of(text1))) return False;
    if (op_greater(end2, string_length_of(text2))) return False;
    size_t a0, a1, b0, b1;
    check_substring(text1, start1, end1, a0, a1);
    check_substring(text2, start2, end2, b0, b1);
    if (a1 - a0 != b1 - b0) return False;
    std::u32string_view p(string_chars(text1) + a0, a1 - a0);
    std::u32string_view q(string_chars(text2) + b0, b1 - b0);
    return Value::boolean(p == q);
}

Value prim_string_head(Call& c) {
    return substring(c.arg(1), Value::fixnum(0), c.arg(2));
}

Value prim_string_tail(Call& c) {
    Value len = string_length_of(c.arg(1));
    return substring(c.arg(1), op_sub(len, c.arg(2)), len);
}

Value prim_string_slice(Call& c) {
    Value chars = string_to_list(c.arg(1));
    return list_to_string(call_global("slice", {chars, c.arg(2), c.arg(3)}));
}

// Checked from the last text backwards, as it is joined, so a failure names the last
// non-string and the join of the texts after it.
Value prim_accumulate(Call& c) {
    ChargedVector<Value> texts = list_elements(c.arg(1));
    for (size_t i = texts.size(); i-- > 0;) {
        if (!is_string(texts[i])) {
            Value rest = join_strings(std::span<const Value>(texts).subspan(i + 1));
            raise_op_type_error("string-append", {texts[i], rest}, 1, TypeId::String);
        }
    }
    return join_strings(texts);
}

Value prim_toLowerChar(Call& c) {
    Value ch = c.arg(1);
    if (!ch.is_char())
        raise_op_type_error("char>=?", {ch, Value::character(U'A')}, 1, TypeId::Character);
    char32_t x = ch.char_value();
    return x >= U'A' && x <= U'Z' ? Value::character(x + 32) : ch;
}

Value prim_toUpperChar(Call& c) {
    Value ch = c.arg(1);
    if (!ch.is_char())
        raise_op_type_error("char>=?", {ch, Value::character(U'a')}, 1, TypeId::Character);
    char32_t x = ch.char_value();
    return x >= U'a' && x <= U'z' ? Value::character(x - 32) : ch;
}

Value prim_toLowerString(Call& c) {
    return map_string(c.arg(1), "toLowerChar");
}

Value prim_toUpperString(Call& c) {
    return map_string(c.arg(1), "toUpperChar");
}

} // namespace rf
