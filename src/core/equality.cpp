/*
 * Implements eqv? and equal? over tagged values. is_eqv accepts identical words and compares
 * numbers stored as objects by content; any other kind of object is eqv only to itself. is_equal
 * walks pairs, vectors, structures and boxes with a pending stack in charged memory instead of
 * recursion, and compares strings and homogeneous vectors by their bytes.
 */
#include "core/equality.h"

#include "core/charged.h"
#include "core/numbers.h"
#include "core/objects.h"

#include <cstring>
#include <utility>
#include <vector>

namespace rf {

bool is_eqv(Value a, Value b) {
    if (a == b) return true;
    if (!a.is_object() || !b.is_object()) return false;
    Kind k = kind_of(a);
    if (k != kind_of(b)) return false;
    switch (k) {
    case Kind::Flonum: {
        // Comparing bits makes 0.0 and -0.0 differ, and lets a NaN match a NaN with the same bits.
        double x = flonum_value(a), y = flonum_value(b);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Kind::Bignum:
        // The sub field, the count of 32-bit words and the words after the header must all match.
        return a.obj()->sub == b.obj()->sub && a.obj()->length == b.obj()->length &&
               std::memcmp(a.obj() + 1, b.obj() + 1, a.obj()->length * sizeof(uint32_t)) == 0;
    case Kind::Ratnum:
    case Kind::Cpxnum:
        // A ratio or complex number keeps its two parts in words 0 and 1, so 1/2 made twice is
        // eqv.
        return is_eqv(a.obj()->word(0), b.obj()->word(0)) &&
               is_eqv(a.obj()->word(1), b.obj()->word(1));
    case Kind::String:
    case Kind::Symbol:
    case Kind::Keyword:
    case Kind::Pair:
    case Kind::Vector:
    case Kind::HVector:
    case Kind::Structure:
    case Kind::Label:
    case Kind::Closure:
    case Kind::Box:
    case Kind::Promise:
    case Kind::Values:
    case Kind::GlobalVar:
    case Kind::Continuation:
    case Kind::Frame:
    case Kind::WeakTable:
    case Kind::Extension6:
    case Kind::Extension7:
        break; // the same object or none: the identity test above decided
    }
    return false;
}

namespace {

// Objects whose words are compared element by element.
bool has_element_words(Kind k) {
    return k == Kind::Pair || k == Kind::Vector || k == Kind::Structure || k == Kind::Box;
}

bool same_leaf_contents(Value a, Value b) {
    Kind k = kind_of(a);
    if (k == Kind::String)
        return string_length(a) == string_length(b) &&
               std::memcmp(string_chars(a), string_chars(b), string_length(a) * sizeof(char32_t)) ==
                   0;
    // The element type and the length must match; 4 elements of a 2-byte type compare 8 bytes.
    if (k == Kind::HVector) {
        if (hvector_type(a) != hvector_type(b) || a.obj()->length != b.obj()->length) return false;
        size_t bytes = a.obj()->length * htype_width(hvector_type(a));
        return std::memcmp(hvector_bytes(a), hvector_bytes(b), bytes) == 0;
    }
    return is_eqv(a, b);
}

} // namespace

bool is_equal(Value a, Value b) {
    // Pending pairs of values to compare. The first word of a compound (a pair's car) is
    // followed at once and the others wait here, so a long list keeps this stack small.
    ChargedVector<std::pair<Value, Value>> pending;
    for (;;) {
        if (a != b) {
            if (!a.is_object() || !b.is_object()) return false;
            Kind k = kind_of(a);
            if (k != kind_of(b)) return false;
            if (has_element_words(k)) {
                // Lengths must match first, so a vector is not equal to a longer one that it
                // begins. An empty compound goes straight on to the pending pairs.
                uint32_t n = a.obj()->length;
                if (n != b.obj()->length) return false;
                if (n > 0) {
                    // For a 3-element vector, words 2 and then 1 are pushed, so word 1 is popped
                    // and compared before word 2. The unsigned counter stops above 0.
                    for (uint32_t i = n - 1; i > 0; --i)
                        pending.emplace_back(a.obj()->word(i), b.obj()->word(i));
                    Value na = a.obj()->word(0), nb = b.obj()->word(0);
                    a = na;
                    b = nb;
                    continue;
                }
            } else if (!same_leaf_contents(a, b)) {
                return false;
            }
        }
        if (pending.empty()) return true;
        std::tie(a, b) = pending.back();
        pending.pop_back();
    }
}

} // namespace rf
