#include "library/guard.h"

#include "core/call.h"
#include "core/display_text.h"
#include "core/failures.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/written_form.h"

namespace rf {

void c_throw_exception(const char* tag, uint32_t code) {
    Value v =
        call_global("c-throw-exception", {make_string(std::string_view(tag)),
                                          make_integer(static_cast<unsigned long long>(code))});
    throw ReturnSignal{v};
}

ChargedText coded_message(std::u32string_view tag, Value code) {
    ChargedText message(tag);
    message += U" :: ";
    message += ascii_u32(number_to_string(code, 16));
    return message;
}

ChargedText coded_message(std::u32string_view tag, uint32_t code) {
    return coded_message(tag, make_integer(static_cast<unsigned long long>(code)));
}

void show_error_msg(const char* text) {
    Value v = call_global("show-error-msg", {make_string(std::string_view(text))});
    throw ReturnSignal{v};
}

namespace {

ChargedText notice_text(Value raised) {
    ChargedText out = U"Notice:\n\t";
    if (is_error_object(raised)) {
        // The message followed at once by the written parameter list, in display form. A
        // message that is not a string is shown in its display form.
        append_form(out, failure_field(raised, kErrorMessage), true);
        append_form(out, failure_field(raised, kErrorParameters), false);
    } else {
        ChargedText text = failure_display_text(raised);
        append_string_literal(out, text);
    }
    out.push_back('\n');
    return out;
}

} // namespace

ChargedText guard_notice(Value raised) {
    try {
        return notice_text(raised);
    } catch (const RaiseSignal& s) {
        // The notice itself did not fit in the heap (a cyclic irritant, say): the run ends in
        // that heap overflow, whose notice is short.
        if (!is_failure(s.value, FailureKind::HeapOverflow)) throw;
        return notice_text(s.value);
    }
}

} // namespace rf
