/*
 * Builds lists from values, counts proper lists, and appends at a list's tail through ListBuilder,
 * which keeps its first and last pairs.
 */
#include "core/list.h"

namespace rf {

Value list(std::initializer_list<Value> items) {
    return list_from(std::span<const Value>(items.begin(), items.size()));
}

Value list_from(std::span<const Value> items) {
    Value l = Nil;
    // Consing from the last item back leaves the items in their given order.
    for (size_t i = items.size(); i-- > 0;)
        l = cons(items[i], l);
    return l;
}

long list_length(Value l) {
    long n = 0;
    CycleCheck cycle(l);
    while (is_pair(l)) {
        l = cdr(l);
        ++n;
        if (cycle.came_round(l)) return -1;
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

Value ListBuilder::result_with_tail(Value tail) {
    // With nothing pushed, tail_ is still Nil, so `tail` is returned as it is.
    if (head_.is_nil()) return tail;
    set_cdr(tail_, tail);
    return head_;
}

} // namespace rf
