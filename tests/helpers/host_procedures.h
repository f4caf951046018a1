// Small procedures for package code under test (not bound to any name), and a record of
// the calls the recording ones receive.
#pragma once

#include "core/value.h"

#include <vector>

namespace rf::test {

// A handler that returns `v` for any raise.
Value returning_handler(Value v);

Value proc_add();    // (a b) -> a + b on small integers
Value proc_sub();    // (a b) -> a - b
Value proc_less();   // (a b) -> a < b
Value proc_list();   // any arguments -> a fresh list of them
Value proc_record(); // any arguments: appends the list of them to recorded(), returns the first
std::vector<Value>& recorded();

// A procedure that records its arguments (as a list, in recorded()) and returns `result`.
Value recorder_returning(Value result);

} // namespace rf::test
