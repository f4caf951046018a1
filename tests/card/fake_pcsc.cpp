/*
 * Implements the fake platform. One shared FakePcsc holds the scripted results, the recorded calls
 * and the listings still handed out, and each fake function records its call there before
 * answering. fake_table gathers the fakes and the fake's protocol records into a PcscApi.
 * FakePlatform puts that table in place and resets the native card state; on destruction it
 * restores the saved table and frees any listings never handed back. A test scripts fields of
 * fake() before a call and reads fake().calls after it.
 */
#include "fake_pcsc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace rf::test {

// Tests compare transmit records by address, so these objects are the identities the layer must
// pass through; their protocol numbers are 1, 2 and 4.
const SCARD_IO_REQUEST kFakeT0{1, sizeof(SCARD_IO_REQUEST)};
const SCARD_IO_REQUEST kFakeT1{2, sizeof(SCARD_IO_REQUEST)};
const SCARD_IO_REQUEST kFakeRaw{4, sizeof(SCARD_IO_REQUEST)};

FakePcsc& fake() {
    static FakePcsc f;
    return f;
}

std::vector<std::string> FakePcsc::fns() const {
    std::vector<std::string> out;
    for (const PlatformCall& c : calls)
        out.push_back(c.fn);
    return out;
}

size_t FakePcsc::count(std::string_view fn) const {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const PlatformCall& c) { return c.fn == fn; });
}

const PlatformCall& FakePcsc::last(std::string_view fn) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->fn == fn) return *it;
    // With no such call, a non-fatal failure is added and an empty static record is returned, so
    // the test can go on to its later checks.
    static PlatformCall none;
    ADD_FAILURE() << "no platform call " << fn;
    return none;
}

namespace {

// The returned reference points into the calls vector and holds only until the next record, which
// may reallocate the vector, so callers fill in their extra fields at once.
PlatformCall& record(std::string fn, uint64_t target, std::vector<uint64_t> nums = {}) {
    PlatformCall c;
    c.fn = std::move(fn);
    c.target = target;
    c.nums = std::move(nums);
    fake().calls.push_back(std::move(c));
    return fake().calls.back();
}

LONG RF_PCSC_CALL fake_establish(DWORD scope, LPCVOID r1, LPCVOID r2, LPSCARDCONTEXT ctx) {
    // The numbers are the scope and, for each reserved pointer, 1 when it was null and 0
    // otherwise; the context is written only when the scripted result is success.
    record("establish", 0, {scope, r1 == nullptr, r2 == nullptr});
    if (fake().establish_rv == 0) *ctx = fake().next_context;
    return fake().establish_rv;
}

LONG RF_PCSC_CALL fake_release(SCARDCONTEXT ctx) {
    record("release", static_cast<uint64_t>(ctx));
    return fake().release_rv;
}

LONG RF_PCSC_CALL fake_list(SCARDCONTEXT ctx, LPCSTR groups, LPSTR readers, LPDWORD length) {
    record("list", static_cast<uint64_t>(ctx), {groups == nullptr, *length});
    if (fake().list_rv != 0) return fake().list_rv;
    // The layer must ask the platform to allocate the listing rather than pass its own buffer.
    EXPECT_EQ(*length, SCARD_AUTOALLOCATE);
    // At least one byte is allocated, so an empty listing still yields a distinct live pointer
    // that fake_free can match.
    char* msz = new char[std::max<size_t>(fake().listing.size(), 1)];
    std::memcpy(msz, fake().listing.data(), fake().listing.size());
    fake().live.insert(msz);
    *reinterpret_cast<char**>(readers) = msz;
    *length = fake().listing_length.value_or(static_cast<DWORD>(fake().listing.size()));
    return 0;
}

LONG RF_PCSC_CALL fake_free(SCARDCONTEXT ctx, LPCVOID memory) {
    record("free", static_cast<uint64_t>(ctx)).memory = memory;
    auto it = fake().live.find(memory);
    // Memory that is not live, such as a second free of the same listing, is counted in bad_frees
    // and refused without deleting anything.
    if (it == fake().live.end()) {
        ++fake().bad_frees;
        return SCARD_E_INVALID_PARAMETER;
    }
    delete[] static_cast<const char*>(*it);
    fake().live.erase(it);
    return 0;
}

LONG RF_PCSC_CALL fake_connect(SCARDCONTEXT ctx, LPCSTR reader, DWORD share, DWORD protocols,
                               LPSCARDHANDLE card, LPDWORD active) {
    PlatformCall& c = record("connect", static_cast<uint64_t>(ctx), {share, protocols});
    if (reader) c.reader = reader;
    if (fake().connect_rv != 0) return fake().connect_rv;
    *card = fake().next_card;
    *active = fake().connect_protocol;
    return 0;
}

LONG RF_PCSC_CALL fake_reconnect(SCARDHANDLE card, DWORD share, DWORD protocols, DWORD init,
                                 LPDWORD active) {
    record("reconnect", static_cast<uint64_t>(card), {share, protocols, init});
    if (fake().reconnect_rv != 0) return fake().reconnect_rv;
    *active = fake().reconnect_protocol;
    return 0;
}

LONG RF_PCSC_CALL fake_disconnect(SCARDHANDLE card, DWORD disposition) {
    record("disconnect", static_cast<uint64_t>(card), {disposition});
    return fake().disconnect_rv;
}

// Writes the next scripted answer into the buffer (at most `room` bytes).
LONG next_answer(LPBYTE recv, DWORD room, LPDWORD length) {
    if (fake().answers.empty()) {
        ADD_FAILURE() << "no scripted answer left";
        return SCARD_F_INTERNAL_ERROR;
    }
    ScriptedAnswer a = fake().answers.front();
    fake().answers.pop_front();
    // A scripted failure is returned before the buffer or the length is touched.
    if (a.rv != 0) return a.rv;
    // Copies at most room bytes. For example, five scripted bytes into a room of 2 copy 2 and
    // report 2, unless reported is set.
    size_t n = std::min<size_t>(a.bytes.size(), room);
    if (n) std::memcpy(recv, a.bytes.data(), n);
    *length = a.reported.value_or(static_cast<DWORD>(n));
    return 0;
}

LONG RF_PCSC_CALL fake_transmit(SCARDHANDLE card, const SCARD_IO_REQUEST* send_pci, LPCBYTE send,
                                DWORD send_length, SCARD_IO_REQUEST* recv_pci, LPBYTE recv,
                                LPDWORD recv_length) {
    PlatformCall& c = record("transmit", static_cast<uint64_t>(card), {*recv_length});
    c.pci = send_pci;
    c.sent.assign(send, send + send_length);
    EXPECT_NE(recv_pci, nullptr);
    if (recv_pci) {
        // Whatever the send record is, the receive record passed in must carry the T=0 protocol
        // number.
        EXPECT_EQ(recv_pci->dwProtocol, kFakeT0.dwProtocol);
    }
    // The caller's length serves both as the room and as the place where the answer's length is
    // written.
    return next_answer(recv, *recv_length, recv_length);
}

LONG RF_PCSC_CALL fake_control(SCARDHANDLE card, DWORD code, LPCVOID send, DWORD send_length,
                               LPVOID recv, DWORD recv_size, LPDWORD returned) {
    PlatformCall& c = record("control", static_cast<uint64_t>(card), {code, recv_size});
    const uint8_t* b = static_cast<const uint8_t*>(send);
    c.sent.assign(b, b + send_length);
    return next_answer(static_cast<LPBYTE>(recv), recv_size, returned);
}

PcscApi fake_table() {
    PcscApi api{};
    api.establish_context = fake_establish;
    api.release_context = fake_release;
    api.list_readers = fake_list;
    api.free_memory = fake_free;
    api.connect = fake_connect;
    api.reconnect = fake_reconnect;
    api.disconnect = fake_disconnect;
    api.transmit = fake_transmit;
    api.control = fake_control;
    api.pci_t0 = &kFakeT0;
    api.pci_t1 = &kFakeT1;
    api.pci_raw = &kFakeRaw;
    return api;
}

} // namespace

FakePlatform::FakePlatform() {
    // Listings left over from an earlier test are freed first, because resetting the fake drops
    // the set that tracks them.
    for (const void* p : fake().live)
        delete[] static_cast<const char*>(p);
    fake() = FakePcsc{};
    saved_ = set_pcsc(fake_table());
    reset_card_state();
}

FakePlatform::~FakePlatform() {
    set_pcsc(saved_);
    reset_card_state();
    for (const void* p : fake().live)
        delete[] static_cast<const char*>(p);
    fake().live.clear();
}

} // namespace rf::test
