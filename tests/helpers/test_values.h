// Helpers every test program shares: building values and lists in one call, reading lists
// of small integers back, and catching what a call raises.
#pragma once

#include "core/objects.h"
#include "fixtures/package_builder.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rf::test {

using pb::fix;
using pb::kw;
using pb::sym;
Value str(std::string_view s);
// The text of a string as UTF-8; a test failure and "" for anything else.
std::string string_text(Value s);
Value chr(char32_t c);

// A list of integers, of any size.
Value ints(std::initializer_list<long long> xs);
// A list of small integers (bytes, frames, keys).
Value bytes(std::initializer_list<int> b);
Value bytes(const std::vector<int>& b);
Value bytes(const std::vector<uint8_t>& b);
// The elements of a proper list of small integers; anything else is a test failure.
std::vector<int> ints(Value list);
// An exact integer of any size.
Value int_value(long long v);
// The elements of a list, in order.
std::vector<Value> elements(Value l);
// A list of strings made from the texts.
Value string_list(const std::vector<std::string>& items);
// The strings of a proper list, as 8-bit texts; anything else is a test failure.
std::vector<std::string> latin1_texts(Value lst);

// The message of an error object; a test failure and "" for anything else.
std::string error_message(Value err);
// The parameter list of an error object; false for anything else.
Value error_params(Value err);

// Binds values to global names for a while and puts the previous bindings back at the end
// (also when the test leaves by a failure or a raise).
class GlobalsOverride {
  public:
    GlobalsOverride() = default;
    GlobalsOverride(std::string_view name, Value value) { bind(name, value); }
    ~GlobalsOverride() { restore(); }
    GlobalsOverride(const GlobalsOverride&) = delete;
    GlobalsOverride& operator=(const GlobalsOverride&) = delete;
    void bind(std::string_view name, Value value);
    void restore();

  private:
    std::vector<std::pair<std::string, Value>> saved_;
};

// A heap ceiling `room` bytes above what the heap holds now, for the scope of a test.
class HeapCeiling {
  public:
    explicit HeapCeiling(size_t room);
    ~HeapCeiling();
    HeapCeiling(const HeapCeiling&) = delete;
    HeapCeiling& operator=(const HeapCeiling&) = delete;

  private:
    size_t saved_;
};

// Calls the procedure bound to the global `name`.
Value call(std::string_view name, std::initializer_list<Value> args);

// What `body` writes to standard output.
std::string capture_stdout(const std::function<void()>& body);

// What `body` raises, or false when it finishes.
Value raised_by(const std::function<void()>& body);
// What calling the global `name` raises; false (and a test failure) when it returns.
Value raised_by(std::string_view name, std::vector<Value> args);

} // namespace rf::test
