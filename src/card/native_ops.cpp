// The eight native smart-card operations: each converts its arguments, makes its
// platform calls through the PC/SC table and converts the result back.
#include "card/bytearray.h"
#include "card/card_procedures.h"
#include "card/native_state.h"
#include "card/pcsc_api.h"
#include "core/call.h"
#include "core/failures.h"
#include "core/numbers.h"
#include "library/guard.h"

#include <algorithm>
#include <climits>
#include <string>

namespace rf {
namespace {

constexpr size_t kAnswerRoom = 264;
constexpr uint32_t kUnknownProtocol = 0xFFFFFFFFu;
constexpr LONG kEscapeRefused = 1; // what Windows' CCID driver answers with escape commands off

// Argument `pos` as a signed 32-bit integer (the native `int`).
int32_t arg_int(const Call& c, int pos) {
    Value v = c.arg(pos);
    if (v.is_fixnum()) return static_cast<int32_t>(v.fixnum_value());
    if (is_exact_integer(v)) {
        std::optional<long long> n = to_int64(v);
        if (n && *n >= INT32_MIN && *n <= INT32_MAX) return static_cast<int32_t>(*n);
    }
    raise_conversion_error(c, pos, "int");
}

DWORD arg_dword(const Call& c, int pos) {
    return static_cast<DWORD>(static_cast<uint32_t>(arg_int(c, pos)));
}

// Argument `pos` as an 8-bit reader name; false passes no name (returns false).
bool arg_reader_name(const Call& c, int pos, ChargedString& out) {
    Value v = c.arg(pos);
    if (v.is_false()) return false;
    if (is_string(v) && string_to_8bit(v, out)) return true;
    raise_conversion_error(c, pos, "char-string");
}

ByteArray answer_record() {
    ByteArray rec = ByteArray::with_room(kAnswerRoom);
    if (!rec.valid()) raise_heap_overflow();
    return rec;
}

// The answer the platform reported, never more than the record holds.
Value answer_list(ByteArray& rec, DWORD reported) {
    rec.set_count(static_cast<int32_t>(std::min<DWORD>(reported, kAnswerRoom)));
    return BYTEARRAY_to_list(rec);
}

uint32_t code_of(LONG rv) {
    return static_cast<uint32_t>(rv);
}

void clear_reader_array() {
    std::fill(std::begin(card_connection.g_readerArray), std::end(card_connection.g_readerArray),
              nullptr);
}

// Stores the names of the multi-string (each ended by a zero byte, one more zero byte
// after the last; `length` characters in all) into g_readerArray, at most 127 of them.
// A name whose zero byte lies beyond `length` is not taken.
void walk_multi_string(char* msz, DWORD length) {
    clear_reader_array();
    if (msz == nullptr || length <= 1) return;
    size_t n = 0;
    DWORD pos = 0;
    while (pos + 1 < length && n + 1 < kReaderArraySize) {
        DWORD end = pos;
        while (end < length && msz[end] != '\0')
            ++end;
        if (end >= length) break;
        card_connection.g_readerArray[n++] = msz + pos;
        pos = end + 1;
    }
}

} // namespace

// ---- the native operations (stubs of the tool's module) ----

Value prim_tarvo_SCardEstablishContext(Call&) {
    LONG rv =
        pcsc().establish_context(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &card_connection.g_hContext);
    if (rv != SCARD_S_SUCCESS) c_throw_exception("tarvo-SCardEstablishContext", code_of(rv));
    return Void;
}

// Hands back the listing and the context. Both are forgotten afterwards, so a second
// release never returns the same memory or context to the service again.
Value prim_tarvo_SCardReleaseContext(Call&) {
    if (card_connection.g_mszReaders != nullptr) {
        pcsc().free_memory(card_connection.g_hContext, card_connection.g_mszReaders);
        card_connection.g_mszReaders = nullptr;
        clear_reader_array();
    }
    if (card_connection.g_hContext != 0) {
        pcsc().release_context(card_connection.g_hContext);
        card_connection.g_hContext = 0;
    }
    return Void;
}

Value prim_tarvo_SCardListReaders_internal(Call&) {
    char* msz = nullptr;
    DWORD length = SCARD_AUTOALLOCATE;
    LONG rv = pcsc().list_readers(card_connection.g_hContext, nullptr,
                                  reinterpret_cast<LPSTR>(&msz), &length);
    if (rv != SCARD_S_SUCCESS) c_throw_exception("tarvo-SCardListReaders", code_of(rv));
    card_connection.g_mszReaders = msz;
    walk_multi_string(msz, length);
    return STRINGS_to_list(card_connection.g_readerArray);
}

Value prim_tarvo_SCardConnect_internal(Call& c) {
    ChargedString name;
    bool has_name = arg_reader_name(c, 1, name);
    DWORD share = arg_dword(c, 2);
    DWORD protocols = arg_dword(c, 3);
    DWORD active = 0;
    LONG rv = pcsc().connect(card_connection.g_hContext, has_name ? name.c_str() : nullptr, share,
                             protocols, &card_connection.g_hCard, &active);
    if (rv != SCARD_S_SUCCESS) c_throw_exception("tarvo-SCardConnect", code_of(rv));
    return make_integer(static_cast<unsigned long long>(active));
}

Value prim_tarvo_SCardReconnect_internal(Call& c) {
    DWORD share = arg_dword(c, 1);
    DWORD protocols = arg_dword(c, 2);
    DWORD init = arg_dword(c, 3);
    DWORD active = 0;
    LONG rv = pcsc().reconnect(card_connection.g_hCard, share, protocols, init, &active);
    if (rv != SCARD_S_SUCCESS) c_throw_exception("tarvo-SCardReconnect", code_of(rv));
    return make_integer(static_cast<unsigned long long>(active));
}

Value prim_tarvo_SCardDisconnect_internal(Call& c) {
    DWORD disposition = arg_dword(c, 1);
    pcsc().disconnect(card_connection.g_hCard, disposition);
    return Void;
}

Value prim_tarvo_SCardTransmit_internal(Call& c) {
    ByteArray command = arg_byte_list(c, 1);
    int32_t protocol = arg_int(c, 2);
    const SCARD_IO_REQUEST* send_pci = nullptr;
    switch (protocol) {
    case 1:
        send_pci = pcsc().pci_t0;
        break;
    case 2:
        send_pci = pcsc().pci_t1;
        break;
    case 0x10000:
        send_pci = pcsc().pci_raw;
        break;
    default:
        c_throw_exception("tarvo-SCardTransmit", kUnknownProtocol);
    }
    SCARD_IO_REQUEST recv_pci = *pcsc().pci_t0;
    ByteArray answer = answer_record();
    DWORD length = kAnswerRoom;
    LONG rv =
        pcsc().transmit(card_connection.g_hCard, send_pci, command.bytes(),
                        static_cast<DWORD>(command.count()), &recv_pci, answer.bytes(), &length);
    if (rv != SCARD_S_SUCCESS) c_throw_exception("SCardTransmit", code_of(rv));
    return answer_list(answer, length);
}

Value prim_tarvo_SCardControl_internal(Call& c) {
    ByteArray command = arg_byte_list(c, 1);
    uint32_t function = static_cast<uint32_t>(arg_int(c, 2));
    ByteArray answer = answer_record();
    DWORD length = kAnswerRoom;
    LONG rv =
        pcsc().control(card_connection.g_hCard, control_code(function), command.bytes(),
                       static_cast<DWORD>(command.count()), answer.bytes(), kAnswerRoom, &length);
    if (rv == kEscapeRefused) show_error_msg("Regedit changed,Please replug reader!");
    if (rv != SCARD_S_SUCCESS) c_throw_exception("SCardControl", code_of(rv));
    return answer_list(answer, length);
}

} // namespace rf
