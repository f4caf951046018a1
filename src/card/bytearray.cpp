/*
 * Converts between values and native forms: byte lists into a count-prefixed block charged against
 * the heap, and string lists into malloc'd arrays ended by a null pointer. Both list conversions
 * run walk_list first and gather the elements into a charged work buffer, so the record or array
 * is allocated only after the whole list has passed. Failures come back as a ConvStatus, which
 * arg_byte_list turns into raised errors.
 */
#include "card/bytearray.h"

#include "core/failures.h"
#include "core/list.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rf {

namespace {

// The block of a record with room for `room` bytes: the count, then at least one byte, so an
// empty record still has a valid address.
size_t block_bytes(size_t room) {
    return sizeof(int32_t) + (room ? room : 1);
}

// Frees a record's block; its memory was charged against the heap while it was held.
void free_block(uint8_t* block, size_t room) {
    if (block != nullptr) heap_detail::charged_free(block, block_bytes(room));
}

} // namespace

ByteArray::~ByteArray() {
    free_block(block_, room_);
}

// The source is left with no block and room 0, so its destructor frees nothing.
ByteArray::ByteArray(ByteArray&& o) noexcept : block_(o.block_), room_(o.room_) {
    o.block_ = nullptr;
    o.room_ = 0;
}

ByteArray& ByteArray::operator=(ByteArray&& o) noexcept {
    // Without the self check, free_block would release the very block this record then keeps
    // pointing at.
    if (this != &o) {
        free_block(block_, room_);
        block_ = o.block_;
        room_ = o.room_;
        o.block_ = nullptr;
        o.room_ = 0;
    }
    return *this;
}

ByteArray ByteArray::with_room(size_t room) {
    ByteArray rec;
    // The count is an int32_t, so a larger room could not be stated; the record stays empty and
    // nothing is allocated.
    if (room > static_cast<size_t>(INT32_MAX)) return rec;
    rec.block_ = static_cast<uint8_t*>(heap_detail::charged_alloc(block_bytes(room)));
    rec.room_ = room;
    rec.set_count(0);
    return rec;
}

int32_t ByteArray::count() const {
    int32_t n;
    std::memcpy(&n, block_, sizeof n);
    return n;
}

void ByteArray::set_count(int32_t n) {
    std::memcpy(block_, &n, sizeof n);
}

namespace {

// Walks a list, handing each element to `take` (which returns false to stop with a bad
// element). Stops with Improper at a tail other than the empty list or at a cycle.
template <typename Take> ConvStatus walk_list(Value lst, Take take) {
    // Cycle check: slow moves one pair for every two elements taken; for a cycle a→b→a it meets
    // cdr(p) on the fourth element, after take has seen each element twice.
    Value slow = lst;
    bool step_slow = false;
    for (Value p = lst; !p.is_nil(); p = cdr(p)) {
        if (!is_pair(p)) return ConvStatus::Improper;
        if (!take(car(p))) return ConvStatus::BadElement;
        if (step_slow) {
            slow = cdr(slow);
            if (slow == cdr(p)) return ConvStatus::Improper; // circular
        }
        step_slow = !step_slow;
    }
    return ConvStatus::Ok;
}

} // namespace

ConvStatus list_to_BYTEARRAY(Value lst, ByteArray& out) {
    ChargedVector<uint8_t> work;
    ConvStatus st = walk_list(lst, [&](Value v) {
        // Only fixnums 0 to 255 pass; -1, 256 or a non-fixnum ends the walk with BadElement.
        if (!v.is_fixnum() || v.fixnum_value() < 0 || v.fixnum_value() > 255) return false;
        work.push_back(static_cast<uint8_t>(v.fixnum_value()));
        return true;
    });
    if (st != ConvStatus::Ok) return st;
    ByteArray rec = ByteArray::with_room(work.size());
    if (!rec.valid()) return ConvStatus::NoMemory;
    // Skipped for an empty list, where work.data() may be null.
    if (!work.empty()) std::memcpy(rec.bytes(), work.data(), work.size());
    rec.set_count(static_cast<int32_t>(work.size()));
    // out is written only on success; on failure it keeps what it held.
    out = std::move(rec);
    return ConvStatus::Ok;
}

ByteArray arg_byte_list(const Call& c, int pos) {
    ByteArray rec;
    switch (list_to_BYTEARRAY(c.arg(pos), rec)) {
    case ConvStatus::Ok:
        return rec;
    case ConvStatus::NoMemory:
        raise_heap_overflow();
    case ConvStatus::Improper:
        raise_conversion_error(c, pos, "Unknown error");
    case ConvStatus::BadElement:
        // BadElement leaves the switch and reaches the unsigned-int8 error below.
        break;
    }
    raise_conversion_error(c, pos, "unsigned-int8");
}

Value BYTEARRAY_to_list(const ByteArray& rec) {
    if (!rec.valid()) return Nil;
    Value result = Nil;
    // Builds backwards so each cons prepends: bytes {5, 7} give 7 consed onto the empty list, then
    // 5, making (5 7).
    for (int32_t i = rec.count(); i > 0; --i)
        result = cons(Value::fixnum(rec.bytes()[i - 1]), result);
    return result;
}

bool string_to_8bit(Value s, ChargedString& out) {
    out.clear();
    for (size_t i = 0; i < string_length(s); ++i) {
        char32_t ch = string_chars(s)[i];
        if (ch == 0 || ch > 255) return false;
        out.push_back(static_cast<char>(ch));
    }
    return true;
}

Value STRINGS_to_list(char* const* strings) {
    ListBuilder out;
    for (size_t i = 0; strings[i] != nullptr; ++i)
        out.push(make_string(std::string_view(strings[i])));
    return out.result();
}

ConvStatus list_to_STRINGS(Value lst, char**& out) {
    out = nullptr;
    ChargedVector<ChargedString> texts;
    ConvStatus st = walk_list(lst, [&](Value v) {
        ChargedString text;
        if (!is_string(v) || !string_to_8bit(v, text)) return false;
        texts.push_back(std::move(text));
        return true;
    });
    if (st != ConvStatus::Ok) return st;
    // calloc zeroes every slot, so the array stays ended by a null pointer while it fills, and
    // free_strings stops at the first copy not yet made.
    char** array = static_cast<char**>(std::calloc(texts.size() + 1, sizeof(char*)));
    if (!array) return ConvStatus::NoMemory;
    for (size_t i = 0; i < texts.size(); ++i) {
        array[i] = static_cast<char*>(std::malloc(texts[i].size() + 1));
        if (!array[i]) {
            free_strings(array);
            return ConvStatus::NoMemory;
        }
        // size()+1 also copies the terminating zero from c_str().
        std::memcpy(array[i], texts[i].c_str(), texts[i].size() + 1);
    }
    out = array;
    return ConvStatus::Ok;
}

void free_strings(char** strings) {
    if (!strings) return;
    for (size_t i = 0; strings[i] != nullptr; ++i)
        std::free(strings[i]);
    std::free(strings);
}

} // namespace rf
