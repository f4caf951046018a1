/*
 * Reads failure records: field 0 is the operator, named by its symbol or the procedure's name, or
 * "?" when it has none; field 1 holds the argument list, shown as compact text; type errors carry
 * the argument position in field 2 and the type id in field 3.
 */
#include "helpers/failure_checks.h"

#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "helpers/value_texts.h"

#include <gtest/gtest.h>

namespace rf::test {

std::string failing_operator(Value rec) {
    Value op = failure_field(rec, 0);
    if (is_symbol(op)) return string_utf8(symbol_name(op));
    Value name = procedure_name(op);
    return is_symbol(name) ? string_utf8(symbol_name(name)) : "?";
}

void expect_type_error(Value raised, std::string_view op, int arg, TypeId type) {
    // A wrong failure kind stops this helper before the field checks, printing the raised value.
    ASSERT_TRUE(is_failure(raised, FailureKind::Type)) << compact_text(raised);
    EXPECT_EQ(failing_operator(raised), op);
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(arg));
    EXPECT_EQ(failure_field(raised, 3), Value::fixnum(static_cast<int>(type)));
}

std::string failure_args(Value rec) {
    return compact_text(failure_field(rec, 1));
}

} // namespace rf::test
