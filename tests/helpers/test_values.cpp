/*
 * Builds test values and lists in one call and reads lists back. Shape problems are reported as
 * non-fatal gtest failures, and a usable result is still returned. GlobalsOverride and HeapCeiling
 * are scoped guards whose destructors put back the global bindings and the heap limit. The call
 * and raised_by helpers go through call_global by name, and raised_by uses catch_raised to learn
 * whether the body returned.
 */
#include "helpers/test_values.h"
#include "core/call.h"
#include "core/failures.h"
#include "core/heap.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/symbols.h"

#include <gtest/gtest.h>

#include <span>

namespace rf::test {

Value str(std::string_view s) {
    return make_string(s);
}

Value chr(char32_t c) {
    return Value::character(c);
}

Value ints(std::initializer_list<long long> xs) {
    ListBuilder b;
    for (long long x : xs)
        b.push(make_integer(x));
    return b.result();
}

Value bytes(std::initializer_list<int> b) {
    return bytes(std::vector<int>(b));
}

Value bytes(const std::vector<int>& b) {
    ListBuilder out;
    for (int v : b)
        out.push(Value::fixnum(v));
    return out.result();
}

Value bytes(const std::vector<uint8_t>& b) {
    ListBuilder out;
    for (uint8_t v : b)
        out.push(Value::fixnum(v));
    return out.result();
}

std::vector<int> ints(Value list) {
    std::vector<int> out;
    for (; is_pair(list); list = cdr(list)) {
        Value x = car(list);
        EXPECT_TRUE(x.is_fixnum());
        // A non-fixnum still takes a slot, filled with -1000000, so later elements keep their
        // positions while the EXPECT reports the failure.
        out.push_back(x.is_fixnum() ? static_cast<int>(x.fixnum_value()) : -1000000);
    }
    // The loop stops at the first non-pair, so anything but the empty list here is a dotted or
    // non-list tail.
    EXPECT_TRUE(list.is_nil()) << "not a proper list";
    return out;
}

Value int_value(long long v) {
    return make_integer(v);
}

std::vector<Value> elements(Value l) {
    std::vector<Value> out;
    for (; is_pair(l); l = cdr(l))
        out.push_back(car(l));
    return out;
}

Value string_list(const std::vector<std::string>& items) {
    ListBuilder b;
    for (const std::string& s : items)
        b.push(make_string(std::string_view(s)));
    return b.result();
}

std::vector<std::string> latin1_texts(Value lst) {
    std::vector<std::string> out;
    for (; is_pair(lst); lst = cdr(lst)) {
        EXPECT_TRUE(is_string(car(lst)));
        if (is_string(car(lst))) out.push_back(string_latin1(car(lst)));
    }
    EXPECT_TRUE(lst.is_nil()) << "not a proper list";
    return out;
}

std::string error_message(Value err) {
    bool has_text = is_error_object(err) && is_string(failure_field(err, 0));
    EXPECT_TRUE(has_text) << "not an error object with a message";
    return has_text ? string_utf8(failure_field(err, 0)) : std::string();
}

Value error_params(Value err) {
    return is_error_object(err) ? failure_field(err, 1) : False;
}

void GlobalsOverride::bind(std::string_view name, Value value) {
    // The old binding is saved before the new one is made, and each bind saves again, so binding
    // one name twice keeps both earlier values.
    saved_.emplace_back(std::string(name), global_value(name));
    define_global(name, value);
}

void GlobalsOverride::restore() {
    // Restoring in reverse puts the earliest saved value back last, so after binding x twice, x
    // ends with the value it had before the first bind.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        define_global(it->first, it->second);
    // Clearing makes the destructor's restore do nothing after an explicit restore.
    saved_.clear();
}

HeapCeiling::HeapCeiling(size_t room) : saved_(heap_limit()) {
    // The ceiling is relative to current use: with 10 MB used and room of 1 MB, the limit becomes
    // 11 MB.
    set_heap_limit(heap_used() + room);
}

HeapCeiling::~HeapCeiling() {
    set_heap_limit(saved_);
}

std::string string_text(Value s) {
    EXPECT_TRUE(is_string(s));
    return is_string(s) ? string_utf8(s) : std::string();
}

Value call(std::string_view name, std::initializer_list<Value> args) {
    return call_global(name, args);
}

std::string capture_stdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

Value raised_by(const std::function<void()>& body) {
    Value raised = False;
    // catch_raised returns true when the body finished without raising, and then the result is
    // false, the same as nothing raised.
    if (catch_raised(body, raised)) return False;
    return raised;
}

Value raised_by(std::string_view name, std::vector<Value> args) {
    Value raised = False;
    bool returned = catch_raised([&] { call_global(name, std::span<const Value>(args)); }, raised);
    EXPECT_FALSE(returned) << name << " returned instead of raising";
    return returned ? False : raised;
}

} // namespace rf::test
