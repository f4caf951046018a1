// A fake PC/SC platform for the card tests: it stands behind the layer's function table,
// records every call with what was sent, and answers as each test scripts it.
#pragma once

#include "card/pcsc_api.h"
#include "core/objects.h"
#include "helpers/card_state.h"
#include "helpers/test_values.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rf::test {

struct PlatformCall {
    std::string fn;                    // establish, release, list, free, connect, reconnect, ...
    uint64_t target = 0;               // the context or card handle passed
    std::vector<uint64_t> nums;        // the numeric arguments, in order
    std::optional<std::string> reader; // connect: the reader name (none for a null name)
    std::vector<uint8_t> sent;         // transmit, control: the command bytes
    const void* pci = nullptr;         // transmit: the send protocol record
    const void* memory = nullptr;      // free: the memory handed back
};

struct ScriptedAnswer {
    LONG rv = 0;
    std::vector<uint8_t> bytes;
    std::optional<DWORD> reported; // the length reported, when not the number of bytes
};

struct FakePcsc {
    std::vector<PlatformCall> calls;
    LONG establish_rv = 0;
    SCARDCONTEXT next_context = 0x5C0;
    LONG list_rv = 0;
    std::string listing;                 // the multi-string the listing hands out
    std::optional<DWORD> listing_length; // reported length (default: listing's size)
    LONG connect_rv = 0;
    SCARDHANDLE next_card = 0xCA4D;
    DWORD connect_protocol = 2;
    LONG reconnect_rv = 0;
    DWORD reconnect_protocol = 1;
    LONG disconnect_rv = 0;
    LONG release_rv = 0;
    std::deque<ScriptedAnswer> answers; // transmit and control answers, in order
    std::set<const void*> live;         // listings handed out and not yet freed
    int bad_frees = 0;                  // frees of memory that was not live

    std::vector<std::string> fns() const; // the names of the calls made
    size_t count(std::string_view fn) const;
    const PlatformCall& last(std::string_view fn) const;
};

FakePcsc& fake();
// The fake's own protocol records.
extern const SCARD_IO_REQUEST kFakeT0, kFakeT1, kFakeRaw;

// For the lifetime of a test: the fake platform behind the table, a fresh native state
// and the start binding of tarvo-SCardTransmit.
class FakePlatform {
  public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

  private:
    PcscApi saved_;
};

} // namespace rf::test
