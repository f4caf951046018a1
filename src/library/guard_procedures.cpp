#include "library/guard.h"

#include "core/call.h"
#include "core/display_text.h"
#include "core/failures.h"
#include "core/inline_ops.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/written_form.h"

namespace rf {
namespace {

// Runs the thunk; true with its value in `result`, or false with the raised value.
bool run_caught(Value thunk, Value& result, Value& raised) {
    return catch_raised([&] { result = apply(thunk, {}); }, raised);
}

Value prim_error(Call& c) {
    raise_error(c.arg(1), list_from(c.args_from(2)));
}

Value prim_error_exception_p(Call& c) {
    return Value::boolean(is_error_object(c.arg(1)));
}

// The accessors of error objects: anything else is a type error naming the error type.
Value error_field(Call& c, size_t field) {
    if (!is_error_object(c.arg(1)))
        raise(make_failure(FailureKind::Type, {c.self, c.args_list(), Value::fixnum(1),
                                               failure_type(FailureKind::Error)}));
    return failure_field(c.arg(1), field);
}

Value prim_error_exception_message(Call& c) {
    return error_field(c, kErrorMessage);
}

Value prim_error_exception_parameters(Call& c) {
    return error_field(c, kErrorParameters);
}

Value prim_raise(Call& c) {
    raise(c.arg(1));
}

// (with-exception-handler handler thunk): the handler runs where the raise happened; its
// value becomes the value of the failing call.
Value prim_with_exception_handler(Call& c) {
    HandlerScope scope(c.arg(1));
    return apply(c.arg(2), {});
}

// (with-exception-catcher catcher thunk): a raise leaves the thunk at once and the
// catcher's value, given the raised value, is the result.
Value prim_with_exception_catcher(Call& c) {
    Value result = Void, raised = False;
    if (run_caught(c.arg(2), result, raised)) return result;
    return tail_call(c.arg(1), {raised});
}

} // namespace

// ---- the tool's guard and error procedures ----

Value prim_run_with_safe(Call& c) {
    Value result = Void, raised = False;
    if (run_caught(c.arg(1), result, raised)) return result;
    write_stdout(guard_notice(raised));
    return Void;
}

Value prim_se(Call& c) {
    Value result = Void, raised = False;
    if (run_caught(c.arg(1), result, raised)) return result;
    return make_string(failure_display_text(raised));
}

Value prim_c_throw_exception(Call& c) {
    // The code is turned into text first, then joined after the tag; an argument of the
    // wrong kind fails in the operation that meets it.
    Value tag = c.arg(1), code = c.arg(2);
    if (!is_number(code))
        raise_op_type_error("number->string", {code, Value::fixnum(16)}, 1, TypeId::Number);
    if (!is_string(tag))
        raise_op_type_error(
            "string-append",
            {tag, make_string(U" :: "), make_string(ascii_u32(number_to_string(code, 16)))}, 1,
            TypeId::String);
    raise_error(make_string(coded_message(string_u32(tag), code)), Nil);
}

Value prim_show_error_msg(Call& c) {
    raise_error(c.arg(1), Nil);
}

// ---- error objects, raising and handlers ----

constexpr ProcReg kErrorProcedures[] = {
    {"error", prim_error, 1, kAnyArgs},
    {"error-exception?", prim_error_exception_p, 1, 1},
    {"error-exception-message", prim_error_exception_message, 1, 1},
    {"error-exception-parameters", prim_error_exception_parameters, 1, 1},
    {"raise", prim_raise, 1, 1},
    {"with-exception-handler", prim_with_exception_handler, 2, 2},
    {"with-exception-catcher", prim_with_exception_catcher, 2, 2},
};

void register_error_procedures() {
    register_procedures(kErrorProcedures);
}

} // namespace rf
