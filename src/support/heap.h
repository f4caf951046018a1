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

// Returns zeroed, 8-byte aligned memory of `bytes` bytes, or raises "Heap overflow".
void* heap_alloc(size_t bytes);

// The number of bytes handed out so far, and the ceiling.
size_t heap_used();
// The bytes that can still be handed out before the heap overflows.
size_t heap_room();
size_t heap_limit();
// Sets the ceiling and holds the reserve below it again.
void set_heap_limit(size_t bytes);

} // namespace rf
