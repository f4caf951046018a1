/*
 * Turns a raised value into the lines the run guard shows for it. failure_display_text finds the
 * failure kind with failure_kind_of and writes that kind's heading, and most kinds then add the
 * failing call through append_call_display. The call is rebuilt as a list headed by the operator's
 * global name, with quoted arguments where needed, and is written on one line when it fits or one
 * element per line otherwise. Every text goes into ChargedText, so its memory counts against the
 * heap's ceiling.
 */
#include "core/display_text.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "core/written_form.h"

#include <vector>

namespace rf {
namespace {

// Widths count code points; a written form that reaches this width no longer fits on one line.
constexpr size_t kLineWidth = 80;
// A call with 20 arguments shows the first 15 and then the symbol `...`.
constexpr size_t kMaxShownArguments = 15;

void append_ascii(ChargedText& out, std::string_view s) {
    out.append(s.begin(), s.end());
}

// Arguments that read back as themselves are shown plainly; others are quoted.
bool shows_as_itself(Value v) {
    if (v.is_fixnum() || v.is_char()) return true;
    // The booleans, end-of-file, void, the unbound markers and the Optional, Key and Rest markers
    // are shown bare; the empty list and the absent, slot and tail-call markers are quoted.
    if (v.is_special()) {
        switch (v.special_value()) {
        case Special::False:
        case Special::True:
        case Special::Eof:
        case Special::Void:
        case Special::Unbound:
        case Special::Unbound2:
        case Special::Optional:
        case Special::Key:
        case Special::Rest:
            return true;
        case Special::Nil:
        case Special::Absent:
        case Special::EmptySlot:
        case Special::DeletedSlot:
        case Special::TailCall:
            return false;
        }
    }
    // Numbers, strings and keywords show as themselves; any other object, such as a pair, symbol
    // or vector, is quoted.
    return is_number(v) || is_string(v) || is_keyword(v);
}

// The name of a global that holds the failing procedure, preferring the procedure's own
// name when its global still holds it (several names may hold one procedure); a procedure
// that no global holds, or an operator that is not a procedure, stands as itself.
Value operator_form(Value proc) {
    if (!is_procedure(proc)) return proc;
    Value own = procedure_name(proc);
    // The procedure's own name is used only while its global still holds this same procedure; once
    // that name is re-bound, the lookup below searches for another global that does.
    if (is_symbol(own) && global_value(own) == proc) return own;
    Value holder = global_holding(proc);
    return holder.truthy() ? holder : proc;
}

void append_position_prefix(ChargedText& out, Value arg_num) {
    // A zero, negative or non-fixnum arg-num writes no prefix.
    if (arg_num.is_fixnum() && arg_num.fixnum_value() > 0) {
        append_ascii(out, "(Argument ");
        append_ascii(out, std::to_string(arg_num.fixnum_value()));
        append_ascii(out, ") ");
    }
}

void append_error_object(ChargedText& out, Value err) {
    Value message = failure_field(err, kErrorMessage);
    Value params = failure_field(err, kErrorParameters);
    append_form(out, message, true);
    // Each parameter is written once and cut at 80 code points. If any parameter reaches 80, every
    // parameter goes on its own line cut to 79; otherwise they all follow the message on its line,
    // so parameters 1 and 2 give the message, then " 1 2", then a line feed.
    ChargedVector<ChargedText> forms;
    bool long_form = false;
    for (Value p = params; is_pair(p); p = cdr(p)) {
        forms.push_back(written_form_limited(car(p), kLineWidth));
        if (forms.back().size() >= kLineWidth) long_form = true;
    }
    if (!is_pair(params) && !params.is_nil()) {
        // A parameter field that is not a list is shown as one parameter.
        forms.push_back(written_form_limited(params, kLineWidth));
        if (forms.back().size() >= kLineWidth) long_form = true;
    }
    for (ChargedText& f : forms) {
        out.push_back(long_form ? '\n' : ' ');
        out += long_form ? cut_to_limit(f, kLineWidth - 1) : f;
    }
    out.push_back('\n');
}

// The line of a failure kind that shows a call: its heading, then the call.
void append_call_failure(ChargedText& out, Value rec, std::string_view heading) {
    append_ascii(out, heading);
    out.push_back('\n');
    append_call_display(out, failure_field(rec, kFailedProcedure),
                        failure_field(rec, kFailedArguments));
}

} // namespace

ChargedText type_id_text(Value type_id) {
    // A fixnum inside the table's range names a built-in type, and a type descriptor names a
    // structure type. Anything else, including a fixnum out of range, is an unknown type.
    if (type_id.is_fixnum()) {
        intptr_t i = type_id.fixnum_value();
        if (i >= 0 && i < static_cast<intptr_t>(TypeId::Count))
            return ascii_u32(type_id_name(static_cast<TypeId>(i)));
    }
    if (is_type_descriptor(type_id)) return U"Instance of " + written_form(type_id);
    return U"Unknown type";
}

void append_call_display(ChargedText& out, Value proc, Value args) {
    // A negative length, as for an argument field that is not a list, shows nothing at all, not
    // even the operator.
    if (list_length(args) < 0) return;
    Value quote = intern_symbol("quote");
    ListBuilder form;
    form.push(operator_form(proc));
    size_t shown = 0;
    for (Value p = args; is_pair(p); p = cdr(p)) {
        if (shown == kMaxShownArguments) {
            form.push(intern_symbol("..."));
            break;
        }
        Value a = car(p);
        form.push(shows_as_itself(a) ? a : list({quote, a}));
        ++shown;
    }
    ChargedText line;
    append_form(line, form.result(), false, kLineWidth);
    // Only a line shorter than 80 is kept whole, so a line of exactly 80 already takes the long
    // layout.
    if (line.size() < kLineWidth) {
        out += line;
        out.push_back('\n');
        return;
    }
    // Too long for one line: one element per line, each cut to the width.
    out.push_back('(');
    bool first = true;
    bool last_reached_width = false;
    for (Value p = form.result(); is_pair(p); p = cdr(p)) {
        if (!first) append_ascii(out, "\n ");
        first = false;
        ChargedText element = written_form_limited(car(p), kLineWidth - 2);
        last_reached_width = element.size() >= kLineWidth - 2;
        out += element;
    }
    if (last_reached_width) out.push_back('\n');
    append_ascii(out, ")\n");
}

ChargedText failure_display_text(Value v) {
    ChargedText out;
    // Any value that is not a failure record comes back as Count, and the last case writes that
    // value as the raised object.
    switch (failure_kind_of(v)) {
    case FailureKind::Error:
        append_error_object(out, v);
        break;
    case FailureKind::UnboundGlobal:
        append_ascii(out, "Unbound variable: ");
        append_form(out, failure_field(v, kUnboundVariable), false);
        out.push_back('\n');
        break;
    case FailureKind::WrongNumberOfArguments:
        append_call_failure(out, v, "Wrong number of arguments passed to procedure");
        break;
    case FailureKind::NonprocedureOperator:
        append_call_failure(out, v, "Operator is not a PROCEDURE");
        break;
    case FailureKind::Type:
        // A type failure writes "(Argument 2) ", then the expected type's text and " expected" on
        // one line, then the call.
        append_position_prefix(out, failure_field(v, kFailedArgNum));
        out += type_id_text(failure_field(v, kTypeExpected));
        append_call_failure(out, v, " expected");
        break;
    case FailureKind::Range:
        append_position_prefix(out, failure_field(v, kFailedArgNum));
        append_call_failure(out, v, "Out of range");
        break;
    case FailureKind::ImproperLength:
        append_position_prefix(out, failure_field(v, kFailedArgNum));
        append_call_failure(out, v, "List is not of proper length");
        break;
    case FailureKind::DivideByZero:
        append_call_failure(out, v, "Divide by zero");
        break;
    case FailureKind::NoSuchFile:
        append_call_failure(out, v, "No such file or directory");
        break;
    case FailureKind::Os: {
        Value message = failure_field(v, kOsMessage);
        // A missing or empty OS message is replaced by a fixed line. The empty heading passed
        // below only ends that line before the call is shown.
        if (is_string(message) && string_length(message) > 0)
            out.append(string_chars(message), string_length(message));
        else
            append_ascii(out, "Error code could not be converted to a string");
        append_call_failure(out, v, "");
        break;
    }
    case FailureKind::Conversion: {
        Value arg_num = failure_field(v, kFailedArgNum);
        Value type_name = failure_field(v, kConversionNativeType);
        // The direction is stored as the enum's number, so any value other than FromNative's reads
        // as to native.
        bool from_native = failure_field(v, kConversionDirection) ==
                           Value::fixnum(static_cast<int>(ConversionDirection::FromNative));
        // A positive arg-num names an argument, the kConversionResult marker names the result, and
        // any other value names neither.
        if (arg_num.is_fixnum() && arg_num.fixnum_value() > 0) {
            append_position_prefix(out, arg_num);
            append_ascii(out, "Can't convert ");
        } else if (arg_num == Value::fixnum(kConversionResult)) {
            append_ascii(out, "Can't convert result ");
        } else {
            append_ascii(out, "Can't convert ");
        }
        append_ascii(out, from_native ? "from native " : "to native ");
        append_form(out, type_name, true);
        append_call_failure(out, v, "");
        break;
    }
    case FailureKind::KeywordExpected:
        append_call_failure(out, v, "Keyword argument expected");
        break;
    case FailureKind::UnknownKeyword:
        append_call_failure(out, v, "Unknown keyword argument passed to procedure");
        break;
    case FailureKind::ArgumentsLimit:
        append_call_failure(out, v, "Number of arguments exceeds implementation limit");
        break;
    case FailureKind::HeapOverflow:
        append_ascii(out, "Heap overflow\n");
        break;
    case FailureKind::StackOverflow:
        append_ascii(out, "Stack overflow\n");
        break;
    case FailureKind::Count:
        append_ascii(out, "This object was raised: ");
        append_form(out, v, false);
        out.push_back('\n');
        break;
    }
    return out;
}

} // namespace rf
