// The jump to the boot loader and the search for the reader under its boot-loader name.
#include "core/args.h"
#include "core/call.h"
#include "core/failures.h"
#include "core/inline_ops.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "tool/run_state.h"
#include "tool/tool.h"

#include <cmath>

namespace rf {
namespace {

constexpr int kSearchAttempts = 11;
constexpr double kSearchPause = 1.0;

Value text(const char* s) {
    return make_string(std::string_view(s));
}

// bootNameScore (reader name, boot name).
Value prim_bootNameScore(Call& c) {
    Value reader = arg_string(c, 1), boot = arg_string(c, 2);
    size_t len = string_length(reader);
    // An empty reader name matches nothing (rather than dividing by zero).
    if (len == 0) return Value::fixnum(0);
    size_t n = std::min(len, string_length(boot));
    size_t common = 0;
    while (common < n) {
        Value a = call_global("toUpperChar", {Value::character(string_chars(reader)[common])});
        Value b = call_global("toUpperChar", {Value::character(string_chars(boot)[common])});
        if (a != b) break;
        ++common;
    }
    return make_ratnum(BigInt(common), BigInt(len));
}

Value score_procedure() {
    Value& proc = tool_state.boot_name_score;
    if (proc.is_false()) proc = make_host("bootNameScore", prim_bootNameScore, 2, 2);
    return proc;
}

// The sleep of the package's wait: a real number of seconds.
Value prim_sleep(Call& c) {
    double s = to_double(arg_real(c, 1));
    // An endless wait would hang the run for good.
    if (std::isinf(s) && s > 0) raise_range_error(c, 1);
    wait_seconds(s);
    return Void;
}

Value sleep_procedure() {
    Value& proc = tool_state.sleep;
    if (proc.is_false()) proc = make_host("sleep", prim_sleep, 1, 1);
    return proc;
}

// One search attempt: the reader name whose score is best and above 1/2, or false.
Value search_attempt() {
    Value boot = package_value("BootName");
    Value readers = call_global("tarvo-SCardListReaders", {});
    if (!is_pair(readers)) return False;
    Value best_name = car(readers);
    Value best = Value::fixnum(0);
    for (Value l = readers; is_pair(l); l = cdr(l)) {
        Value score = apply(score_procedure(), {car(l), boot});
        if (op_greater(score, best)) {
            best = score;
            best_name = car(l);
        }
    }
    return op_greater(best, make_ratnum(BigInt(1), BigInt(2))) ? best_name : False;
}

} // namespace

Value boot_name_score(Value reader_name, Value boot_name) {
    return apply(score_procedure(), {reader_name, boot_name});
}

void find_boot_reader() {
    for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
        Value found = search_attempt();
        run_state().selected_reader = found;
        if (found.truthy()) return;
        wait_seconds(kSearchPause);
    }
    raise_error("BootReader Not Found", {});
}

void jump_to_boot() {
    Value ft_code = call_global("list-ref", {package_value("ftcode"), Value::fixnum(0)});
    call_global("cmd-checkUIDBeforeJumpBOOT-sendFT", {ft_code});
    Value check = call_global("list-ref", {package_value("ftcode"), Value::fixnum(1)});
    call_global("cmd-checkUIDBeforeJumpBOOT-sendCheck", {check});
    call_global("tarvo-SCardDisconnect", {});
    call_global("tarvo-SCardReleaseContext", {});
    Value shown = call_global("number->string", {package_value("JumpBootSleep")});
    print_joined({text("Looking for reader after "), shown, text("s\n\n")});
    apply(sleep_procedure(), {package_value("JumpBootSleep")});
    call_global("tarvo-SCardEstablishContext", {});
    find_boot_reader();
}

} // namespace rf
