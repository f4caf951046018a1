// The object serialisation format: one object graph as a compact byte stream.
//
// Every object starts with a tag byte; lengths, indices and code points are base-128
// varints. Objects met a second time are written as back-references to the index they
// were entered under, so shared structure and cycles survive a round trip. Procedures
// travel as references (host name + label id) resolved through the primitive word of
// the global variables.
#pragma once

#include "core/charged.h"
#include "core/objects.h"

#include <cstdint>
#include <span>

namespace rf {

// The runtime version number every procedure reference carries.
constexpr intptr_t kSystemVersion = 407003;

namespace tag {
constexpr uint8_t Symbol = 0x00, SymbolLong = 0x0F;
constexpr uint8_t String = 0x10, StringLong = 0x1F;
constexpr uint8_t Vector = 0x20, VectorLong = 0x2F;
constexpr uint8_t Structure = 0x30, StructureLong = 0x3F;
constexpr uint8_t ProcRef = 0x40, ProcRefLong = 0x4F;
constexpr uint8_t SmallInt = 0x50; // 0x50..0x5A: the integers 0 to 10
constexpr uint8_t Int32 = 0x5B, Int24 = 0x5C, Int16 = 0x5D, Int8 = 0x5E, IntN = 0x5F;
constexpr uint8_t Char = 0x60, Flonum = 0x61, Ratnum = 0x62, Cpxnum = 0x63, Pair = 0x64;
constexpr uint8_t Continuation = 0x65, BoxOrValues = 0x66, UninternedSymbol = 0x67;
constexpr uint8_t Keyword = 0x68, UninternedKeyword = 0x69, Closure = 0x6A, Frame = 0x6B;
constexpr uint8_t WeakTable = 0x6C, Extension6 = 0x6D, HVector = 0x6E, Extension7 = 0x6F;
constexpr uint8_t Special = 0x70; // 0x70..0x7C: false .. deleted-slot marker
constexpr uint8_t SpecialLast = 0x7C;
constexpr uint8_t Promise = 0x7D;
constexpr uint8_t BackRef = 0x80;
} // namespace tag

constexpr uint32_t kVarintMax = (uint32_t{1} << 29) - 1;

// Decodes exactly one object from `bytes`. `transform` (false for none) is applied to
// every object read as a value. Raises "deserialization error" on malformed input.
Value deserialize(std::span<const uint8_t> bytes, Value transform = False);
// Encodes `obj`; `transform` (false for none) is applied to every object before it is
// written. Raises "can't serialize" with the refused object as parameter.
ChargedVector<uint8_t> serialize(Value obj, Value transform = False);

[[noreturn]] void raise_deserialization_error();
[[noreturn]] void raise_cant_serialize(Value obj);

// Integers in two's complement, least significant byte first (the shortest form).
ChargedVector<uint8_t> integer_twos_complement(Value exact_integer);
// The exact integer of `bytes` (two's complement, little-endian), canonical form.
Value integer_from_twos_complement(std::span<const uint8_t> bytes);

// Whether slot `i` (from 1) of a continuation frame whose return point is `l` is live.
inline bool frame_slot_live(const LabelObj* l, int64_t i) {
    return i >= 1 && i <= 64 && ((l->live_slots >> (i - 1)) & 1);
}

// Resolves a procedure reference: the label `id` of the host registered under `name`
// (creating the name's global variable when missing), or false when there is none.
Value resolve_procedure(Value name, uint64_t id);

} // namespace rf
