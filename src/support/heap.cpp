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

struct Heap {
    std::vector<char*> chunks;
    char* next = nullptr;
    char* end = nullptr;
    size_t used = 0;
    size_t limit = kDefaultLimit;
};

Heap& heap() {
    static Heap& h = *new Heap; // never destroyed: its chunks stay reachable until exit
    return h;
}

char* new_chunk(Heap& h, size_t bytes) {
    char* c = static_cast<char*>(std::calloc(1, bytes));
    if (c == nullptr) raise_heap_overflow();
    h.chunks.push_back(c);
    return c;
}

} // namespace

void* heap_alloc(size_t bytes) {
    Heap& h = heap();
    bytes = (bytes + 7) & ~size_t{7};
    if (bytes > h.limit - h.used) raise_heap_overflow();
    h.used += bytes;
    if (bytes > kChunkBytes / 4) return new_chunk(h, bytes); // large objects get their own
    if (static_cast<size_t>(h.end - h.next) < bytes) {
        h.next = new_chunk(h, kChunkBytes);
        h.end = h.next + kChunkBytes;
    }
    char* p = h.next;
    h.next += bytes;
    return p;
}

size_t heap_used() {
    return heap().used;
}
size_t heap_room() {
    const Heap& h = heap();
    return h.used < h.limit ? h.limit - h.used : 0;
}
size_t heap_limit() {
    return heap().limit;
}
void set_heap_limit(size_t bytes) {
    heap().limit = bytes;
}

} // namespace rf
