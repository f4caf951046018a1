/*
 * Builds lists from spans and measures their length.
 */
#include "support/list.h"

namespace rf {

Value list(std::initializer_list<Value> items) {
    return list_from(std::span<const Value>(items.begin(), items.size()));
}

Value list_from(std::span<const Value> items) {
    Value l = Nil;
    // Consing from the last item backwards keeps the items in their order.
    for (size_t i = items.size(); i-- > 0;)
        l = cons(items[i], l);
    return l;
}

long list_length(Value l) {
    long n = 0;
    // slow advances one cell for every two cells of l. On a cycle, l eventually lands on slow and
    // -1 is returned instead of looping forever.
    Value slow = l;
    while (is_pair(l)) {
        l = cdr(l);
        ++n;
        if (!is_pair(l)) break;
        l = cdr(l);
        ++n;
        slow = cdr(slow);
        if (l == slow) return -1;
    }
    return l.is_nil() ? n : -1;
}

void ListBuilder::push(Value v) {
    Value cell = cons(v, Nil);
    if (head_.is_nil()) {
        head_ = cell;
    } else {
        set_cdr(tail_, cell);
    }
    tail_ = cell;
}

} // namespace rf
