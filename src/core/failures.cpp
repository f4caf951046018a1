/*
 * Builds the structures that failures are raised as. Each failure kind gets a type descriptor made
 * from a fixed table of type names and field names, and a failure is a structure of that type with
 * its fields in the table's order. init_failures must run before any record is made, since
 * failure_type reads the descriptors it stores. Descriptors are themselves structures of one root
 * descriptor made on first use. The raise_ helpers fill records whose first fields are the failing
 * procedure and its argument list.
 */
#include "core/failures.h"

#include "core/call.h"
#include "core/list.h"
#include "core/symbols.h"

#include <array>

namespace rf {
namespace {

// The fields of a structure type descriptor.
constexpr size_t kDescriptorId = 0;
constexpr size_t kDescriptorName = 1;
constexpr size_t kDescriptorFlags = 2;
constexpr size_t kDescriptorSuper = 3;
constexpr size_t kDescriptorFieldNames = 4;
constexpr size_t kDescriptorFieldCount = 5;

// The fields of the call that every failure of a call starts with.
constexpr size_t kCallFieldCount = kFailedArguments + 1;

struct FailureInfo {
    const char* type_name;
    // These names become the descriptor's field-name vector, in the order the record stores its
    // fields.
    std::initializer_list<std::string_view> fields;
};

const FailureInfo& failure_info(FailureKind k) {
    // Rows are looked up by the kind's number, so they must stay in FailureKind's order, with one
    // row for each kind before Count.
    static const std::array<FailureInfo, static_cast<size_t>(FailureKind::Count)> infos = {{
        {"error-exception", {"message", "parameters"}},
        {"type-exception", {"procedure", "arguments", "arg-num", "type-id"}},
        {"range-exception", {"procedure", "arguments", "arg-num"}},
        {"improper-length-list-exception", {"procedure", "arguments", "arg-num"}},
        {"divide-by-zero-exception", {"procedure", "arguments"}},
        {"no-such-file-or-directory-exception", {"procedure", "arguments"}},
        {"os-exception", {"procedure", "arguments", "message", "code"}},
        {"conversion-exception", {"procedure", "arguments", "arg-num", "type-name", "direction"}},
        {"wrong-number-of-arguments-exception", {"procedure", "arguments"}},
        {"keyword-expected-exception", {"procedure", "arguments"}},
        {"unknown-keyword-argument-exception", {"procedure", "arguments"}},
        {"number-of-arguments-limit-exception", {"procedure", "arguments"}},
        {"nonprocedure-operator-exception", {"operator", "arguments", "code", "rte"}},
        {"unbound-global-exception", {"code", "rte", "variable"}},
        {"heap-overflow-exception", {}},
        {"stack-overflow-exception", {}},
    }};
    return infos[static_cast<size_t>(k)];
}

struct FailureTypes {
    Value root = False; // the type of type descriptors
    std::array<Value, static_cast<size_t>(FailureKind::Count)> types{};
    Value heap_overflow = False;
    Value stack_overflow = False;
};

FailureTypes& failure_types() {
    static FailureTypes t;
    return t;
}

Value root_type() {
    FailureTypes& t = failure_types();
    // The root is made on the first call and kept, so is_type_descriptor always compares against
    // the same object.
    if (t.root.is_false()) {
        // The descriptor of descriptors describes itself.
        Value root = make_structure(False, kDescriptorFieldCount);
        root.obj()->word(0) = root;
        structure_field(root, kDescriptorId) = intern_symbol("##type-5");
        structure_field(root, kDescriptorName) = intern_symbol("type");
        structure_field(root, kDescriptorFlags) = Value::fixnum(8);
        structure_field(root, kDescriptorSuper) = False;
        structure_field(root, kDescriptorFieldNames) = make_vector(kDescriptorFieldCount);
        t.root = root;
    }
    return t.root;
}

Value call_record(FailureKind k, const Call& c, std::initializer_list<Value> extra) {
    // The record is sized for the call fields plus the extras: a type failure has two more fields
    // than a divide-by-zero failure. The extras follow the arguments field in the order given.
    Value rec = make_structure(failure_type(k), kCallFieldCount + extra.size());
    structure_field(rec, kFailedProcedure) = c.self;
    structure_field(rec, kFailedArguments) = c.args_list();
    size_t i = kCallFieldCount;
    for (Value v : extra)
        structure_field(rec, i++) = v;
    return rec;
}

} // namespace

const char* type_id_name(TypeId t) {
    static constexpr const char* names[] = {
#define X(id, name) name,
#include "core/type_names.inc"
#undef X
    };
    auto i = static_cast<size_t>(t);
    // A type id at or past Count gets "Unknown type".
    return i < static_cast<size_t>(TypeId::Count) ? names[i] : "Unknown type";
}

// The id and the name are the same interned symbol, the flags are 0 and there is no super type.
Value make_type_descriptor(std::string_view name, std::initializer_list<std::string_view> fields) {
    Value type = make_structure(root_type(), kDescriptorFieldCount);
    structure_field(type, kDescriptorId) = intern_symbol(name);
    structure_field(type, kDescriptorName) = intern_symbol(name);
    structure_field(type, kDescriptorFlags) = Value::fixnum(0);
    structure_field(type, kDescriptorSuper) = False;
    Value names = make_vector(fields.size());
    size_t i = 0;
    for (std::string_view f : fields)
        vector_ref(names, i++) = intern_symbol(f);
    structure_field(type, kDescriptorFieldNames) = names;
    return type;
}

bool is_type_descriptor(Value v) {
    return is_structure(v) && structure_type(v) == root_type();
}

Value type_descriptor_name(Value type) {
    return structure_field(type, kDescriptorName);
}

void init_failures() {
    FailureTypes& t = failure_types();
    // An existing first descriptor means the table is built. Returning keeps those descriptors,
    // since failure_kind_of recognizes kinds by descriptor identity.
    if (t.types[0].is_object()) return;
    for (size_t k = 0; k < t.types.size(); ++k) {
        const FailureInfo& info = failure_info(static_cast<FailureKind>(k));
        t.types[k] = make_type_descriptor(info.type_name, info.fields);
    }
    // Made once here, so raise_heap_overflow raises this record without allocating.
    t.heap_overflow = make_structure(failure_type(FailureKind::HeapOverflow), 0);
    t.stack_overflow = make_structure(failure_type(FailureKind::StackOverflow), 0);
}

Value failure_type(FailureKind k) {
    return failure_types().types[static_cast<size_t>(k)];
}

const char* failure_type_name(FailureKind k) {
    return failure_info(k).type_name;
}

// A linear search over the kinds. A non-structure, or a structure of another type, gives Count.
FailureKind failure_kind_of(Value v) {
    if (!is_structure(v)) return FailureKind::Count;
    Value type = structure_type(v);
    const auto& types = failure_types().types;
    for (size_t k = 0; k < types.size(); ++k)
        if (types[k] == type) return static_cast<FailureKind>(k);
    return FailureKind::Count;
}

bool is_failure(Value v, FailureKind k) {
    return is_structure(v) && structure_type(v) == failure_type(k);
}

Value make_failure(FailureKind k, std::initializer_list<Value> fields) {
    // The number of fields given sets the record's size; callers pass them in the order of the
    // kind's field names.
    Value rec = make_structure(failure_type(k), fields.size());
    size_t i = 0;
    for (Value v : fields)
        structure_field(rec, i++) = v;
    return rec;
}

Value make_error_object(Value message, Value parameters) {
    return make_failure(FailureKind::Error, {message, parameters});
}

Value make_wrong_number_of_arguments_exception(Value proc, Value args) {
    return make_failure(FailureKind::WrongNumberOfArguments, {proc, args});
}

Value make_nonprocedure_operator_exception(Value op, Value args, Value code, Value rte) {
    return make_failure(FailureKind::NonprocedureOperator, {op, args, code, rte});
}

Value make_unbound_global_exception(Value code, Value rte, Value variable) {
    return make_failure(FailureKind::UnboundGlobal, {code, rte, variable});
}

Value heap_overflow_object() {
    return failure_types().heap_overflow;
}
Value stack_overflow_object() {
    return failure_types().stack_overflow;
}

void raise_error(Value message, Value parameters) {
    raise(make_error_object(message, parameters));
}

void raise_error(std::string_view message, std::initializer_list<Value> params) {
    raise_error(make_string(message), list(params));
}

void raise_type_error(const Call& c, int arg_num, TypeId expected) {
    // The expected type is stored as its number, which type_id_text reads back from the table.
    raise(call_record(FailureKind::Type, c,
                      {Value::fixnum(arg_num), Value::fixnum(static_cast<int>(expected))}));
}

void raise_range_error(const Call& c, int arg_num) {
    raise(call_record(FailureKind::Range, c, {Value::fixnum(arg_num)}));
}

void raise_length_error(const Call& c, int arg_num) {
    raise(call_record(FailureKind::ImproperLength, c, {Value::fixnum(arg_num)}));
}

void raise_divide_by_zero(const Call& c) {
    raise(call_record(FailureKind::DivideByZero, c, {}));
}

void raise_no_such_file(const Call& c) {
    raise(call_record(FailureKind::NoSuchFile, c, {}));
}

void raise_os_error(const Call& c, long code, std::string_view message) {
    raise(call_record(FailureKind::Os, c, {make_string(message), Value::fixnum(code)}));
}

void raise_conversion_error(const Call& c, int arg_num, std::string_view native_type,
                            ConversionDirection dir) {
    raise(call_record(
        FailureKind::Conversion, c,
        {Value::fixnum(arg_num), make_string(native_type), Value::fixnum(static_cast<int>(dir))}));
}

void raise_wrong_number_of_arguments(const Call& c) {
    raise(call_record(FailureKind::WrongNumberOfArguments, c, {}));
}

void raise_keyword_expected(const Call& c) {
    raise(call_record(FailureKind::KeywordExpected, c, {}));
}

void raise_unknown_keyword(const Call& c) {
    raise(call_record(FailureKind::UnknownKeyword, c, {}));
}

void raise_heap_overflow() {
    raise(heap_overflow_object());
}

} // namespace rf
