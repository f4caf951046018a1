// The process-wide PC/SC state in one record, CardConnection: one context, one card
// handle, the multi-string of the last reader listing and the reader names pointing into
// it, and what the card-access procedures keep between calls (the transmit's re-issue
// depth, the closure entry of the transmit procedures set-transmit-protocol makes).
#pragma once

#include "card/pcsc_api.h"
#include "core/value.h"

#include <cstddef>

namespace rf {

constexpr size_t kReaderArraySize = 128; // at most 127 names; one entry always stays null

struct CardConnection {
    SCARDCONTEXT g_hContext = 0;
    SCARDHANDLE g_hCard = 0;
    char* g_mszReaders = nullptr; // allocated by the PC/SC service, handed back by release
    char* g_readerArray[kReaderArraySize] = {};

    int reissue_depth = 0;        // re-issues (6C xx, 61 xx) of the transmit running now
    Value transmit_entry = False; // added once to set-transmit-protocol; free value: the protocol
};

// The one PC/SC state of the process.
extern CardConnection card_connection;

// Forgets the context, the card handle and the listing (without handing anything back to
// the service) and the re-issue depth. The transmit entry stays: it is made once, with
// set-transmit-protocol, and belongs to that procedure rather than to a connection.
void reset_card_connection();

} // namespace rf
