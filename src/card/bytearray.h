// Conversions between values and the native forms the PC/SC calls take: byte lists and
// BYTEARRAY records, lists of strings and null-terminated string arrays.
#pragma once

#include "core/call.h"
#include "core/charged.h"
#include "core/objects.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace rf {

// A BYTEARRAY: a signed 32-bit count in the machine's byte order followed at once by
// the bytes, all in one allocation of `room` bytes after the count.
class ByteArray {
  public:
    ByteArray() = default;
    ~ByteArray();
    ByteArray(ByteArray&& o) noexcept;
    ByteArray& operator=(ByteArray&& o) noexcept;
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    // A record with room for `room` bytes and count 0, its memory charged against the heap
    // (raises "Heap overflow" when it does not fit); an empty record (valid() false) for a
    // room beyond what the count can say.
    static ByteArray with_room(size_t room);

    bool valid() const { return block_ != nullptr; }
    size_t room() const { return room_; }
    int32_t count() const;
    void set_count(int32_t n);
    uint8_t* bytes() { return block_ + sizeof(int32_t); }
    const uint8_t* bytes() const { return block_ + sizeof(int32_t); }

  private:
    uint8_t* block_ = nullptr;
    size_t room_ = 0;
};

// Why a conversion to native form failed.
enum class ConvStatus {
    Ok,
    BadElement, // an element of the wrong type or out of range
    Improper,   // the list does not end in the empty list (or is circular)
    NoMemory,
};

// A proper list of exact integers 0..255 into a new record holding exactly its bytes.
ConvStatus list_to_BYTEARRAY(Value lst, ByteArray& out);
// Argument `pos` of `c` (a byte list) as a record; a failed conversion raises: a bad
// element the native-conversion failure for "unsigned-int8", a list that does not end
// properly the one for "Unknown error", no memory the heap overflow.
ByteArray arg_byte_list(const Call& c, int pos);
// The record's count bytes as a fresh byte list (a count of 0 or less: the empty list).
Value BYTEARRAY_to_list(const ByteArray& rec);

// The characters of string `s` as 8-bit text; false when one is 0 (which would cut a
// native string short) or above 255.
bool string_to_8bit(Value s, ChargedString& out);

// The strings before the first null pointer as a fresh list of strings (8-bit texts).
Value STRINGS_to_list(char* const* strings);
// A proper list of strings (characters up to 255, no character 0) into a new array of
// 8-bit copies ended by a null pointer; release it with free_strings. On failure nothing
// stays allocated and `out` is null.
ConvStatus list_to_STRINGS(Value lst, char**& out);
void free_strings(char** strings);

} // namespace rf
