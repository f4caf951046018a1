// Building and walking lists.
#pragma once

#include "core/objects.h"

#include <initializer_list>
#include <span>

namespace rf {

Value list(std::initializer_list<Value> items);
Value list_from(std::span<const Value> items);
// The number of elements of a proper list; -1 for an improper or circular list.
long list_length(Value l);

// Follows a walk down a list one pair at a time and tells when the walk has come round a
// cycle; by then every pair of the list has been visited. A second position moves at half
// the walk's speed: on a cycle the walk meets it, on a proper list never.
class CycleCheck {
  public:
    explicit CycleCheck(Value head) : slow_(head) {}
    // Call after each step with the new position.
    bool came_round(Value next) {
        if (odd_) slow_ = cdr(slow_);
        odd_ = !odd_;
        return next == slow_;
    }

  private:
    Value slow_;
    bool odd_ = false;
};

// Appends at the tail in constant time per element.
class ListBuilder {
  public:
    void push(Value v);
    Value result() const { return head_; }
    // The list built so far ending in `tail` instead of the empty list (`tail` itself when
    // nothing was pushed). The builder's list is changed in place.
    Value result_with_tail(Value tail);
    bool empty() const { return head_.is_nil(); }

  private:
    Value head_ = Nil;
    Value tail_ = Nil;
};

} // namespace rf
