#include "card/native_state.h"

namespace rf {

SCARDCONTEXT g_hContext = 0;
SCARDHANDLE g_hCard = 0;
char* g_mszReaders = nullptr;
char* g_readerArray[kReaderArraySize] = {};

int g_reissue_depth = 0;
Value g_transmit_entry = False;

} // namespace rf
