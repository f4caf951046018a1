/*
 * Reads keyword/value pairs after the positional arguments into the given slots, raising the
 * call's failure for the first faulty pair.
 */
#include "core/keywords.h"

#include "core/failures.h"
#include "core/symbols.h"

#include <vector>

namespace rf {

void parse_keyword_args(const Call& c, int first, std::initializer_list<KeywordSlot> slots) {
    // `first` may be one past the last argument when no pairs are given; anything larger means
    // positional arguments are missing.
    if (first > c.arg_count() + 1) raise_wrong_number_of_arguments(c);
    std::vector<bool> seen(slots.size(), false);
    // Pairs are checked in argument order, so the first faulty pair decides the failure.
    for (int pos = first; pos <= c.arg_count(); pos += 2) {
        // A keyword in the last position has no value after it.
        if (pos == c.arg_count()) raise_wrong_number_of_arguments(c);
        Value key = c.arg(pos);
        if (!is_keyword(key)) raise_keyword_expected(c);
        bool known = false;
        size_t j = 0;
        for (const KeywordSlot& slot : slots) {
            if (key == intern_keyword(slot.name)) {
                known = true;
                // `seen` keeps a repeated keyword's first value.
                if (!seen[j]) *slot.out = c.arg(pos + 1);
                seen[j] = true;
            }
            ++j;
        }
        if (!known) raise_unknown_keyword(c);
    }
}

} // namespace rf
