// The reader's firmware-update commands. Each one builds an escape frame (marker A5 5A,
// command code, sub-command, data length, data), hands the head and the data to
// `SCardControl`, which sends them and checks for status 90 00, and reads the answer.
//
// Lengths are put into the head as they are: a block too long for its length byte makes
// the byte list unconvertible, so the native layer refuses it before anything is sent.
#include "commands/reader_commands.h"

#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/symbols.h"

#include <string>

namespace rf {
namespace {

constexpr int kMarker1 = 0xA5;
constexpr int kMarker2 = 0x5A;
constexpr int kReadVersionCode = 0x34;
constexpr int kUpdateCode = 0x35;

Value byte(intptr_t v) {
    return Value::fixnum(v);
}

Value frame_head(int command, int sub, intptr_t data_length) {
    return list({byte(kMarker1), byte(kMarker2), byte(command), byte(sub), byte(data_length)});
}

// Sends one frame; `tag` false passes no tag, so `SCardControl`'s own default applies.
Value send_frame(Value head, Value data, Value tag) {
    if (tag.is_false()) return call_global("SCardControl", {head, data});
    return call_global("SCardControl", {head, data, intern_keyword("tag"), tag});
}

Value tagged(const char* tag) {
    return make_string(std::string_view(tag));
}

// The element count of a byte-list argument; a list that does not end properly is a
// type error of argument `pos`.
long byte_list_length(const Call& c, int pos, Value l) {
    long n = list_length(l);
    if (n < 0) raise_type_error(c, pos, TypeId::List);
    return n;
}

// Appends copies of the elements of the proper list `l`.
void push_all(ListBuilder& out, Value l) {
    for (; is_pair(l); l = cdr(l))
        out.push(car(l));
}

// Lowercase hexadecimal without prefix or leading zeros.
std::string hex_digits(const Call& c, Value b) {
    if (!b.is_fixnum() || b.fixnum_value() < 0) raise_type_error(c, 0, TypeId::ExactInteger);
    static const char digits[] = "0123456789abcdef";
    uintptr_t v = static_cast<uintptr_t>(b.fixnum_value());
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return s;
}

} // namespace

Value prim_cmd_getFirmwareVersion(Call& c) {
    Value answer =
        send_frame(frame_head(kReadVersionCode, 0x00, 0), Nil, tagged("cmd-ReadHardVersion"));
    Value data = call_global("apdu-result", {answer});
    Value major = call_global("list-ref", {data, Value::fixnum(1)});
    Value minor = call_global("list-ref", {data, Value::fixnum(0)});
    std::string text = hex_digits(c, major) + ".";
    std::string low = hex_digits(c, minor);
    if (low.size() == 1) text += "0";
    text += low;
    return make_string(std::string_view(text));
}

Value prim_cmd_getFirmwareRunningAreaCode(Call&) {
    Value answer =
        send_frame(frame_head(kUpdateCode, 0x00, 0), Nil, tagged("cmd-SelectUpdateSpace"));
    // One data byte and the status word 90 00.
    if (list_length(answer) != 3) raise_error("cmd-SelectUpdateSpace::return not right", {answer});
    return car(answer);
}

Value prim_cmd_checkAddr(Call& c) {
    Value endia = intern_keyword("endia");
    Value big = intern_symbol("big");
    Value address = call_global("build-dword-inlst", {c.arg(1), endia, big});
    Value length = call_global("build-dword-inlst", {c.arg(2), endia, big});
    ListBuilder data;
    push_all(data, address);
    push_all(data, length);
    return send_frame(frame_head(kUpdateCode, 0x01, 8), data.result(), tagged("cmd-checkAddr"));
}

Value prim_cmd_checkUIDBeforeJumpBOOT_sendFT(Call& c) {
    Value ft = c.arg(1);
    long n = byte_list_length(c, 1, ft);
    ListBuilder first;
    for (int i = 0; i < 4; ++i)
        first.push(byte(0));
    first.push(byte(n));
    push_all(first, ft);
    Value checksum = call_global("make-xor-fromlist", {first.result()});
    ListBuilder data;
    push_all(data, first.result());
    data.push(checksum);
    return send_frame(frame_head(kUpdateCode, 0x02, n + 6), data.result(),
                      tagged("cmd-checkUIDBeforeJumpBOOT-sendFT"));
}

Value prim_cmd_checkUIDBeforeJumpBOOT_sendCheck(Call& c) {
    return send_frame(frame_head(kUpdateCode, 0x03, 1), list({c.arg(1)}),
                      tagged("cmd-checkUIDBeforeJumpBOOT-sendCheck"));
}

Value prim_cmd_sendUpdateCode(Call& c) {
    Value block = c.arg(1);
    long n = byte_list_length(c, 1, block);
    // The block goes out as it is: SCardControl only reads its data list.
    return send_frame(frame_head(kUpdateCode, 0x04, n), block, tagged("cmd-sendUpdateCode"));
}

Value prim_cmd_endUpdate(Call&) {
    return send_frame(frame_head(kUpdateCode, 0x05, 0), Nil, False);
}

} // namespace rf
