// Characters, strings, symbols and the type predicates.
#include "builtins/builtins.h"
#include "core/args.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"

#include <string>

namespace rf::builtins {
namespace {

Value copy_chars(Value s, size_t from, size_t to) {
    // Copies characters from from up to, but not including, to into a new string. Callers keep
    // from <= to <= the length.
    return make_string(std::u32string_view(string_chars(s) + from, to - from));
}

Value prim_string_length(Call& c) {
    return Value::fixnum(static_cast<intptr_t>(string_length(arg_string(c, 1))));
}

Value prim_string_ref(Call& c) {
    Value s = arg_string(c, 1);
    return Value::character(string_chars(s)[arg_index(c, 2, string_length(s))]);
}

Value prim_substring(Call& c) {
    Value s = arg_string(c, 1);
    size_t len = string_length(s);
    // A bound of len + 1 lets start and end equal the length, so (substring "abc" 3 3) gives the
    // empty string. The fourth argument keeps end at or above start.
    size_t start = arg_index(c, 2, len + 1);
    size_t end = arg_index(c, 3, len + 1, start);
    return copy_chars(s, start, end);
}

Value prim_string_append(Call& c) {
    // Each argument is checked to be a string before the join starts.
    for (int pos = 1; pos <= c.arg_count(); ++pos)
        arg_string(c, pos);
    return join_strings(c.args());
}

Value prim_string_copy(Call& c) {
    Value s = arg_string(c, 1);
    return copy_chars(s, 0, string_length(s));
}

int compare_strings(Value a, Value b) {
    std::u32string_view x(string_chars(a), string_length(a));
    std::u32string_view y(string_chars(b), string_length(b));
    int r = x.compare(y);
    // u32string_view::compare orders by code point. The result is folded to -1, 0 or 1, so Holds
    // only tests the sign.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Every argument is checked before any comparison.
template <bool (*Holds)(int)> Value prim_string_compare(Call& c) {
    for (int pos = 1; pos <= c.arg_count(); ++pos)
        arg_string(c, pos);
    // Only neighbouring arguments are compared. (string<? "a" "b" "a") is #f at the second pair,
    // and a single argument gives #t.
    for (int pos = 1; pos < c.arg_count(); ++pos)
        if (!Holds(compare_strings(c.arg(pos), c.arg(pos + 1)))) return False;
    return True;
}

template <bool (*Holds)(int)> Value prim_char_compare(Call& c) {
    for (int pos = 1; pos <= c.arg_count(); ++pos)
        arg_char(c, pos);
    for (int pos = 1; pos < c.arg_count(); ++pos) {
        char32_t a = c.arg(pos).char_value(), b = c.arg(pos + 1).char_value();
        if (!Holds(a < b ? -1 : (a > b ? 1 : 0))) return False;
    }
    return True;
}

bool is_equal(int r) {
    return r == 0;
}
bool is_less(int r) {
    return r < 0;
}

Value prim_string_to_list(Call& c) {
    Value s = arg_string(c, 1);
    Value l = Nil;
    // The list is built from the last character back, so the conses come out in order with no
    // reverse.
    for (size_t i = string_length(s); i-- > 0;)
        l = cons(Value::character(string_chars(s)[i]), l);
    return l;
}

// Made at its full length at once, so that its characters are held only by the heap.
Value prim_list_to_string(Call& c) {
    // arg_list_length rejects an improper list and gives the length before the string is made.
    // Each element is checked as it is copied in.
    long n = arg_list_length(c, 1);
    Value out = make_string(static_cast<size_t>(n));
    char32_t* p = string_chars(out);
    for (Value l = c.arg(1); is_pair(l); l = cdr(l)) {
        if (!car(l).is_char()) raise_type_error(c, 1, TypeId::CharacterList);
        *p++ = car(l).char_value();
    }
    return out;
}

Value prim_string(Call& c) {
    std::u32string out;
    for (int pos = 1; pos <= c.arg_count(); ++pos)
        out.push_back(arg_char(c, pos));
    return make_string(out);
}

Value prim_string_to_symbol(Call& c) {
    return intern_symbol(string_u32(arg_string(c, 1)));
}

Value prim_symbol_to_string(Call& c) {
    if (!is_symbol(c.arg(1))) raise_type_error(c, 1, TypeId::Symbol);
    Value name = symbol_name(c.arg(1));
    // Copies the name, so the caller gets a new string rather than the symbol's own name object.
    return copy_chars(name, 0, string_length(name));
}

Value prim_char_to_integer(Call& c) {
    return Value::fixnum(static_cast<intptr_t>(arg_char(c, 1)));
}

Value prim_integer_to_char(Call& c) {
    if (!c.arg(1).is_fixnum()) raise_type_error(c, 1, TypeId::Fixnum);
    intptr_t code = c.arg(1).fixnum_value();
    // Code points above 10FFFF and surrogates D800 to DFFF fail as range errors. A non-fixnum
    // fails earlier, as a type error.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) raise_range_error(c, 1);
    return Value::character(static_cast<char32_t>(code));
}

// Case mapping of ASCII and Latin-1 letters.
char32_t upcase(char32_t ch) {
    if (ch >= U'a' && ch <= U'z') return ch - 32;
    // The Latin-1 lowercase letters E0 to FE move down by 32, except F7 (÷), whose counterpart
    // position D7 holds ×. DF (ß) lies in neither range, so case mapping leaves it unchanged.
    if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return ch - 32;
    // The uppercase of FF lies outside Latin-1, at 0x178, and downcase maps it back.
    if (ch == 0xFF) return 0x178;
    return ch;
}
char32_t downcase(char32_t ch) {
    if (ch >= U'A' && ch <= U'Z') return ch + 32;
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 32;
    if (ch == 0x178) return 0xFF;
    return ch;
}

Value prim_char_upcase(Call& c) {
    return Value::character(upcase(arg_char(c, 1)));
}
Value prim_char_downcase(Call& c) {
    return Value::character(downcase(arg_char(c, 1)));
}

template <bool (*Test)(Value)> Value prim_predicate(Call& c) {
    return Value::boolean(Test(c.arg(1)));
}
bool is_char_value(Value v) {
    return v.is_char();
}
bool is_boolean_value(Value v) {
    // Only the two boolean constants satisfy boolean?.
    return v == True || v == False;
}

} // namespace

constexpr ProcReg kStringProcedures[] = {
    {"string-length", prim_string_length, 1, 1},
    {"string-ref", prim_string_ref, 2, 2},
    {"substring", prim_substring, 3, 3},
    {"string-append", prim_string_append, 0, kAnyArgs},
    {"string-copy", prim_string_copy, 1, 1},
    {"string=?", prim_string_compare<is_equal>, 1, kAnyArgs},
    {"string<?", prim_string_compare<is_less>, 1, kAnyArgs},
    {"string->list", prim_string_to_list, 1, 1},
    {"list->string", prim_list_to_string, 1, 1},
    {"string", prim_string, 0, kAnyArgs},
    {"string->symbol", prim_string_to_symbol, 1, 1},
    {"symbol->string", prim_symbol_to_string, 1, 1},
    {"char->integer", prim_char_to_integer, 1, 1},
    {"integer->char", prim_integer_to_char, 1, 1},
    {"char=?", prim_char_compare<is_equal>, 1, kAnyArgs},
    {"char<?", prim_char_compare<is_less>, 1, kAnyArgs},
    {"char-upcase", prim_char_upcase, 1, 1},
    {"char-downcase", prim_char_downcase, 1, 1},
    {"string?", prim_predicate<is_string>, 1, 1},
    {"char?", prim_predicate<is_char_value>, 1, 1},
    {"symbol?", prim_predicate<is_symbol>, 1, 1},
    {"keyword?", prim_predicate<is_keyword>, 1, 1},
    {"procedure?", prim_predicate<is_procedure>, 1, 1},
    {"boolean?", prim_predicate<is_boolean_value>, 1, 1},
    {"vector?", prim_predicate<is_vector>, 1, 1},
};

void register_string_procedures() {
    register_procedures(kStringProcedures);
}

} // namespace rf::builtins
