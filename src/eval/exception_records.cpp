// The evaluator's exception records: predicates, accessors and raising procedures.
//
// The records are the core's failure structures, so the written form renders them.
#include "eval/evaluator.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"

#include <string>

namespace rf::eval {
namespace {

// True only for a failure of kind K; any other value, including a failure of another kind, gives
// false.
template <FailureKind K> Value prim_is_record(Call& c) {
    return Value::boolean(is_failure(c.arg(1), K));
}

// The accessor accepts only a record of kind K and returns its field F.
template <FailureKind K, size_t F> Value prim_record_field(Call& c) {
    if (!is_failure(c.arg(1), K)) {
        // A type failure whose expected type is the record type itself.
        raise(make_failure(FailureKind::Type,
                           {c.self, c.args_list(), Value::fixnum(1), failure_type(K)}));
    }
    return failure_field(c.arg(1), F);
}

// Builds the record of the call's arguments and raises it; a handler's value is returned.
template <FailureKind K> Value prim_raise_record(Call& c) {
    // The record gets one field per argument, in order. The raising procedure's arity equals the
    // number of field names, so field i lines up with the accessor that reads index i.
    Value rec = make_structure(failure_type(K), c.size());
    size_t i = 0;
    for (Value v : c.args())
        structure_field(rec, i++) = v;
    raise(rec);
}

// The i-th name in `fields` pairs with the i-th index in F. For example,
// "unbound-global-exception" with {"code", "rte", "variable"} defines unbound-global-exception?,
// unbound-global-exception-code, unbound-global-exception-rte, unbound-global-exception-variable
// and ##raise-unbound-global-exception.
template <FailureKind K, size_t... F>
void define_record(const std::string& type, std::initializer_list<const char*> fields) {
    define_primitive(type + "?", prim_is_record<K>, 1, 1);
    PrimFn accessors[] = {prim_record_field<K, F>...};
    size_t i = 0;
    for (const char* f : fields)
        define_primitive(type + "-" + f, accessors[i++], 1, 1);
    // The raising procedure takes exactly one argument per field, neither more nor fewer.
    int n = static_cast<int>(fields.size());
    define_primitive("##raise-" + type, prim_raise_record<K>, n, n);
}

} // namespace

void register_exception_records() {
    using K = FailureKind;
    define_record<K::WrongNumberOfArguments, kFailedProcedure, kFailedArguments>(
        "wrong-number-of-arguments-exception", {"procedure", "arguments"});
    define_record<K::KeywordExpected, kFailedProcedure, kFailedArguments>(
        "keyword-expected-exception", {"procedure", "arguments"});
    define_record<K::UnknownKeyword, kFailedProcedure, kFailedArguments>(
        "unknown-keyword-argument-exception", {"procedure", "arguments"});
    define_record<K::UnboundGlobal, kUnboundCode, kUnboundRte, kUnboundVariable>(
        "unbound-global-exception", {"code", "rte", "variable"});
    define_record<K::NonprocedureOperator, kOperatorOperator, kOperatorArguments, kOperatorCode,
                  kOperatorRte>("nonprocedure-operator-exception",
                                {"operator", "arguments", "code", "rte"});
    define_record<K::ArgumentsLimit, kFailedProcedure, kFailedArguments>(
        "number-of-arguments-limit-exception", {"procedure", "arguments"});
    // These lookups only work once the definitions above have run, which is why
    // register_evaluator_procedures calls this registration before the executors that call these
    // procedures.
    eval_handles.raise_unbound =
        global_primitive(intern_symbol("##raise-unbound-global-exception"));
    eval_handles.raise_limit =
        global_primitive(intern_symbol("##raise-number-of-arguments-limit-exception"));
}

} // namespace rf::eval
