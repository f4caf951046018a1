#include "core/heap.h"

#include "core/failures.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rf {

namespace heap_detail {
constinit Cursor cursor{nullptr, nullptr, 0};
} // namespace heap_detail

namespace {

using heap_detail::cursor;

constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr size_t kDefaultLimit = sizeof(void*) == 4 ? (size_t{768} << 20) : (size_t{4} << 30);
// Kept back below the ceiling until the heap overflows, so that reporting the overflow and
// the closing prompt after it still find room.
constexpr size_t kReserveBytes = size_t{256} << 10;

struct Heap {
    std::vector<char*> chunks;
    char* end = nullptr; // end of the current chunk; its next free byte is `cursor.next`
    size_t limit = kDefaultLimit;
    size_t ceiling = kDefaultLimit - kReserveBytes; // the limit less the reserve while held
    char* spare; // memory for the reserve, should the system refuse more

    Heap() : spare(static_cast<char*>(std::calloc(1, kReserveBytes))) {}
};

Heap& heap() {
    static Heap& h = *new Heap; // never destroyed: its chunks stay reachable until exit
    return h;
}

// Recomputes where the inline path must stop: the chunk's end or the ceiling.
void sync_fast_end(const Heap& h) {
    size_t in_chunk = static_cast<size_t>(h.end - cursor.next);
    size_t below_ceiling = cursor.used < h.ceiling ? h.ceiling - cursor.used : 0;
    cursor.fast_end = cursor.next + (in_chunk < below_ceiling ? in_chunk : below_ceiling);
}

void hold_reserve(Heap& h) {
    h.ceiling = h.limit > kReserveBytes ? h.limit - kReserveBytes : 0;
    if (h.spare == nullptr) h.spare = static_cast<char*>(std::calloc(1, kReserveBytes));
    sync_fast_end(h);
}

// The heap is used up: the reserve becomes available (its memory the current chunk) and
// the overflow is raised.
[[noreturn]] void overflow(Heap& h) {
    h.ceiling = h.limit;
    if (h.spare != nullptr) {
        h.chunks.push_back(h.spare);
        cursor.next = h.spare;
        h.end = h.spare + kReserveBytes;
        h.spare = nullptr;
    }
    sync_fast_end(h);
    raise_heap_overflow();
}

char* new_chunk(Heap& h, size_t bytes) {
    char* c = static_cast<char*>(std::calloc(1, bytes));
    if (c == nullptr) overflow(h);
    h.chunks.push_back(c);
    return c;
}

char* take(Heap& h, size_t bytes) {
    if (bytes > heap_detail::kSmallBytes) return new_chunk(h, bytes); // large ones get their own
    if (static_cast<size_t>(h.end - cursor.next) < bytes) {
        cursor.next = new_chunk(h, kChunkBytes);
        h.end = cursor.next + kChunkBytes;
    }
    char* p = cursor.next;
    cursor.next += bytes;
    return p;
}

} // namespace

static_assert(heap_detail::kSmallBytes == kChunkBytes / 4);

// `bytes` is already rounded to 8 by the inline path.
void* heap_detail::alloc_slow(size_t bytes) {
    Heap& h = heap();
    if (cursor.used > h.ceiling || bytes > h.ceiling - cursor.used) overflow(h);
    char* p = take(h, bytes);
    cursor.used += bytes;
    sync_fast_end(h);
    return p;
}

size_t heap_used() {
    return cursor.used;
}
size_t heap_room() {
    const Heap& h = heap();
    return cursor.used < h.ceiling ? h.ceiling - cursor.used : 0;
}
size_t heap_limit() {
    return heap().limit;
}
void set_heap_limit(size_t bytes) {
    Heap& h = heap();
    h.limit = bytes;
    hold_reserve(h);
}

} // namespace rf
