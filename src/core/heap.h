// The run's heap: one allocator for every object.
//
// A run is one short linear pass, so objects are not reclaimed while it runs; the
// process exit releases them. The heap keeps a ceiling and raises the heap-overflow
// failure when an allocation would pass it, instead of letting the process die. A small
// reserve below the ceiling is kept back until the first overflow, so that the report of
// that overflow and the closing prompt after it can still allocate.
#pragma once

#include <cstddef>

namespace rf {

namespace heap_detail {

// The part of the heap the inline paths need: the free space of the current chunk, the
// bytes handed out or charged, and the ceiling they may reach (the limit less the reserve
// while it is held). `fast_end` is the end of the current chunk or the ceiling, whichever
// comes first, so one comparison covers both.
struct Cursor {
    char* next;
    char* fast_end;
    char* chunk_end;
    size_t used;
    size_t ceiling;
};
extern constinit Cursor cursor;

// Largest object served from the shared chunks; larger ones get a chunk of their own.
constexpr size_t kSmallBytes = size_t{256} << 10;

// Everything but the bump in the current chunk: a new chunk, a large object, the ceiling.
void* alloc_slow(size_t bytes);
// A charge that does not fit: raises "Heap overflow".
[[noreturn]] void charge_overflow();

// The bytes left below the ceiling.
inline size_t room_below_ceiling() {
    return cursor.used < cursor.ceiling ? cursor.ceiling - cursor.used : 0;
}
// True when `bytes` more would pass the ceiling (always, once it is passed).
inline bool passes_ceiling(size_t bytes) {
    return cursor.used > cursor.ceiling || bytes > cursor.ceiling - cursor.used;
}

// Recomputes where the inline allocation path must stop: the chunk's end or the ceiling.
inline void sync_fast_end() {
    Cursor& c = cursor;
    size_t in_chunk = static_cast<size_t>(c.chunk_end - c.next);
    size_t below_ceiling = room_below_ceiling();
    c.fast_end = c.next + (in_chunk < below_ceiling ? in_chunk : below_ceiling);
}

} // namespace heap_detail

// Returns zeroed, 8-byte aligned memory of `bytes` bytes, or raises "Heap overflow".
inline void* heap_alloc(size_t bytes) {
    heap_detail::Cursor& c = heap_detail::cursor;
    bytes = (bytes + 7) & ~size_t{7};
    if (bytes <= heap_detail::kSmallBytes && bytes <= static_cast<size_t>(c.fast_end - c.next)) {
        char* p = c.next;
        c.next += bytes;
        c.used += bytes;
        return p;
    }
    return heap_detail::alloc_slow(bytes);
}

// The number of bytes handed out so far, and the ceiling.
size_t heap_used();
// The bytes that can still be handed out before the heap overflows.
size_t heap_room();
size_t heap_limit();
// Sets the ceiling and holds the reserve below it again.
void set_heap_limit(size_t bytes);

// Working memory the runtime holds outside the heap (texts being written, work stacks,
// tables, copies) counts against the same ceiling while it is held: `heap_charge` takes
// `bytes` of the heap's room or raises "Heap overflow", `heap_release` gives them back.
inline void heap_charge(size_t bytes) {
    if (heap_detail::passes_ceiling(bytes)) heap_detail::charge_overflow();
    heap_detail::cursor.used += bytes;
    heap_detail::sync_fast_end();
}
inline void heap_release(size_t bytes) noexcept {
    heap_detail::cursor.used -= bytes;
    heap_detail::sync_fast_end();
}

} // namespace rf
