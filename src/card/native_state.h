// The process-wide PC/SC state: one context, one card handle, the multi-string of the last
// reader listing and the reader names pointing into it, and what the card-access
// procedures keep between calls (the transmit's re-issue depth, the closure entry of the
// transmit procedures set-transmit-protocol makes).
#pragma once

#include "card/pcsc_api.h"
#include "support/value.h"

#include <cstddef>

namespace rf {

constexpr size_t kReaderArraySize = 128; // at most 127 names; one entry always stays null

extern SCARDCONTEXT g_hContext;
extern SCARDHANDLE g_hCard;
extern char* g_mszReaders; // allocated by the PC/SC service, handed back by release
extern char* g_readerArray[kReaderArraySize];

extern int g_reissue_depth;    // re-issues (6C xx, 61 xx) of the transmit running now
extern Value g_transmit_entry; // added once to set-transmit-protocol; free value: the protocol

} // namespace rf
