// The reader of the serialisation format: one forward pass over the input.
//
// Containers are filled through an explicit stack of frames, so nesting depth costs heap
// memory, not native stack. Every declared length is checked against the remaining input
// before anything is allocated for it (each element takes at least one byte).
#include "serial/serial_format.h"

#include "core/call.h"
#include "core/failures.h"
#include "core/heap.h"
#include "core/integer_gcd.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/symbols.h"

#include <cstring>
#include <string>

namespace rf {

void raise_deserialization_error() {
    raise_error("deserialization error");
}

namespace {

enum class Op : uint8_t {
    Top,
    Words,        // vector, structure, box, values, promise, extension objects
    Pair,         // obj: the pair being filled; head: the first pair of the chain
    Numbers,      // ratnum or complex: two parts
    Continuation, // frame, then dynamic environment
    ClosureFree,  // free values of a closure
    FrameSlots,   // live slots of a continuation frame
    WeakTable,
    Version, // the version object of a procedure or code reference
};

enum class RefUse : uint8_t { Procedure, ClosureCode, FrameCode };

struct Frame {
    Op op;
    uint8_t tag = 0;
    RefUse use = RefUse::Procedure;
    Value obj = False;
    Value head = False;
    uint32_t i = 0;
    uint32_t n = 0;
    uint32_t id = 0;
    Value part0 = False;
};

class Reader {
  public:
    Reader(std::span<const uint8_t> in, Value transform)
        : p_(in.data()), end_(in.data() + in.size()), transform_(transform) {
        // Room for a package of byte lists (an entered pair per two or three bytes)
        // without growing the table; other input grows it as needed.
        table_.reserve(64 + in.size() / 2);
    }

    Value run() {
        stack_.push_back(Frame{Op::Top});
        Value v;
        bool have = begin(v);
        for (;;) {
            if (!have) {
                // The top frame was just pushed or has taken a component: it either
                // asks for the next component or is complete.
                if (wants_child()) {
                    have = begin(v);
                    continue;
                }
                v = finish();
            }
            Value raw = v;
            if (transform_.truthy()) v = apply(transform_, {v});
            Frame& f = stack_.back();
            if (f.op == Op::Top) {
                if (p_ != end_) fail();
                return v;
            }
            accept(f, raw, v);
            have = false;
        }
    }

  private:
    [[noreturn]] static void fail() { raise_deserialization_error(); }

    size_t remaining() const { return static_cast<size_t>(end_ - p_); }

    uint8_t byte() {
        if (p_ == end_) fail();
        return *p_++;
    }

    uint32_t varint() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint8_t b = byte();
            uint64_t next = v | (uint64_t{b & 0x7Fu} << shift);
            if (next > kVarintMax) fail();
            v = static_cast<uint32_t>(next);
            if (!(b & 0x80)) return v;
        }
        fail();
    }

    // A declared count of components, each of which takes at least one byte.
    uint32_t check_count(uint32_t n) {
        if (n > remaining()) fail();
        return n;
    }

    void enter(Value v) { table_.push_back(v); }

    Value back_reference(uint8_t first) {
        uint64_t k = (first - 0x80u) + 128ull * varint();
        if (k >= table_.size()) fail();
        return table_[k];
    }

    ChargedText chars(uint32_t n) {
        check_count(n);
        ChargedText s;
        s.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t c = varint();
            if (c > Value::kMaxChar) fail();
            s.push_back(static_cast<char32_t>(c));
        }
        return s;
    }

    // A fixed-width unsigned number, least significant byte first.
    uint64_t little_endian(int width) {
        if (remaining() < static_cast<size_t>(width)) fail();
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= uint64_t{*p_++} << (8 * i);
        return v;
    }

    int32_t hash4() { return static_cast<int32_t>(static_cast<uint32_t>(little_endian(4))); }

    void global_flag(Value sym) {
        if (byte() == 1) ensure_global(sym);
    }

    Value words_object(Kind kind, uint32_t n) {
        Value o = make_words_object(kind, check_count(n), Value::fixnum(0));
        enter(o);
        return o;
    }

    void push(Frame f) { stack_.push_back(f); }

    // Starts reading the object at the current position. Returns true with `out` set when
    // the object is complete at once; false when a frame was pushed for its components.
    bool begin(Value& out) {
        uint8_t t = byte();
        if (t >= tag::BackRef) {
            out = back_reference(t);
            return true;
        }
        if (t <= tag::SymbolLong) {
            out = symbol(t);
            return true;
        }
        if (t <= tag::StringLong) {
            out = string(t);
            return true;
        }
        if (t <= tag::StructureLong) {
            start_sized_words(t);
            return false;
        }
        if (t <= tag::ProcRefLong) {
            push_version(RefUse::Procedure, t == tag::ProcRefLong ? varint() : t - tag::ProcRef);
            return false;
        }
        if (t <= tag::IntN) {
            out = integer(t);
            return true;
        }
        if (t >= tag::Special && t <= tag::SpecialLast) {
            out = Value::special(static_cast<Special>(t - tag::Special));
            return true;
        }
        return begin_other(t, out);
    }

    // The tags that each name one kind of object.
    bool begin_other(uint8_t t, Value& out) {
        switch (t) {
        case tag::Char:
            out = character();
            return true;
        case tag::Flonum:
            out = flonum();
            return true;
        case tag::HVector:
            out = hvector();
            return true;
        case tag::Keyword:
            out = keyword();
            return true;
        case tag::UninternedSymbol:
        case tag::UninternedKeyword:
            out = uninterned_name(t);
            return true;
        case tag::Ratnum:
        case tag::Cpxnum:
            push(Frame{Op::Numbers, t});
            return false;
        case tag::Pair:
            start_pair();
            return false;
        case tag::Continuation:
            push(Frame{Op::Continuation, t, RefUse::Procedure, words_object(Kind::Continuation, 2),
                       False, 0, 2});
            return false;
        case tag::BoxOrValues:
        case tag::Promise:
        case tag::Extension6:
        case tag::Extension7:
            start_counted_words(t);
            return false;
        case tag::Closure:
        case tag::Frame:
            start_code_user(t);
            return false;
        case tag::WeakTable:
            start_weak_table();
            return false;
        default:
            fail(); // 0x7E, 0x7F
        }
    }

    // Numbers.

    Value integer(uint8_t t) {
        if (t <= tag::SmallInt + 10) return Value::fixnum(t - tag::SmallInt);
        uint32_t m = t == tag::IntN ? varint() : static_cast<uint32_t>(tag::Int8 - t + 1);
        if (m > remaining()) fail();
        Value v = integer_from_twos_complement({p_, m});
        p_ += m;
        if (t != tag::Int8) enter(v);
        return v;
    }

    Value flonum() {
        uint64_t bits = little_endian(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        Value v = make_flonum(d);
        enter(v);
        return v;
    }

    // A ratnum or complex number from its two parts.
    Value compound_number(uint8_t t, Value a, Value b) {
        Value r;
        if (t == tag::Ratnum) {
            if (!is_exact_integer(a) || !is_exact_integer(b)) fail();
            if (b.is_fixnum() ? b.fixnum_value() <= 1 : b.obj()->sub == 1) fail();
            if (lehmer_gcd(to_bigint(a), to_bigint(b)) != 1) fail();
            r = make_words_object(Kind::Ratnum, 2);
        } else {
            if (!is_real(a) || !is_real(b)) fail();
            if (b == Value::fixnum(0)) {
                enter(a);
                return a;
            }
            r = make_words_object(Kind::Cpxnum, 2);
        }
        r.obj()->word(0) = a;
        r.obj()->word(1) = b;
        enter(r);
        return r;
    }

    // Characters, strings, symbols and keywords.

    Value character() {
        uint32_t c = varint();
        if (c > Value::kMaxChar) fail();
        return Value::character(c);
    }

    Value symbol(uint8_t t) {
        uint32_t n = t == tag::SymbolLong ? varint() : t;
        Value sym = intern_symbol(std::u32string_view(chars(n)));
        global_flag(sym);
        enter(sym);
        return sym;
    }

    Value string(uint8_t t) {
        uint32_t n = t == tag::StringLong ? varint() : t - tag::String;
        Value s = make_string(std::u32string_view(chars(n)));
        enter(s);
        return s;
    }

    Value keyword() {
        uint32_t n = varint();
        Value k = intern_keyword(std::u32string_view(chars(n)));
        enter(k);
        return k;
    }

    Value uninterned_name(uint8_t t) {
        uint32_t n = byte();
        if (n == 0xFF) n = varint();
        ChargedText name = chars(n);
        int32_t h = hash4();
        Value v;
        if (t == tag::UninternedSymbol) {
            v = make_uninterned_symbol(name, h);
            global_flag(v);
        } else {
            v = make_uninterned_keyword(name, h);
        }
        enter(v);
        return v;
    }

    // Pairs and objects made of words.

    void start_pair() {
        Value pr = cons(False, False);
        enter(pr);
        push(Frame{Op::Pair, tag::Pair, RefUse::Procedure, pr, pr, 0, 2});
    }

    // A vector or structure: the count is in the tag or follows it.
    void start_sized_words(uint8_t t) {
        bool vector = t <= tag::VectorLong;
        uint8_t base = vector ? tag::Vector : tag::Structure;
        uint32_t n = t == base + 15 ? varint() : t - base;
        if (!vector && n == 0) fail(); // a structure always has its type word
        Kind k = vector ? Kind::Vector : Kind::Structure;
        push(Frame{Op::Words, t, RefUse::Procedure, words_object(k, n), False, 0, n});
    }

    // A box, multiple values, a promise or an extension object: the count follows the tag.
    void start_counted_words(uint8_t t) {
        uint32_t m = varint();
        Kind k;
        if (t == tag::BoxOrValues) {
            k = m == 1 ? Kind::Box : Kind::Values;
        } else if (t == tag::Promise) {
            if (m != 2) fail(); // a promise is its thunk and its result
            k = Kind::Promise;
        } else {
            k = t == tag::Extension6 ? Kind::Extension6 : Kind::Extension7;
        }
        push(Frame{Op::Words, t, RefUse::Procedure, words_object(k, m), False, 0, m});
    }

    Value hvector() {
        uint32_t h = varint();
        uint32_t type = h & 15, n = h >> 4;
        if (type > static_cast<uint32_t>(HType::F64)) fail();
        auto ht = static_cast<HType>(type);
        size_t bytes = size_t{n} * htype_width(ht);
        if (bytes > remaining()) fail();
        Value v = make_hvector(ht, n);
        if (bytes) std::memcpy(hvector_bytes(v), p_, bytes);
        p_ += bytes;
        enter(v);
        return v;
    }

    void start_weak_table() {
        uint32_t len = varint();
        uint32_t flags = varint();
        uint32_t c2 = varint(), c3 = varint(), c4 = varint();
        if (len < 5) fail();
        // The words beyond the entries take no input; still, refuse a table far
        // larger than anything the remaining input could describe.
        if (len > 5 + 1024 + 16ull * remaining()) fail();
        Value tbl = make_words_object(Kind::WeakTable, len, Value::special(Special::EmptySlot));
        tbl.obj()->word(1) = Value::fixnum(flags | 4 | 32);
        tbl.obj()->word(2) = Value::fixnum(c2);
        tbl.obj()->word(3) = Value::fixnum(c3);
        tbl.obj()->word(4) = Value::fixnum(c4);
        enter(tbl);
        push(Frame{Op::WeakTable, tag::WeakTable, RefUse::Procedure, tbl, False, 5, len});
    }

    // Procedures: references, closures and continuation frames.

    // A closure or frame: its code is a back-reference to a label or an inline reference.
    void start_code_user(uint8_t t) {
        RefUse use = t == tag::Closure ? RefUse::ClosureCode : RefUse::FrameCode;
        uint8_t b = byte();
        if (b >= tag::BackRef) {
            Value code = back_reference(b);
            if (!is_label(code)) fail();
            start_with_code(use, code);
            return;
        }
        push_version(use, b == 0x7F ? varint() : b);
    }

    void push_version(RefUse use, uint32_t id) {
        Frame f{Op::Version};
        f.use = use;
        f.id = id;
        push(f);
    }

    // The parent name of a procedure or code reference: a back-reference to a symbol or
    // an inline name (no global flag), which is interned and entered.
    Value parent_name() {
        uint8_t b = byte();
        if (b >= tag::BackRef) {
            Value s = back_reference(b);
            if (!is_symbol(s)) fail();
            return s;
        }
        uint32_t n = b == 0x7F ? varint() : b;
        Value s = intern_symbol(std::u32string_view(chars(n)));
        enter(s);
        return s;
    }

    // A code reference or procedure reference whose label is known: continue with what
    // the referring object needs.
    void start_with_code(RefUse use, Value code) {
        LabelObj* l = label_obj(code);
        if (use == RefUse::ClosureCode) {
            if (l->label_kind != LabelKind::ClosureEntry || l->nb_closed < 0) fail();
            uint32_t n = check_count(static_cast<uint32_t>(l->nb_closed));
            ChargedVector<Value> free(n, Value::fixnum(0));
            Value c = make_closure(code, free);
            enter(c);
            push(Frame{Op::ClosureFree, tag::Closure, use, c, False, 0, n});
        } else {
            if (l->label_kind != LabelKind::ReturnPoint) fail();
            uint32_t fs = l->frame_size;
            Value fr = make_words_object(Kind::Frame, size_t{fs} + 1, Value::fixnum(0));
            fr.obj()->word(0) = code;
            enter(fr);
            Frame f{Op::FrameSlots, tag::Frame, use, fr, False, 1, fs};
            push(f);
        }
    }

    // A back-reference or an integer written in at most two bytes, read at once without
    // the main loop; false (nothing consumed) for anything else. Decodes, enters and fails
    // as `begin` does, through the same readers.
    bool plain_element(Value& out) {
        if (p_ == end_) return false;
        uint8_t t = *p_;
        bool short_integer =
            (t >= tag::SmallInt && t <= tag::SmallInt + 10) || t == tag::Int8 || t == tag::Int16;
        if (t < tag::BackRef && !short_integer) return false;
        ++p_;
        out = t >= tag::BackRef ? back_reference(t) : integer(t);
        return true;
    }

    // When the next object is a pair, the list goes on: the frame moves on to a new pair
    // for its car. False (nothing consumed) otherwise.
    bool continue_list(Frame& f) {
        if (p_ == end_ || *p_ != tag::Pair) return false;
        ++p_;
        Value next = cons(False, False);
        set_cdr(f.obj, next);
        enter(next);
        f.obj = next;
        f.i = 0;
        return true;
    }

    // Fills a run of list elements that are small integers or back-references (the bulk of
    // a package's byte lists) in this frame, a pair at a time; stops at the first other
    // element or cdr.
    void fill_plain_elements(Frame& f) {
        for (;;) {
            if (f.i == 2) return; // the cdr is in: the list is complete
            if (f.i == 1 && !continue_list(f)) return;
            Value car;
            if (!plain_element(car)) return;
            f.obj.obj()->word(0) = car;
            f.i = 1;
        }
    }

    bool wants_child() {
        Frame& f = stack_.back();
        switch (f.op) {
        case Op::Top:
            return true;
        case Op::Words:
        case Op::ClosureFree:
        case Op::Continuation:
            return f.i < f.n;
        case Op::Pair:
            if (transform_.is_false()) fill_plain_elements(f);
            // A list continues: the next pair is filled in this same frame.
            if (f.i == 1 && transform_.is_false()) continue_list(f);
            return f.i < 2;
        case Op::Numbers:
            return f.i < 2;
        case Op::Version:
            return f.i == 0;
        case Op::FrameSlots:
            while (f.i <= f.n && !frame_slot_live(label_obj(f.obj.obj()->word(0)), f.i))
                ++f.i;
            return f.i <= f.n;
        case Op::WeakTable:
            // Before each key (the terminator included) its word must lie in the table.
            if (f.i == UINT32_MAX) return false;
            if (f.head.is_false() && f.i >= f.n) fail();
            if (f.head.truthy() && f.i + 1 >= f.n) fail();
            return true;
        }
        return false;
    }

    void accept(Frame& f, Value raw, Value v) {
        switch (f.op) {
        case Op::Top:
            break;
        case Op::Words:
            f.obj.obj()->word(f.i++) = v;
            break;
        case Op::ClosureFree:
            closure_obj(f.obj)->free_values()[f.i++] = v;
            break;
        case Op::Continuation:
            if (f.i == 0 && !has_kind(v, Kind::Frame)) fail();
            f.obj.obj()->word(f.i++) = v;
            break;
        case Op::Pair:
            f.obj.obj()->word(f.i++) = v;
            break;
        case Op::Numbers:
            if (f.i++ == 0)
                f.part0 = v;
            else
                f.head = v;
            break;
        case Op::FrameSlots:
            f.obj.obj()->word(f.n - f.i + 1) = v;
            ++f.i;
            break;
        case Op::Version: {
            if (v != Value::fixnum(kSystemVersion)) fail();
            ++f.i;
            Value name = parent_name();
            Value label = resolve_procedure(name, f.id);
            if (label.is_false()) fail();
            enter(label);
            if (f.use == RefUse::Procedure) {
                f.obj = label;
            } else {
                RefUse use = f.use;
                stack_.pop_back();
                start_with_code(use, label);
            }
            break;
        }
        case Op::WeakTable:
            if (f.head.is_false()) { // a key
                if (raw == Value::special(Special::EmptySlot)) {
                    f.i = UINT32_MAX;
                    break;
                }
                f.obj.obj()->word(f.i) = v;
                f.head = True;
            } else {
                f.obj.obj()->word(f.i + 1) = v;
                f.head = False;
                f.i += 2;
            }
            break;
        }
    }

    // Pops the complete top frame and returns its object.
    Value finish() {
        Frame f = stack_.back();
        stack_.pop_back();
        switch (f.op) {
        case Op::Pair:
            return f.head;
        case Op::Numbers:
            return compound_number(f.tag, f.part0, f.head);
        case Op::WeakTable:
        default:
            return f.obj;
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    Value transform_;
    ChargedVector<Value> table_;
    ChargedVector<Frame> stack_;
};

} // namespace

Value resolve_procedure(Value name, uint64_t id) {
    GlobalVarObj* g = ensure_global(name);
    Value host = g->primitive;
    if (!is_label(host)) return False;
    return host_label(host, id);
}

Value deserialize(std::span<const uint8_t> bytes, Value transform) {
    Reader r(bytes, transform);
    return r.run();
}

} // namespace rf
