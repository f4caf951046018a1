// Keyword arguments (`tag:`, `expect:`, `endia:` ...) after a procedure's positional ones.
#pragma once

#include "core/call.h"

#include <initializer_list>
#include <string_view>

namespace rf {

struct KeywordSlot {
    std::string_view name; // without the colon: "tag"
    Value* out;            // holds the default on entry, the given value on return
};

// Reads the arguments from position `first` (counted from 1) on as keyword/value pairs into the
// slots, pair by pair in order; the first faulty pair decides the failure. A keyword without its
// value (the last argument) raises the wrong-number-of-arguments failure, a value where a keyword
// is expected the keyword-expected failure, and a keyword that no slot names the unknown-keyword
// failure. A repeated keyword: the first occurrence wins.
void parse_keyword_args(const Call& c, int first, std::initializer_list<KeywordSlot> slots);

} // namespace rf
