#include "support/call.h"
#include "tool/tool.h"

namespace rf {

// The connect step: a shared connect with the defaults; when that raises anything, the
// failure is dropped and one direct connect is made through SCardConnect-withsafe.
void connect_reader() {
    Value name = run_state().selected_reader;
    Value dropped;
    if (catch_raised([&] { call_global("tarvo-SCardConnect", {name}); }, dropped)) return;
    call_global("SCardConnect-withsafe", {name});
}

} // namespace rf
