// The platform's PC/SC interface, reached through one table of function pointers.
//
// Every smart-card call of the tool goes through `pcsc()`, so tests can put a fake
// platform behind it that records what is sent and scripts the answers.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winscard.h>
#define RF_PCSC_CALL WINAPI
#else
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>
#define RF_PCSC_CALL
#endif

#include <cstdint>

namespace rf {

struct PcscApi {
    LONG(RF_PCSC_CALL* establish_context)
    (DWORD scope, LPCVOID reserved1, LPCVOID reserved2, LPSCARDCONTEXT context);
    LONG(RF_PCSC_CALL* release_context)(SCARDCONTEXT context);
    LONG(RF_PCSC_CALL* list_readers)
    (SCARDCONTEXT context, LPCSTR groups, LPSTR readers, LPDWORD length);
    LONG(RF_PCSC_CALL* free_memory)(SCARDCONTEXT context, LPCVOID memory);
    LONG(RF_PCSC_CALL* connect)
    (SCARDCONTEXT context, LPCSTR reader, DWORD share_mode, DWORD preferred_protocols,
     LPSCARDHANDLE card, LPDWORD active_protocol);
    LONG(RF_PCSC_CALL* reconnect)
    (SCARDHANDLE card, DWORD share_mode, DWORD preferred_protocols, DWORD initialization,
     LPDWORD active_protocol);
    LONG(RF_PCSC_CALL* disconnect)(SCARDHANDLE card, DWORD disposition);
    LONG(RF_PCSC_CALL* transmit)
    (SCARDHANDLE card, const SCARD_IO_REQUEST* send_pci, LPCBYTE send, DWORD send_length,
     SCARD_IO_REQUEST* recv_pci, LPBYTE recv, LPDWORD recv_length);
    LONG(RF_PCSC_CALL* control)
    (SCARDHANDLE card, DWORD control_code, LPCVOID send, DWORD send_length, LPVOID recv,
     DWORD recv_size, LPDWORD returned_length);
    // The platform's protocol control records for T=0, T=1 and raw transmission.
    const SCARD_IO_REQUEST* pci_t0;
    const SCARD_IO_REQUEST* pci_t1;
    const SCARD_IO_REQUEST* pci_raw;
};

// The table in use (the platform's own unless a test replaced it).
const PcscApi& pcsc();
// The platform's own table.
const PcscApi& system_pcsc();
// Puts `api` in use and returns the table that was in use.
PcscApi set_pcsc(const PcscApi& api);

// The escape function that carries the reader's vendor commands.
constexpr uint32_t kEscapeFunction = 3500;

// Control code of a control function number on Windows: 0x310000 | (function << 2).
constexpr uint32_t windows_control_code(uint32_t function) {
    return 0x310000u | (function << 2);
}
// Control code on pcsc-lite: 0x42000000 + function; its CCID driver takes escape
// commands on function 1, so the escape function maps there.
constexpr uint32_t pcsclite_control_code(uint32_t function) {
    return 0x42000000u + (function == kEscapeFunction ? 1u : function);
}
// The control code of the platform the tool is built for.
constexpr uint32_t control_code(uint32_t function) {
#ifdef _WIN32
    return windows_control_code(function);
#else
    return pcsclite_control_code(function);
#endif
}

} // namespace rf
