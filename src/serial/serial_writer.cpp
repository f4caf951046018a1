// The writer of the serialisation format.
//
// Work is kept on an explicit stack of tasks, so deep nesting costs heap memory only;
// a pair's second element is its last task, so a long list keeps the stack short.
#include "serial/serial_format.h"

#include "core/call.h"
#include "core/failures.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/symbols.h"

#include <cstring>

namespace rf {

void raise_cant_serialize(Value obj) {
    raise_error("can't serialize", {obj});
}

namespace {

enum class Task : uint8_t { Write, WriteRaw, Enter };

class Writer {
  public:
    explicit Writer(Value transform) : transform_(transform) {}

    ChargedVector<uint8_t> run(Value obj) {
        tasks_.push_back({Task::Write, obj});
        while (!tasks_.empty()) {
            auto [task, v] = tasks_.back();
            tasks_.pop_back();
            switch (task) {
            case Task::Enter:
                enter(v);
                break;
            case Task::Write:
                if (transform_.truthy()) v = apply(transform_, {v});
                write(v);
                break;
            case Task::WriteRaw:
                write(v);
                break;
            }
        }
        return std::move(out_);
    }

  private:
    void put(uint8_t b) { out_.push_back(b); }

    // A fixed-width unsigned number, least significant byte first.
    void put_little_endian(uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            put(static_cast<uint8_t>(v >> (8 * i)));
    }

    void varint(uint64_t v, Value owner) {
        if (v > kVarintMax) raise_cant_serialize(owner);
        while (v >= 0x80) {
            put(static_cast<uint8_t>(0x80 | (v & 0x7F)));
            v >>= 7;
        }
        put(static_cast<uint8_t>(v));
    }

    void enter(Value v) { table_.emplace(v.raw(), count_++); }

    bool back_reference(Value v) {
        auto it = table_.find(v.raw());
        if (it == table_.end()) return false;
        put(static_cast<uint8_t>(0x80 + it->second % 128));
        varint(it->second / 128, v);
        return true;
    }

    // A tag with the count in its low four bits, or the range's last tag and a varint.
    void short_or_long(uint8_t base, uint64_t n, Value owner) {
        if (n < 15) {
            put(static_cast<uint8_t>(base + n));
        } else {
            put(static_cast<uint8_t>(base + 15));
            varint(n, owner);
        }
    }

    void chars(Value s, Value owner) {
        for (size_t i = 0; i < string_length(s); ++i)
            varint(string_chars(s)[i], owner);
    }

    // Components are pushed in reverse so they come off the stack in order.
    void push_words(const Value* w, size_t n) {
        for (size_t i = n; i-- > 0;)
            tasks_.push_back({Task::Write, w[i]});
    }

    void write_integer(Value v) {
        if (v.is_fixnum() && v.fixnum_value() >= 0 && v.fixnum_value() <= 10) {
            put(static_cast<uint8_t>(tag::SmallInt + v.fixnum_value()));
            return;
        }
        if (v.is_fixnum() && v.fixnum_value() >= -128 && v.fixnum_value() <= 127) {
            put(tag::Int8);
            put(static_cast<uint8_t>(v.fixnum_value()));
            return;
        }
        if (back_reference(v)) return;
        ChargedVector<uint8_t> b = integer_twos_complement(v);
        switch (b.size()) {
        case 2:
            put(tag::Int16);
            break;
        case 3:
            put(tag::Int24);
            break;
        case 4:
            put(tag::Int32);
            break;
        default:
            put(tag::IntN);
            varint(b.size(), v);
        }
        out_.insert(out_.end(), b.begin(), b.end());
        enter(v);
    }

    void write_name(Value sym) {
        Value name = symbol_name(sym);
        size_t n = string_length(name);
        if (n < 127) {
            put(static_cast<uint8_t>(n));
        } else {
            put(0x7F);
            varint(n, sym);
        }
        chars(name, sym);
        enter(sym);
    }

    // The id, version object and parent name of a label not yet in the table.
    void code_header(Value label, Value owner, bool in_closure) {
        LabelObj* l = label_obj(label);
        Value name = l->host->name;
        if (!is_symbol(name)) raise_cant_serialize(owner);
        if (in_closure) {
            if (l->id < 127) {
                put(static_cast<uint8_t>(l->id));
            } else {
                put(0x7F);
                varint(l->id, owner);
            }
        } else {
            short_or_long(tag::ProcRef, l->id, owner);
        }
        Value version = Value::fixnum(kSystemVersion);
        if (transform_.truthy()) version = apply(transform_, {version});
        // The version object is written in full before the name: no task boundary is
        // needed since an integer has no components.
        if (!is_exact_integer(version)) raise_cant_serialize(owner);
        write_integer(version);
        if (!back_reference(name)) write_name(name);
        enter(label);
    }

    void write_code_reference(Value code, Value owner) {
        if (!is_label(code)) raise_cant_serialize(owner);
        if (back_reference(code)) return;
        code_header(code, owner, true);
    }

    void write(Value v) {
        if (is_exact_integer(v)) return write_integer(v);
        if (v.is_char()) {
            put(tag::Char);
            varint(v.char_value(), v);
            return;
        }
        if (v.is_special()) return write_special(v);
        if (!v.is_object()) raise_cant_serialize(v);
        if (back_reference(v)) return;
        switch (v.obj()->kind) {
        case Kind::Symbol:
            return write_symbol(v);
        case Kind::Keyword:
            return write_keyword(v);
        case Kind::String:
            return write_string(v);
        case Kind::Flonum:
            return write_flonum(v);
        case Kind::Ratnum:
        case Kind::Cpxnum:
            return write_compound_number(v);
        case Kind::Pair:
            return write_pair(v);
        case Kind::Vector:
        case Kind::Structure:
            return write_sized_words(v);
        case Kind::Box:
        case Kind::Values:
        case Kind::Promise:
            return write_counted_words(v);
        case Kind::Continuation:
            return write_continuation(v);
        case Kind::HVector:
            return write_hvector(v);
        case Kind::Label:
            return write_procedure(v);
        case Kind::Closure:
            return write_closure(v);
        case Kind::Frame:
            return write_frame(v);
        case Kind::WeakTable:
            return write_weak_table(v);
        case Kind::Bignum: // exact integers are handled above
        case Kind::GlobalVar:
        case Kind::Extension6:
        case Kind::Extension7:
            raise_cant_serialize(v);
        }
    }

    // Numbers and other immediate values.

    void write_special(Value v) {
        auto s = static_cast<uint8_t>(v.special_value());
        if (s > tag::SpecialLast - tag::Special) raise_cant_serialize(v);
        put(static_cast<uint8_t>(tag::Special + s));
    }

    void write_flonum(Value v) {
        put(tag::Flonum);
        uint64_t bits;
        double d = flonum_value(v);
        std::memcpy(&bits, &d, sizeof bits);
        put_little_endian(bits, 8);
        enter(v);
    }

    // A ratnum or complex number is entered after its parts, as the reader builds it.
    void write_compound_number(Value v) {
        put(v.obj()->kind == Kind::Ratnum ? tag::Ratnum : tag::Cpxnum);
        tasks_.push_back({Task::Enter, v});
        push_words(v.obj()->words(), 2);
    }

    // Strings, symbols and keywords.

    void write_string(Value v) {
        short_or_long(tag::String, v.obj()->length, v);
        chars(v, v);
        enter(v);
    }

    void write_symbol(Value v) {
        auto* s = symbol_obj(v);
        Value name = s->name;
        size_t n = string_length(name);
        if (s->interned) {
            short_or_long(tag::Symbol, n, v);
            chars(name, v);
        } else {
            put(tag::UninternedSymbol);
            length_byte(n, v);
            chars(name, v);
            hash4(s->hash);
        }
        put(s->global.truthy() ? 1 : 0);
        enter(v);
    }

    void write_keyword(Value v) {
        auto* s = symbol_obj(v);
        size_t n = string_length(s->name);
        if (s->interned) {
            put(tag::Keyword);
            varint(n, v);
            chars(s->name, v);
        } else {
            put(tag::UninternedKeyword);
            length_byte(n, v);
            chars(s->name, v);
            hash4(s->hash);
        }
        enter(v);
    }

    // Pairs and objects made of words.

    void write_pair(Value v) {
        enter(v);
        put(tag::Pair);
        push_words(v.obj()->words(), 2);
    }

    // A vector or structure: the count goes into the tag when it is small.
    void write_sized_words(Value v) {
        Object* o = v.obj();
        enter(v);
        short_or_long(o->kind == Kind::Vector ? tag::Vector : tag::Structure, o->length, v);
        push_words(o->words(), o->length);
    }

    // A box, multiple values or a promise: the count follows the tag.
    void write_counted_words(Value v) {
        Object* o = v.obj();
        enter(v);
        put(o->kind == Kind::Promise ? tag::Promise : tag::BoxOrValues);
        varint(o->length, v);
        push_words(o->words(), o->length);
    }

    // A continuation: its first frame and its dynamic environment.
    void write_continuation(Value v) {
        Object* o = v.obj();
        if (o->length != 2) raise_cant_serialize(v);
        enter(v);
        put(tag::Continuation);
        push_words(o->words(), 2);
    }

    void write_hvector(Value v) {
        Object* o = v.obj();
        auto type = static_cast<uint64_t>(o->sub);
        put(tag::HVector);
        varint(uint64_t{o->length} * 16 + type, v);
        size_t bytes = size_t{o->length} * htype_width(hvector_type(v));
        out_.insert(out_.end(), hvector_bytes(v), hvector_bytes(v) + bytes);
        enter(v);
    }

    // The entries of a weak table, then its terminator.
    void write_weak_table(Value v) {
        Object* o = v.obj();
        if (o->length < 5) raise_cant_serialize(v);
        for (int i = 1; i <= 4; ++i)
            if (!o->word(i).is_fixnum() || o->word(i).fixnum_value() < 0) raise_cant_serialize(v);
        put(tag::WeakTable);
        varint(o->length, v);
        for (int i = 1; i <= 4; ++i)
            varint(static_cast<uint64_t>(o->word(i).fixnum_value()), v);
        enter(v);
        // The terminator is written raw: it is no value of the table.
        tasks_.push_back({Task::WriteRaw, Value::special(Special::EmptySlot)});
        ChargedVector<Value> entries;
        for (size_t i = 5; i + 1 < o->length; i += 2) {
            Value key = o->word(i);
            if (key == Value::special(Special::EmptySlot) ||
                key == Value::special(Special::DeletedSlot))
                continue;
            entries.push_back(key);
            entries.push_back(o->word(i + 1));
        }
        push_words(entries.data(), entries.size());
    }

    // Procedures: references, closures and continuation frames.

    void write_procedure(Value v) {
        // A return point only travels as the code of a continuation frame.
        if (label_obj(v)->label_kind == LabelKind::ReturnPoint) raise_cant_serialize(v);
        code_header(v, v, false);
    }

    void write_closure(Value v) {
        Object* o = v.obj();
        Value code = closure_obj(v)->code;
        if (!is_label(code) || label_obj(code)->nb_closed < 0 ||
            static_cast<uint32_t>(label_obj(code)->nb_closed) != o->length)
            raise_cant_serialize(v);
        put(tag::Closure);
        write_code_reference(code, v);
        enter(v);
        push_words(closure_obj(v)->free_values(), o->length);
    }

    // A frame's live slots, the last slot first.
    void write_frame(Value v) {
        Object* o = v.obj();
        Value code = o->length > 0 ? o->word(0) : False;
        if (!is_label(code) || label_obj(code)->label_kind != LabelKind::ReturnPoint ||
            label_obj(code)->frame_size + 1 != o->length)
            raise_cant_serialize(v);
        put(tag::Frame);
        write_code_reference(code, v);
        enter(v);
        LabelObj* l = label_obj(code);
        uint32_t fs = l->frame_size;
        for (uint32_t i = fs; i >= 1; --i) // pushed last slot first
            if (frame_slot_live(l, i)) tasks_.push_back({Task::Write, o->word(fs - i + 1)});
    }

    void length_byte(size_t n, Value owner) {
        if (n < 255) {
            put(static_cast<uint8_t>(n));
        } else {
            put(0xFF);
            varint(n, owner);
        }
    }

    void hash4(int32_t h) { put_little_endian(static_cast<uint32_t>(h), 4); }

    Value transform_;
    ChargedVector<uint8_t> out_;
    ChargedVector<std::pair<Task, Value>> tasks_;
    ChargedMap<uintptr_t, uint32_t> table_;
    uint32_t count_ = 0;
};

} // namespace

ChargedVector<uint8_t> serialize(Value obj, Value transform) {
    Writer w(transform);
    return w.run(obj);
}

} // namespace rf
