/*
 * Turns any value into its written or displayed text, as code points in a ChargedText, and writes
 * text to standard output. append_form drives the walk: it visits compounds with an explicit task
 * stack and hands every value without elements to append_atom. append_atom in turn uses the
 * symbol, character, string and serial-number helpers. Output is bounded by a cap, the smaller of
 * the caller's `stop` and the characters the heap could still hold. Writing stops once the text
 * passes that cap, and when the heap was the smaller bound, heap overflow is raised;
 * written_form_limited adds a visible cut mark afterwards.
 */
#include "core/written_form.h"

#include "core/failures.h"
#include "core/heap.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "platform/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace rf {

// Widens each char to a code point; meant for ASCII text.
ChargedText ascii_u32(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// Numbers values in the order they are first asked for, keyed by their raw bits and starting at 1.
// Objects never move or get reclaimed, so one object keeps its number for the run: the first
// object asked gets 1, a second gets 2, and the first again gets 1.
uint64_t object_serial(Value v) {
    static ChargedMap<uintptr_t, uint64_t> serials;
    static uint64_t next = 1;
    auto [it, added] = serials.try_emplace(v.raw(), next);
    if (added) ++next;
    return it->second;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_ascii(ChargedText& out, std::string_view s) {
    out.append(s.begin(), s.end());
}

// Writes exactly `digits` hex digits, most significant first: 0xE9 with 2 digits gives e9.
void append_hex(ChargedText& out, uint32_t code, int digits) {
    for (int i = digits - 1; i >= 0; --i)
        out.push_back(static_cast<char32_t>(kHex[(code >> (4 * i)) & 0xF]));
}

// The escapes of strings and of symbols between bars; `delimiter` is the quote character.
void append_escaped(ChargedText& out, std::u32string_view chars, char32_t delimiter) {
    // Set only after the octal escape of a code below 32; codes 127 to 255 already take three
    // digits and leave it clear. U+0001 followed by the characters 2 and 5 comes out as \1\62\65.
    bool after_control_octal = false;
    for (char32_t ch : chars) {
        bool octal_digit = ch >= '0' && ch <= '7';
        if (after_control_octal && octal_digit) {
            // A digit right after a short octal escape would read as part of it. Its own
            // escape is short too (two digits), so a run of digits is escaped throughout.
            out.push_back('\\');
            char buf[8];
            std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(ch));
            append_ascii(out, buf);
            continue;
        }
        after_control_octal = false;
        if (ch == '\\' || ch == delimiter) {
            out.push_back('\\');
            out.push_back(ch);
        } else if (ch >= 7 && ch <= 13) {
            out.push_back('\\');
            out.push_back(U"abtnvfr"[ch - 7]);
        } else if (ch < 32 || ch == 127 || ch > 127) {
            out.push_back('\\');
            if (ch <= 0xFF) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(ch));
                append_ascii(out, buf);
                after_control_octal = ch < 32;
            } else if (ch <= 0xFFFF) {
                out.push_back('u');
                append_hex(out, ch, 4);
            } else {
                out.push_back('U');
                append_hex(out, ch, 8);
            }
        } else {
            out.push_back(ch);
        }
    }
}

// Characters that cannot appear bare in a symbol's written name; any one of them forces bars.
bool is_delimiter(char32_t ch) {
    switch (ch) {
    case ' ':
    case '\n':
    case '\r':
    case '\t':
    case '\f':
    case ';':
    case '"':
    case '|':
    case '\'':
    case '`':
    case ',':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '\\':
        return true;
    default:
        return false;
    }
}

// An empty text never counts as a number.
bool reads_as_real(std::u32string_view text) {
    return !text.empty() && is_real(string_to_number(text));
}

// Complex numbers in rectangular form (+i, 1-2i, -1.5e3+.5i) or polar form (1@2), the
// forms complex numbers are written in.
bool reads_as_complex(std::u32string_view name) {
    // Polar form splits at the first '@' and needs a real on each side. Otherwise the name must
    // end in i, a one-character imaginary part is a bare sign as in +i, and a sign at 0 leaves no
    // real part. For 1-2i the sign is at 1, giving the parts 1 and -2; 1e-5i has only an exponent
    // sign and is not complex.
    size_t at = name.find(U'@');
    if (at != std::u32string_view::npos)
        return reads_as_real(name.substr(0, at)) && reads_as_real(name.substr(at + 1));
    if (name.size() < 2 || (name.back() != 'i' && name.back() != 'I')) return false;
    std::u32string_view body = name.substr(0, name.size() - 1);
    // The imaginary part starts at the last sign that is not an exponent's.
    size_t sign = std::u32string_view::npos;
    for (size_t i = body.size(); i-- > 0;) {
        if ((body[i] == '+' || body[i] == '-') &&
            !(i > 0 && (body[i - 1] == 'e' || body[i - 1] == 'E'))) {
            sign = i;
            break;
        }
    }
    if (sign == std::u32string_view::npos) return false;
    std::u32string_view imag = body.substr(sign);
    bool imag_ok = imag.size() == 1 || reads_as_real(imag);
    return imag_ok && (sign == 0 || reads_as_real(body.substr(0, sign)));
}

// True when a symbol's name must be written between bars to read back as that symbol.
bool needs_bars(std::u32string_view name) {
    // Bars go around names that are empty or a lone dot, that end in a colon (as a keyword's
    // written form does), or that start with # not followed by # or %. Names with controls,
    // non-ASCII characters or delimiters also get them, as do names that read as a number: the
    // symbol 12 is written |12| while abc stays bare.
    if (name.empty() || name == U".") return true;
    if (name.back() == ':') return true;
    if (name[0] == '#' && !(name.size() > 1 && (name[1] == '#' || name[1] == '%'))) return true;
    for (char32_t ch : name)
        if (ch < 32 || ch >= 127 || is_delimiter(ch)) return true;
    return string_to_number(name).truthy() || reads_as_complex(name);
}

void append_symbol_name(ChargedText& out, Value name) {
    // `name` is a symbol's name string, viewed in place.
    std::u32string_view chars(string_chars(name), string_length(name));
    if (needs_bars(chars)) {
        out.push_back('|');
        append_escaped(out, chars, '|');
        out.push_back('|');
    } else {
        out.append(chars);
    }
}

const char* char_name(char32_t c) {
    switch (c) {
    case 0:
        return "nul";
    case 7:
        return "alarm";
    case 8:
        return "backspace";
    case 9:
        return "tab";
    case 10:
        return "newline";
    case 11:
        return "vtab";
    case 12:
        return "page";
    case 13:
        return "return";
    case 27:
        return "esc";
    case 32:
        return "space";
    case 127:
        return "delete";
    default:
        return nullptr;
    }
}

void append_char(ChargedText& out, char32_t c, bool display) {
    if (display) {
        out.push_back(c);
        return;
    }
    append_ascii(out, "#\\");
    if (const char* name = char_name(c)) {
        append_ascii(out, name);
    } else if (c >= 33 && c <= 126) {
        out.push_back(c);
    } else if (c <= 0xFF) {
        out.push_back('x');
        append_hex(out, c, 2);
    } else if (c <= 0xFFFF) {
        out.push_back('u');
        append_hex(out, c, 4);
    } else {
        out.push_back('U');
        append_hex(out, c, 8);
    }
}

const char* special_text(Special s) {
    switch (s) {
    case Special::False:
        return "#f";
    case Special::True:
        return "#t";
    case Special::Nil:
        return "()";
    case Special::Eof:
        return "#!eof";
    case Special::Void:
        return "#!void";
    case Special::Absent:
        return "#<absent>";
    case Special::Unbound:
        return "#!unbound";
    case Special::Unbound2:
        return "#!unbound2";
    case Special::Optional:
        return "#!optional";
    case Special::Key:
        return "#!key";
    case Special::Rest:
        return "#!rest";
    case Special::EmptySlot:
        return "#<empty-slot>";
    case Special::DeletedSlot:
        return "#<deleted-slot>";
    case Special::TailCall:
        return "#<tail-call>";
    }
    // Reached for a special id outside the enumeration.
    return "#<special>";
}

// Leaves the form open after the serial number; callers add an optional name and the closing '>'.
void append_serial_form(ChargedText& out, std::string_view what, Value v) {
    append_ascii(out, "#<");
    append_ascii(out, what);
    append_ascii(out, " #");
    append_ascii(out, std::to_string(object_serial(v)));
}

void append_hvector_element(ChargedText& out, Value v, size_t i) {
    // Element i starts at i times the type's width, and the lambda reads one element of the
    // sample's type by memcpy, so no alignment is needed. 8-bit elements go through to_string's
    // integer overloads and come out as numbers, not characters; F32 is widened to double for
    // flonum_to_string.
    const uint8_t* p = hvector_bytes(v) + i * htype_width(hvector_type(v));
    auto read = [p](auto sample) {
        decltype(sample) x;
        std::memcpy(&x, p, sizeof x);
        return x;
    };
    std::string text;
    switch (hvector_type(v)) {
    case HType::S8:
        text = std::to_string(read(int8_t{}));
        break;
    case HType::U8:
        text = std::to_string(read(uint8_t{}));
        break;
    case HType::S16:
        text = std::to_string(read(int16_t{}));
        break;
    case HType::U16:
        text = std::to_string(read(uint16_t{}));
        break;
    case HType::S32:
        text = std::to_string(read(int32_t{}));
        break;
    case HType::U32:
        text = std::to_string(read(uint32_t{}));
        break;
    case HType::S64:
        text = std::to_string(read(int64_t{}));
        break;
    case HType::U64:
        text = std::to_string(read(uint64_t{}));
        break;
    case HType::F32:
        text = flonum_to_string(static_cast<double>(read(float{})));
        break;
    case HType::F64:
        text = flonum_to_string(read(double{}));
        break;
    }
    append_ascii(out, text);
}

bool is_quote_form(Value p, const char*& prefix) {
    Value head = car(p);
    if (!is_symbol(head)) return false;
    Value rest = cdr(p);
    // Only a proper two-element list headed by one of the four symbols qualifies: (quote x) gives
    // 'x, while (quote x y) is written as a plain list.
    if (!is_pair(rest) || !cdr(rest).is_nil()) return false;
    // Interned once, on first use; comparing by identity against them is then enough.
    static const Value quote = intern_symbol("quote");
    static const Value quasiquote = intern_symbol("quasiquote");
    static const Value unquote = intern_symbol("unquote");
    static const Value unquote_splicing = intern_symbol("unquote-splicing");
    if (head == quote)
        prefix = "'";
    else if (head == quasiquote)
        prefix = "`";
    else if (head == unquote)
        prefix = ",";
    else if (head == unquote_splicing)
        prefix = ",@";
    else
        return false;
    return true;
}

void append_structure(ChargedText& out, Value s) {
    // There are three forms: a structure that is itself a type descriptor gives #<type #N name>,
    // one whose type has a symbol name gives #<name #N>, and any other gives #<structure #N>. All
    // three share the closing '>'.
    Value type = structure_type(s);
    if (is_type_descriptor(s)) {
        append_serial_form(out, "type", s);
        out.push_back(' ');
        Value name = type_descriptor_name(s);
        if (is_symbol(name)) append_symbol_name(out, symbol_name(name));
    } else if (is_type_descriptor(type) && is_symbol(type_descriptor_name(type))) {
        ChargedText name;
        append_symbol_name(name, symbol_name(type_descriptor_name(type)));
        append_ascii(out, "#<");
        out += name;
        append_ascii(out, " #");
        append_ascii(out, std::to_string(object_serial(s)));
    } else {
        append_serial_form(out, "structure", s);
    }
    out.push_back('>');
}

// Writes a string, or when it is longer than the `left` characters the text may still take,
// only its first characters: beyond them the text is cut (so its closing quote is never
// seen), or when `to_heap` the heap would run out, which is raised.
void append_string_within(ChargedText& out, Value s, bool display, size_t left, bool to_heap) {
    std::u32string_view chars(string_chars(s), string_length(s));
    bool whole = chars.size() <= left;
    if (!whole) {
        if (to_heap) raise_heap_overflow();
        // Keeping one character more than `left` makes the text pass its cap, so append_form's
        // full check stops the walk after this string.
        chars = chars.substr(0, left + 1);
    }
    if (display) {
        out.append(chars);
        return;
    }
    out.push_back('"');
    append_escaped(out, chars, '"');
    if (whole) out.push_back('"');
}

// Writes `v` when it has no elements to visit; returns false for compounds. A string longer
// than `left` characters is written as append_string_within writes it.
bool append_atom(ChargedText& out, Value v, bool display, size_t left, bool to_heap) {
    if (v.is_fixnum()) {
        char digits[24];
        // 24 characters hold any 64-bit integer with its sign.
        auto end = std::to_chars(digits, digits + sizeof digits, v.fixnum_value()).ptr;
        out.append(digits, end);
        return true;
    }
    if (v.is_char()) {
        append_char(out, v.char_value(), display);
        return true;
    }
    // Any other immediate is written as a special value.
    if (!v.is_object()) {
        append_ascii(out, special_text(v.special_value()));
        return true;
    }
    switch (kind_of(v)) {
    case Kind::Bignum:
    case Kind::Ratnum:
    case Kind::Flonum:
    case Kind::Cpxnum:
        append_ascii(out, number_to_string(v));
        return true;
    case Kind::String:
        append_string_within(out, v, display, left, to_heap);
        return true;
    case Kind::Symbol:
        append_symbol_name(out, symbol_name(v));
        return true;
    case Kind::Keyword:
        append_symbol_name(out, symbol_name(v));
        out.push_back(':');
        return true;
    // Both kinds show the entry label's display name when it is a symbol; a nameless label gives
    // just #<procedure #N>.
    case Kind::Label:
    case Kind::Closure: {
        append_serial_form(out, "procedure", v);
        Value name = procedure_name(v);
        if (is_symbol(name)) {
            out.push_back(' ');
            append_symbol_name(out, symbol_name(name));
        }
        out.push_back('>');
        return true;
    }
    case Kind::Structure:
        append_structure(out, v);
        return true;
    case Kind::Promise:
        append_serial_form(out, "promise", v);
        out.push_back('>');
        return true;
    case Kind::Continuation:
        append_serial_form(out, "continuation", v);
        out.push_back('>');
        return true;
    case Kind::Values:
        append_serial_form(out, "values", v);
        out.push_back('>');
        return true;
    case Kind::GlobalVar: {
        append_serial_form(out, "global-variable", v);
        Value sym = static_cast<GlobalVarObj*>(v.obj())->symbol;
        if (is_symbol(sym)) {
            out.push_back(' ');
            append_symbol_name(out, symbol_name(sym));
        }
        out.push_back('>');
        return true;
    }
    case Kind::Frame:
        append_serial_form(out, "frame", v);
        out.push_back('>');
        return true;
    case Kind::WeakTable:
    case Kind::Extension6:
    case Kind::Extension7:
        append_serial_form(out, "object", v);
        out.push_back('>');
        return true;
    case Kind::Pair:
    case Kind::Vector:
    case Kind::HVector:
    case Kind::Box:
        // The four kinds with elements are left to append_form's task stack.
        return false;
    }
    // Reached only for a kind outside the enumeration.
    return true;
}

// One step of the writer: a value to write, the rest of a list or vector, or a text.
struct Task {
    // Write carries a value and ListRest the rest of a list after its last written element.
    // VectorRest and HVectorRest carry the vector and its next index, and Text a literal, used for
    // the ')' after a dotted tail.
    enum class Type { Write, ListRest, VectorRest, HVectorRest, Text } type;
    Value v;
    size_t index = 0;
    const char* text = nullptr;
};

} // namespace

void append_string_literal(ChargedText& out, std::u32string_view chars) {
    out.push_back('"');
    append_escaped(out, chars, '"');
    out.push_back('"');
}

namespace {

// The characters a text may still take: it counts against the heap's ceiling, and half of
// what is left leaves room for the string that is usually made of it.
size_t text_room() {
    // Bytes left in the heap divided by twice a character's width: with 800 bytes left, this gives
    // 100 characters.
    return heap_room() / (2 * sizeof(char32_t));
}

} // namespace

void append_form(ChargedText& out, Value v, bool display, size_t stop) {
    size_t start = out.size();
    size_t room = text_room();
    // Whichever bound is smaller sets the cap. When it is the heap's, a text that reaches it
    // raises heap overflow instead of ending quietly, both here and for one long string in
    // append_string_within.
    size_t cap = std::min(stop, room);
    bool to_heap = room < stop; // past `cap` the heap runs out, rather than the text is cut
    // Full only once the text written since `start` is longer than the cap, so the last step may
    // run past it.
    auto full = [&] { return out.size() - start > cap; };
    auto left = [&] { return full() ? 0 : cap - (out.size() - start); };
    // Compounds are visited with an explicit stack, so neither long lists nor deeply nested
    // ones use native stack.
    ChargedVector<Task> tasks;
    tasks.push_back({Task::Type::Write, v});
    // Tasks pop last-in first-out, so each step pushes the rest before the element it writes
    // first. Once the text is full, the remaining tasks are dropped, closing parentheses included.
    // For (1 (2) . 3), the first step writes '(' and then 1. ListRest then defers to the compound
    // (2), and the tail 3 comes out through ' . ' and a Text ')'.
    while (!tasks.empty() && !full()) {
        Task t = tasks.back();
        tasks.pop_back();
        switch (t.type) {
        case Task::Type::Text:
            append_ascii(out, t.text);
            break;
        case Task::Type::Write: {
            Value x = t.v;
            if (append_atom(out, x, display, left(), to_heap)) break;
            switch (kind_of(x)) {
            case Kind::Pair: {
                const char* prefix = nullptr;
                // A quote form writes its prefix and then only the quoted datum.
                if (is_quote_form(x, prefix)) {
                    append_ascii(out, prefix);
                    tasks.push_back({Task::Type::Write, car(cdr(x))});
                } else {
                    out.push_back('(');
                    tasks.push_back({Task::Type::ListRest, cdr(x)});
                    tasks.push_back({Task::Type::Write, car(x)});
                }
                break;
            }
            case Kind::Vector:
                append_ascii(out, "#(");
                tasks.push_back({Task::Type::VectorRest, x, 0});
                break;
            case Kind::HVector:
                out.push_back('#');
                append_ascii(out, htype_name(hvector_type(x)));
                out.push_back('(');
                tasks.push_back({Task::Type::HVectorRest, x, 0});
                break;
            case Kind::Box:
                append_ascii(out, "#&");
                tasks.push_back({Task::Type::Write, x.obj()->word(0)});
                break;
            case Kind::Bignum:
            case Kind::Ratnum:
            case Kind::Flonum:
            case Kind::Cpxnum:
            case Kind::String:
            case Kind::Symbol:
            case Kind::Keyword:
            case Kind::Structure:
            case Kind::Label:
            case Kind::Closure:
            case Kind::Promise:
            case Kind::Values:
            case Kind::GlobalVar:
            case Kind::Continuation:
            case Kind::Frame:
            case Kind::WeakTable:
            case Kind::Extension6:
            case Kind::Extension7:
                break; // written whole by append_atom
            }
            break;
        }
        case Task::Type::ListRest:
            if (t.v.is_nil()) {
                out.push_back(')');
            } else if (is_pair(t.v)) {
                // Elements that are atoms are written here, one after the other, without a
                // task each; the first compound one goes on as a task.
                for (Value l = t.v;;) {
                    out.push_back(' ');
                    Value x = car(l);
                    l = cdr(l);
                    if (!append_atom(out, x, display, left(), to_heap)) {
                        tasks.push_back({Task::Type::ListRest, l});
                        tasks.push_back({Task::Type::Write, x});
                        break;
                    }
                    if (!is_pair(l) || full()) {
                        tasks.push_back({Task::Type::ListRest, l});
                        break;
                    }
                }
            } else {
                append_ascii(out, " . ");
                tasks.push_back({Task::Type::Text, Nil, 0, ")"});
                tasks.push_back({Task::Type::Write, t.v});
            }
            break;
        case Task::Type::VectorRest:
            if (t.index == vector_length(t.v)) {
                out.push_back(')');
            } else {
                // A space precedes every element but the first.
                if (t.index > 0) out.push_back(' ');
                tasks.push_back({Task::Type::VectorRest, t.v, t.index + 1});
                tasks.push_back({Task::Type::Write, vector_ref(t.v, t.index)});
            }
            break;
        case Task::Type::HVectorRest:
            // All elements are written in this one step, stopping early once full; the ')' is
            // written either way, and the outer loop then stops on its full check.
            for (size_t i = t.index; i < t.v.obj()->length && !full(); ++i) {
                if (i > 0) out.push_back(' ');
                append_hvector_element(out, t.v, i);
            }
            out.push_back(')');
            break;
        }
    }
    // A text without a limit (a cyclic list, say) ends where the heap would, wherever it
    // was cut.
    if (to_heap && full()) raise_heap_overflow();
}

ChargedText written_form(Value v) {
    ChargedText out;
    append_form(out, v, false);
    return out;
}

ChargedText display_form(Value v) {
    ChargedText out;
    append_form(out, v, true);
    return out;
}

// A text within the limit is kept. Otherwise its end becomes three dots, so the result is exactly
// `limit` long: 15 characters at limit 10 become 7 characters and the dots. With a limit below 3,
// the result is `limit` dots.
ChargedText cut_to_limit(ChargedText text, size_t limit) {
    if (text.size() <= limit) return text;
    if (limit < 3) return ChargedText(limit, U'.');
    text.resize(limit - 3);
    text += U"...";
    return text;
}

ChargedText written_form_limited(Value v, size_t limit) {
    ChargedText out;
    // append_form stops only after passing `limit`, so a value that does not fit comes back longer
    // than the limit and cut_to_limit marks the cut.
    append_form(out, v, false, limit);
    return cut_to_limit(std::move(out), limit);
}

ChargedString console_bytes(std::u32string_view text) {
    ChargedString out;
    out.reserve(text.size());
    // Codes up to 255 become single bytes of the same value, and only higher codes are encoded as
    // UTF-8. The reservation of one byte per character is a lower bound.
    for (char32_t c : text) {
        if (c <= 0xFF) {
            out.push_back(static_cast<char>(c));
        } else {
            append_utf8(out, c);
        }
    }
    return out;
}

void write_stdout(std::u32string_view text) {
    ChargedString bytes = console_bytes(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    // Flushed on each call, so the text reaches stdout at once.
    std::fflush(stdout);
}

} // namespace rf
