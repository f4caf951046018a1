#include "core/heap.h"

#include "core/charged.h"
#include "core/failures.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rf {

namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr size_t kDefaultLimit = sizeof(void*) == 4 ? (size_t{768} << 20) : (size_t{4} << 30);
// Kept back below the ceiling until the heap overflows, so that reporting the overflow and
// the closing prompt after it still find room.
constexpr size_t kReserveBytes = size_t{256} << 10;

} // namespace

namespace heap_detail {
constinit Cursor cursor{nullptr, nullptr, nullptr, 0, kDefaultLimit - kReserveBytes};
} // namespace heap_detail

namespace {

using heap_detail::cursor;
using heap_detail::sync_fast_end;

struct Heap {
    std::vector<char*> chunks;
    size_t limit = kDefaultLimit;
    char* spare; // memory for the reserve, should the system refuse more

    Heap() : spare(static_cast<char*>(std::calloc(1, kReserveBytes))) {}
};

Heap& heap() {
    static Heap& h = *new Heap; // never destroyed: its chunks stay reachable until exit
    return h;
}

void hold_reserve(Heap& h) {
    cursor.ceiling = h.limit > kReserveBytes ? h.limit - kReserveBytes : 0;
    if (h.spare == nullptr) h.spare = static_cast<char*>(std::calloc(1, kReserveBytes));
    sync_fast_end();
}

// The heap is used up: the reserve becomes available (its memory the current chunk) and
// the overflow is raised.
[[noreturn]] void overflow(Heap& h) {
    cursor.ceiling = h.limit;
    if (h.spare != nullptr) {
        h.chunks.push_back(h.spare);
        cursor.next = h.spare;
        cursor.chunk_end = h.spare + kReserveBytes;
        h.spare = nullptr;
    }
    sync_fast_end();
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
    if (static_cast<size_t>(cursor.chunk_end - cursor.next) < bytes) {
        cursor.next = new_chunk(h, kChunkBytes);
        cursor.chunk_end = cursor.next + kChunkBytes;
    }
    char* p = cursor.next;
    cursor.next += bytes;
    return p;
}

// What a block of working memory costs the process: its bytes with the system allocator's
// header, rounded to its granule.
size_t charged_cost(size_t bytes) {
    return bytes > SIZE_MAX - 32 ? SIZE_MAX : (bytes + 16 + 15) & ~size_t{15};
}

} // namespace

static_assert(heap_detail::kSmallBytes == kChunkBytes / 4);

// `bytes` is already rounded to 8 by the inline path.
void* heap_detail::alloc_slow(size_t bytes) {
    Heap& h = heap();
    if (heap_detail::passes_ceiling(bytes)) overflow(h);
    char* p = take(h, bytes);
    cursor.used += bytes;
    sync_fast_end();
    return p;
}

void heap_detail::charge_overflow() {
    overflow(heap());
}

void* heap_detail::charged_alloc(size_t bytes) {
    size_t cost = charged_cost(bytes);
    heap_charge(cost);
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) {
        heap_release(cost);
        overflow(heap());
    }
    return p;
}

void heap_detail::charged_free(void* p, size_t bytes) noexcept {
    std::free(p);
    heap_release(charged_cost(bytes));
}

size_t heap_used() {
    return cursor.used;
}
size_t heap_room() {
    return heap_detail::room_below_ceiling();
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
