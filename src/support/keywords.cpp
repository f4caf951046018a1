/*
 * Reads keyword/value pairs from argument position `first` onward, storing each value through the
 * out pointer of the slot whose keyword matches.
 */
#include "support/keywords.h"

#include "support/failures.h"
#include "support/symbols.h"

#include <vector>

namespace rf {

void parse_keyword_args(const Call& c, size_t first, std::initializer_list<KeywordSlot> slots) {
    if (first > c.size()) raise_wrong_number_of_arguments(c);
    std::vector<bool> seen(slots.size(), false);
    // Pairs are checked in argument order, so the first faulty pair decides the failure.
    for (size_t i = first; i < c.size(); i += 2) {
        // A keyword without a value is reported as a wrong number of arguments.
        if (i + 1 == c.size()) raise_wrong_number_of_arguments(c);
        Value key = c[i];
        if (!is_keyword(key)) raise_keyword_expected(c);
        bool known = false;
        size_t j = 0;
        for (const KeywordSlot& slot : slots) {
            if (key == intern_keyword(slot.name)) {
                known = true;
                // A repeated keyword keeps its first value; later copies are still checked but
                // ignored.
                if (!seen[j]) *slot.out = c[i + 1];
                seen[j] = true;
            }
            ++j;
        }
        if (!known) raise_unknown_keyword(c);
    }
}

} // namespace rf
