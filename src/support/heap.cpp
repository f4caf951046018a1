#include "support/heap.h"

#include "support/failures.h"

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

struct Heap {
    std::vector<char*> chunks;
    char* next = nullptr;
    char* end = nullptr;
    size_t used = 0;
    size_t limit = kDefaultLimit;
    size_t ceiling = kDefaultLimit - kReserveBytes; // the limit less the reserve while held
    char* spare; // memory for the reserve, should the system refuse more

    Heap() : spare(static_cast<char*>(std::calloc(1, kReserveBytes))) {}
};

Heap& heap() {
    static Heap& h = *new Heap; // never destroyed: its chunks stay reachable until exit
    return h;
}

void hold_reserve(Heap& h) {
    h.ceiling = h.limit > kReserveBytes ? h.limit - kReserveBytes : 0;
    if (h.spare == nullptr) h.spare = static_cast<char*>(std::calloc(1, kReserveBytes));
}

// The heap is used up: the reserve becomes available (its memory the current chunk) and
// the overflow is raised.
[[noreturn]] void overflow(Heap& h) {
    h.ceiling = h.limit;
    if (h.spare != nullptr) {
        h.chunks.push_back(h.spare);
        h.next = h.spare;
        h.end = h.spare + kReserveBytes;
        h.spare = nullptr;
    }
    raise_heap_overflow();
}

char* new_chunk(Heap& h, size_t bytes) {
    char* c = static_cast<char*>(std::calloc(1, bytes));
    if (c == nullptr) overflow(h);
    h.chunks.push_back(c);
    return c;
}

char* take(Heap& h, size_t bytes) {
    if (bytes > kChunkBytes / 4) return new_chunk(h, bytes); // large objects get their own
    if (static_cast<size_t>(h.end - h.next) < bytes) {
        h.next = new_chunk(h, kChunkBytes);
        h.end = h.next + kChunkBytes;
    }
    char* p = h.next;
    h.next += bytes;
    return p;
}

} // namespace

void* heap_alloc(size_t bytes) {
    Heap& h = heap();
    bytes = (bytes + 7) & ~size_t{7};
    if (h.used > h.ceiling || bytes > h.ceiling - h.used) overflow(h);
    char* p = take(h, bytes);
    h.used += bytes;
    return p;
}

size_t heap_used() {
    return heap().used;
}
size_t heap_room() {
    const Heap& h = heap();
    return h.used < h.ceiling ? h.ceiling - h.used : 0;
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
