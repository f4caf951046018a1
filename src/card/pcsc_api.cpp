/*
 * Keeps the PC/SC function table that the native operations call through. system_pcsc builds the
 * platform table once, taking the ANSI entry points on Windows. The table in use starts as a copy
 * of it, and set_pcsc replaces that copy and returns the one it replaced so a caller can put it
 * back.
 */
#include "card/pcsc_api.h"

namespace rf {
namespace {

PcscApi make_system_table() {
    PcscApi api{};
    api.establish_context = SCardEstablishContext;
    api.release_context = SCardReleaseContext;
#ifdef _WIN32
    api.list_readers = SCardListReadersA;
    api.connect = SCardConnectA;
#else
    api.list_readers = SCardListReaders;
    api.connect = SCardConnect;
#endif
    api.free_memory = SCardFreeMemory;
    api.reconnect = SCardReconnect;
    api.disconnect = SCardDisconnect;
    api.transmit = SCardTransmit;
    api.control = SCardControl;
    api.pci_t0 = SCARD_PCI_T0;
    api.pci_t1 = SCARD_PCI_T1;
    api.pci_raw = SCARD_PCI_RAW;
    return api;
}

PcscApi& current() {
    static PcscApi api = system_pcsc();
    return api;
}

} // namespace

const PcscApi& system_pcsc() {
    static const PcscApi api = make_system_table();
    return api;
}

const PcscApi& pcsc() {
    return current();
}

PcscApi set_pcsc(const PcscApi& api) {
    PcscApi previous = current();
    current() = api;
    return previous;
}

} // namespace rf
