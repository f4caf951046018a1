// Helpers for testing procedures bound by name: calling them, catching what they raise,
// and a compact text of lists, strings, characters and numbers for comparisons.
#pragma once

#include "helpers/test_values.h"
#include "support/call.h"
#include "support/failures.h"
#include "support/list.h"
#include "support/numbers.h"
#include "support/procedure.h"
#include "support/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rf::test {

// An exact integer of any size.
inline Value int_value(long long v) {
    return make_integer(v);
}

// A compact text: (1 "ab" #\c (x)), #t, #f, #!eof, #!void, 3.5, sym, #<proc>, #<failure>.
inline std::string compact_text(Value v) {
    if (v.is_fixnum() || is_bignum(v) || is_flonum(v)) return number_to_string(v);
    if (v.is_char()) return std::string("#\\") + static_cast<char>(v.char_value());
    if (is_string(v)) {
        std::string out(1, '"');
        out += string_utf8(v);
        out += '"';
        return out;
    }
    if (is_symbol(v)) return string_utf8(symbol_name(v));
    if (v == True) return "#t";
    if (v == False) return "#f";
    if (v == Eof) return "#!eof";
    if (v == Void) return "#!void";
    if (v.is_nil()) return "()";
    if (is_pair(v)) {
        std::string out = "(";
        for (;;) {
            out += compact_text(car(v));
            v = cdr(v);
            if (v.is_nil()) break;
            if (!is_pair(v)) {
                out += " . " + compact_text(v);
                break;
            }
            out += " ";
        }
        return out + ")";
    }
    if (is_procedure(v)) return "#<proc>";
    return "#<other>";
}

// The name of the procedure a failure record shows as failing (its operator).
inline std::string failing_operator(Value rec) {
    Value op = failure_field(rec, 0);
    if (is_symbol(op)) return string_utf8(symbol_name(op));
    Value name = procedure_name(op);
    return is_symbol(name) ? string_utf8(symbol_name(name)) : "?";
}

// Checks a type error: its operator, the failing argument's position and expected type.
inline void expect_type_error(Value raised, std::string_view op, int arg, TypeId type) {
    ASSERT_TRUE(is_failure(raised, FailureKind::Type)) << compact_text(raised);
    EXPECT_EQ(failing_operator(raised), op);
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(arg));
    EXPECT_EQ(failure_field(raised, 3), Value::fixnum(static_cast<int>(type)));
}

// The arguments recorded in a failure, as text.
inline std::string failure_args(Value rec) {
    return compact_text(failure_field(rec, 1));
}

} // namespace rf::test
