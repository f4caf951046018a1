// The process-wide PC/SC state of the native layer: one context, one card handle, the
// multi-string of the last reader listing and the reader names pointing into it.
#pragma once

#include "card/pcsc_api.h"

#include <cstddef>

namespace rf {

constexpr size_t kReaderArraySize = 128; // at most 127 names; one entry always stays null

extern SCARDCONTEXT g_hContext;
extern SCARDHANDLE g_hCard;
extern char* g_mszReaders; // allocated by the PC/SC service, handed back by release
extern char* g_readerArray[kReaderArraySize];

} // namespace rf
