// The failures the system raises: the error object and the exception records.
//
// Every failure is a structure whose type descriptor names its kind; the written form
// module renders each kind's display text. Raising helpers take the failing call so the
// display can show it.
#pragma once

#include "core/objects.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace rf {

// The failing call (core/call.h), only referred to here: the heap and the objects raise
// failures without depending on the calling convention.
struct Call;

// Expected-type ids of type errors, in the order of their display-name table.
enum class TypeId : int {
#define X(id, name) id,
#include "core/type_names.inc"
#undef X
    Count
};
const char* type_id_name(TypeId t);

enum class FailureKind : int {
    Error,                  // message, parameters
    Type,                   // procedure, arguments, arg-num, type-id
    Range,                  // procedure, arguments, arg-num
    ImproperLength,         // procedure, arguments, arg-num
    DivideByZero,           // procedure, arguments
    NoSuchFile,             // procedure, arguments
    Os,                     // procedure, arguments, message, code
    Conversion,             // procedure, arguments, arg-num, native type name, direction
    WrongNumberOfArguments, // procedure, arguments
    KeywordExpected,        // procedure, arguments
    UnknownKeyword,         // procedure, arguments
    ArgumentsLimit,         // procedure, arguments
    NonprocedureOperator,   // operator, arguments, code, rte
    UnboundGlobal,          // code, rte, variable
    HeapOverflow,           // (none)
    StackOverflow,          // (none)
    Count
};

// Direction of a native conversion failure (the `direction` field, a fixnum).
enum class ConversionDirection : int { ToNative = 0, FromNative = 1 };
// arg-num of a conversion failure: 0 when unknown, -1 for the result.
constexpr int kConversionResult = -1;

// The type descriptor of a failure kind, and its record type name ("type-exception" ...).
Value failure_type(FailureKind k);
const char* failure_type_name(FailureKind k);
// The failure kind of a raised value, or FailureKind::Count when it is none of them.
FailureKind failure_kind_of(Value v);
bool is_failure(Value v, FailureKind k);
// The positions of the failure records' fields (0-based, after the type word), as the
// kinds above list them.
// An error object.
constexpr size_t kErrorMessage = 0;
constexpr size_t kErrorParameters = 1;
// The failures of a call (from Type to ArgumentsLimit) start with the call.
constexpr size_t kFailedProcedure = 0;
constexpr size_t kFailedArguments = 1;
constexpr size_t kFailedArgNum = 2;         // Type, Range, ImproperLength, Conversion
constexpr size_t kTypeExpected = 3;         // Type: the expected type id
constexpr size_t kOsMessage = 2;            // Os
constexpr size_t kOsCode = 3;               // Os
constexpr size_t kConversionNativeType = 3; // Conversion
constexpr size_t kConversionDirection = 4;  // Conversion
// A nonprocedure-operator exception.
constexpr size_t kOperatorOperator = 0;
constexpr size_t kOperatorArguments = 1;
constexpr size_t kOperatorCode = 2;
constexpr size_t kOperatorRte = 3;
// An unbound-global exception.
constexpr size_t kUnboundCode = 0;
constexpr size_t kUnboundRte = 1;
constexpr size_t kUnboundVariable = 2;

// Field i (0-based, after the type word) of a failure record.
inline Value failure_field(Value rec, size_t i) {
    return structure_field(rec, i);
}

// A structure type descriptor: fields id, name, flags, super type, field names (a vector).
Value make_type_descriptor(std::string_view name, std::initializer_list<std::string_view> fields);
bool is_type_descriptor(Value v);
Value type_descriptor_name(Value type); // a symbol

// ---- records ----
Value make_failure(FailureKind k, std::initializer_list<Value> fields);
Value make_error_object(Value message, Value parameters);
Value make_wrong_number_of_arguments_exception(Value proc, Value args);
Value make_nonprocedure_operator_exception(Value op, Value args, Value code, Value rte);
Value make_unbound_global_exception(Value code, Value rte, Value variable);
Value heap_overflow_object();
Value stack_overflow_object();

// ---- raising (none returns; a handler's value is returned by the failing call's
// boundary) ----
[[noreturn]] void raise_error(Value message, Value parameters);
[[noreturn]] void raise_error(std::string_view message, std::initializer_list<Value> params = {});
[[noreturn]] void raise_type_error(const Call& c, int arg_num, TypeId expected);
[[noreturn]] void raise_range_error(const Call& c, int arg_num);
[[noreturn]] void raise_length_error(const Call& c, int arg_num);
[[noreturn]] void raise_divide_by_zero(const Call& c);
[[noreturn]] void raise_no_such_file(const Call& c);
[[noreturn]] void raise_os_error(const Call& c, long code, std::string_view message);
[[noreturn]] void raise_conversion_error(const Call& c, int arg_num, std::string_view native_type,
                                         ConversionDirection dir = ConversionDirection::ToNative);
[[noreturn]] void raise_wrong_number_of_arguments(const Call& c);
[[noreturn]] void raise_keyword_expected(const Call& c);
[[noreturn]] void raise_unknown_keyword(const Call& c);
[[noreturn]] void raise_heap_overflow();

// Error objects (the kind `error` makes).
inline bool is_error_object(Value v) {
    return is_failure(v, FailureKind::Error);
}

// Sets up the failure types; called once at start before anything is raised.
void init_failures();

} // namespace rf
