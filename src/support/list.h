// Building and walking lists.
#pragma once

#include "support/objects.h"

#include <initializer_list>
#include <span>

namespace rf {

Value list(std::initializer_list<Value> items);
Value list_from(std::span<const Value> items);
// The number of elements of a proper list; -1 for an improper or circular list.
long list_length(Value l);

// Appends at the tail in constant time per element.
class ListBuilder {
  public:
    void push(Value v);
    Value result() const { return head_; }
    bool empty() const { return head_.is_nil(); }

  private:
    Value head_ = Nil;
    Value tail_ = Nil;
};

} // namespace rf
