// The one-word tagged value that every procedure of the system takes and returns.
//
// Layout of the word (low two bits are the tag):
//   ..00  small integer, the value shifted left by two (range -2^29 .. 2^29-1)
//   ..01  pointer to a heap object (objects are 8-byte aligned), plus one
//   ..10  immediate: a character (code << 8 | 0x02) or a special value (id << 8 | 0x06)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace rf {

struct Object;

enum class Special : uint8_t {
    False,
    True,
    Nil,
    Eof,
    Void,
    Absent,
    Unbound,
    Unbound2,
    Optional,
    Key,
    Rest,
    EmptySlot,
    DeletedSlot,
    TailCall, // internal: a primitive's result that asks the trampoline for a tail call
};

class Value {
  public:
    static constexpr intptr_t kFixnumMin = -(intptr_t{1} << 29);
    static constexpr intptr_t kFixnumMax = (intptr_t{1} << 29) - 1;
    static constexpr char32_t kMaxChar = 0x10FFFF;

    constexpr Value() : bits_(special_bits(Special::False)) {}

    static constexpr Value fixnum(intptr_t v) { return Value(static_cast<uintptr_t>(v) << 2); }
    static constexpr bool fits_fixnum(long long v) { return v >= kFixnumMin && v <= kFixnumMax; }
    static constexpr Value character(char32_t c) {
        return Value((static_cast<uintptr_t>(c) << 8) | 0x02);
    }
    static constexpr Value special(Special s) { return Value(special_bits(s)); }
    static Value object(const Object* o) { return Value(reinterpret_cast<uintptr_t>(o) | 0x01); }
    static constexpr Value boolean(bool b) { return special(b ? Special::True : Special::False); }
    static constexpr Value from_raw(uintptr_t bits) { return Value(bits); }

    constexpr bool is_fixnum() const { return (bits_ & 3) == 0; }
    constexpr bool is_object() const { return (bits_ & 3) == 1; }
    constexpr bool is_char() const { return (bits_ & 0xFF) == 0x02; }
    constexpr bool is_special() const { return (bits_ & 0xFF) == 0x06; }
    constexpr bool is(Special s) const { return bits_ == special_bits(s); }
    constexpr bool is_false() const { return is(Special::False); }
    constexpr bool truthy() const { return !is_false(); }
    constexpr bool is_nil() const { return is(Special::Nil); }
    constexpr bool is_unbound() const { return is(Special::Unbound) || is(Special::Unbound2); }

    constexpr intptr_t fixnum_value() const { return static_cast<intptr_t>(bits_) >> 2; }
    constexpr char32_t char_value() const { return static_cast<char32_t>(bits_ >> 8); }
    constexpr Special special_value() const { return static_cast<Special>(bits_ >> 8); }
    Object* obj() const { return reinterpret_cast<Object*>(bits_ & ~uintptr_t{1}); }

    constexpr uintptr_t raw() const { return bits_; }
    // Identity: the comparison of eq?.
    constexpr bool operator==(const Value& o) const { return bits_ == o.bits_; }
    constexpr bool operator!=(const Value& o) const { return bits_ != o.bits_; }

  private:
    constexpr explicit Value(uintptr_t bits) : bits_(bits) {}
    static constexpr uintptr_t special_bits(Special s) {
        return (static_cast<uintptr_t>(s) << 8) | 0x06;
    }
    uintptr_t bits_;
};

inline constexpr Value False = Value::special(Special::False);
inline constexpr Value True = Value::special(Special::True);
inline constexpr Value Nil = Value::special(Special::Nil);
inline constexpr Value Eof = Value::special(Special::Eof);
inline constexpr Value Void = Value::special(Special::Void);
inline constexpr Value Absent = Value::special(Special::Absent);
inline constexpr Value Unbound = Value::special(Special::Unbound);
inline constexpr Value Unbound2 = Value::special(Special::Unbound2);

struct ValueHash {
    size_t operator()(Value v) const { return std::hash<uintptr_t>()(v.raw()); }
};

} // namespace rf
