// Containers for the runtime's working memory, charged against the heap's ceiling.
//
// Texts being written, work stacks, tables and copies whose size a package controls live
// in these instead of the standard containers: every block they take is charged against
// the heap's room while it is held and given back when it is freed, so the heap's ceiling
// bounds the whole process and reaching it raises "Heap overflow" like any allocation.
#pragma once

#include "core/heap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rf {

namespace heap_detail {

// Allocates `bytes` of working memory charged against the heap, or raises "Heap overflow".
void* charged_alloc(size_t bytes);
// Frees a block from charged_alloc and gives its charge back.
void charged_free(void* p, size_t bytes) noexcept;

} // namespace heap_detail

// The allocator of the working containers below.
template <class T> struct Charged {
    using value_type = T;

    Charged() noexcept = default;
    template <class U> Charged(const Charged<U>&) noexcept {}

    T* allocate(size_t n) {
        return static_cast<T*>(
            heap_detail::charged_alloc(n > SIZE_MAX / sizeof(T) ? SIZE_MAX : n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { heap_detail::charged_free(p, n * sizeof(T)); }

    template <class U> bool operator==(const Charged<U>&) const noexcept { return true; }
};

template <class T> using ChargedVector = std::vector<T, Charged<T>>;
// A text of code points, and one of chars (bytes for the console or a file).
using ChargedText = std::basic_string<char32_t, std::char_traits<char32_t>, Charged<char32_t>>;
using ChargedString = std::basic_string<char, std::char_traits<char>, Charged<char>>;
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using ChargedMap = std::unordered_map<K, V, Hash, Eq, Charged<std::pair<const K, V>>>;

} // namespace rf
