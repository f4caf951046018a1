// The card-access procedures: PC/SC settings named by symbols, keyword defaults, the
// status-word check, re-issue after 6C xx and 61 xx, the re-binding of the transmit
// procedure after a connect, and the listing that reads "no reader" as an empty list.
#include "card/card_procedures.h"

#include "card/native_state.h"
#include "card/pcsc_api.h"
#include "core/args.h"
#include "core/call.h"
#include "core/equality.h"
#include "core/failures.h"
#include "core/keywords.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "library/guard.h"

#include <array>
#include <string_view>

namespace rf {
namespace {

struct ScardConstant {
    std::string_view symbol;
    int value;
};

// `scard-constants`: the first row whose symbol is the one asked for gives the number,
// whatever the row is used as.
constexpr std::array<ScardConstant, 12> kScardConstants = {{
    {"SCARD-SHARE-EXCLUSIVE", 1},
    {"SCARD-SHARE-SHARED", 2},
    {"SCARD-SHARE-DIRECT", 3},
    {"SCARD-PROTOCOL-T0", 1},
    {"SCARD-PROTOCOL-T1", 2},
    {"SCARD-PROTOCOL-T01", 3},
    {"SCARD-PROTOCOL-RAW", 4},
    {"SCARD-PROTOCOL-T15", 8},
    {"SCARD-LEAVE-CARD", 0},
    {"SCARD-RESET-CARD", 1},
    {"SCARD-UNPOWER-CARD", 2},
    {"SCARD-EJECT-CARD", 3},
}};

// Successive re-issues a card may ask for (6C xx, 61 xx) before the transmit gives up.
constexpr int kMaxReissues = 16;

Value sym(std::string_view name) {
    return intern_symbol(name);
}

Value kw(std::string_view name) {
    return intern_keyword(name);
}

// The type error that taking the car of `arg` with the primitive `op` raises.
[[noreturn]] void raise_pair_expected(std::string_view op, Value arg) {
    Value proc = global_value(op);
    Call c{proc.is_unbound() ? intern_symbol(op) : proc, &arg, 1};
    raise_type_error(c, 1, TypeId::Pair);
}

Value first_of(std::string_view op, Value v) {
    if (!is_pair(v)) raise_pair_expected(op, v);
    return car(v);
}

// SW2 of a status word.
Value second_of(Value status) {
    if (!is_pair(cdr(status))) raise_pair_expected("cadr", status);
    return car(cdr(status));
}

Value scard_constant(Value symbol) {
    for (const ScardConstant& row : kScardConstants)
        if (symbol == sym(row.symbol)) return Value::fixnum(row.value);
    raise_pair_expected("cadr", False); // the missing row has no number to take
}

Value default_expect() {
    return list({Value::fixnum(0x90), Value::fixnum(0x00)});
}

// The status check: true when the answer passes (`default` switches the check off;
// otherwise the expected status must be `equal?` to the status word).
bool status_passes(Value expect, Value status) {
    return expect == sym("default") || is_equal(expect, status);
}

// Up to the first `n` elements of a proper list, followed by `last`.
Value head_then(Value lst, size_t n, Value last) {
    ListBuilder out;
    for (; n > 0 && is_pair(lst); --n, lst = cdr(lst))
        out.push(car(lst));
    out.push(last);
    return out.result();
}

// Transmit with `default_protocol` as the default of `protocol:`; re-issues after
// 6C xx (the command head with Le = xx) and 61 xx (GET RESPONSE of xx bytes) through
// whatever procedure the name tarvo-SCardTransmit holds at that moment.
Value transmit(Call& c, Value default_protocol) {
    Value protocol = default_protocol;
    Value expect = default_expect();
    Value tag = make_string("tarvo-SCardTransmit");
    parse_keyword_args(c, 2, {{"protocol", &protocol}, {"expect", &expect}, {"tag", &tag}});
    Value command = c.arg(1);
    Value answer = call_global("tarvo-SCardTransmit-internal", {command, scard_constant(protocol)});
    Value status = call_global("apdu-status", {answer});
    if (status_passes(expect, status)) return answer;

    Value sw1 = first_of("car", status);
    Value reissue;
    if (sw1 == Value::fixnum(0x6C)) {
        reissue = head_then(command, 4, second_of(status));
    } else if (sw1 == Value::fixnum(0x61)) {
        reissue = list({Value::fixnum(0x00), Value::fixnum(0xC0), Value::fixnum(0x00),
                        Value::fixnum(0x00), second_of(status)});
    } else {
        raise_error("tarvo-SCardTransmit error", {tag, status});
    }
    if (card_connection.reissue_depth >= kMaxReissues)
        raise_error("tarvo-SCardTransmit: the card keeps asking for a re-issue", {tag, status});
    struct Depth {
        Depth() { ++card_connection.reissue_depth; }
        ~Depth() { --card_connection.reissue_depth; }
    } depth;
    return call_global("tarvo-SCardTransmit", {reissue});
}

// The transmit procedure made by set-transmit-protocol: free value 0 is its protocol.
Value transmit_with_protocol(Call& c) {
    return transmit(c, c.free(0));
}

// The message the native listing raises when the service knows no reader.
ChargedText no_readers_message() {
    return coded_message(U"tarvo-SCardListReaders",
                         static_cast<uint32_t>(SCARD_E_NO_READERS_AVAILABLE));
}

} // namespace

// ---- the card-access procedures ----

Value prim_apdu_status(Call& c) {
    long n = arg_list_length(c, 1);
    return call_global("slice", {c.arg(1), Value::fixnum(n - 2), Value::fixnum(2)});
}

Value prim_apdu_result(Call& c) {
    long n = arg_list_length(c, 1);
    return call_global("slice", {c.arg(1), Value::fixnum(0), Value::fixnum(n - 2)});
}

Value prim_tarvo_SCardTransmit(Call& c) {
    return transmit(c, sym("SCARD-PROTOCOL-T0"));
}

Value prim_set_transmit_protocol(Call& c) {
    return make_closure(card_connection.transmit_entry, {c.arg(1)});
}

Value prim_tarvo_SCardConnect(Call& c) {
    Value option = sym("SCARD-SHARE-SHARED");
    Value protocol = sym("SCARD-PROTOCOL-T01");
    parse_keyword_args(c, 2, {{"option", &option}, {"protocol", &protocol}});
    Value share = scard_constant(option);
    Value protocols = scard_constant(protocol);
    Value active = call_global("tarvo-SCardConnect-internal", {c.arg(1), share, protocols});
    if (active == Value::fixnum(1))
        define_global("tarvo-SCardTransmit",
                      call_global("set-transmit-protocol", {sym("SCARD-PROTOCOL-T0")}));
    else if (active == Value::fixnum(2))
        define_global("tarvo-SCardTransmit",
                      call_global("set-transmit-protocol", {sym("SCARD-PROTOCOL-T1")}));
    return active;
}

Value prim_SCardConnect_withsafe(Call& c) {
    call_global("tarvo-SCardDisconnect", {});
    return call_global("tarvo-SCardConnect", {c.arg(1), kw("option"), sym("SCARD-SHARE-DIRECT"),
                                              kw("protocol"), sym("SCARD-LEAVE-CARD")});
}

Value prim_tarvo_SCardReconnect(Call& c) {
    Value option = sym("SCARD-SHARE-SHARED");
    Value protocol = sym("SCARD-PROTOCOL-T01");
    Value method = sym("SCARD-UNPOWER-CARD");
    parse_keyword_args(c, 1, {{"option", &option}, {"protocol", &protocol}, {"method", &method}});
    Value share = scard_constant(option);
    Value protocols = scard_constant(protocol);
    Value init = scard_constant(method);
    return call_global("tarvo-SCardReconnect-internal", {share, protocols, init});
}

Value prim_tarvo_SCardDisconnect(Call& c) {
    Value option = sym("SCARD-UNPOWER-CARD");
    parse_keyword_args(c, 1, {{"option", &option}});
    call_global("tarvo-SCardDisconnect-internal", {scard_constant(option)});
    return Void;
}

Value prim_tarvo_SCardControl(Call& c) {
    Value ctl = Value::fixnum(1);
    Value expect = default_expect();
    Value tag = make_string("tarvo-SCardControl");
    parse_keyword_args(c, 2, {{"ctl", &ctl}, {"expect", &expect}, {"tag", &tag}});
    Value answer = call_global("tarvo-SCardControl-internal", {c.arg(1), ctl});
    Value status = call_global("apdu-status", {answer});
    if (!status_passes(expect, status)) raise_error("tarvo-SCardControl", {tag, status});
    return answer;
}

// Sends one escape command: the frame head followed by the data.
Value prim_SCardControl(Call& c) {
    Value expect = default_expect();
    Value tag = make_string("IN_SCardControl");
    parse_keyword_args(c, 3, {{"expect", &expect}, {"tag", &tag}});
    arg_list_length(c, 1);
    ListBuilder frame;
    for (Value p = c.arg(1); is_pair(p); p = cdr(p))
        frame.push(car(p));
    Value joined = frame.result_with_tail(c.arg(2));
    return call_global("tarvo-SCardControl", {joined, kw("ctl"), Value::fixnum(kEscapeFunction),
                                              kw("expect"), expect, kw("tag"), tag});
}

Value prim_tarvo_SCardListReaders(Call&) {
    Value readers = Nil;
    Value raised = False;
    if (catch_raised([&] { readers = call_global("tarvo-SCardListReaders-internal", {}); }, raised))
        return readers;
    // Anything but an error object (a heap overflow, say) passes on unchanged.
    if (!is_error_object(raised)) raise(raised);
    Value message = failure_field(raised, kErrorMessage);
    if (is_string(message) && string_u32(message) == no_readers_message()) return Nil;
    raise_error(message, list({failure_field(raised, kErrorParameters)}));
}

void add_transmit_entry(Value set_transmit_protocol) {
    card_connection.transmit_entry =
        add_label(set_transmit_protocol,
                  LabelSpec{transmit_with_protocol, 1, kAnyArgs, LabelKind::ClosureEntry, 1});
}

} // namespace rf
