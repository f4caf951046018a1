#include "card/card.h"
#include "card/registry_switch.h"
#include "support/call.h"
#include "support/tool_procedures.h"

namespace rf {
namespace {

// Sets the switch and drops the outcome: a missing switch shows up later as a refused
// escape command.
Value prim_tarvo_changeRegedit(Call&) {
    changeRegedit();
    return Void;
}

} // namespace

void register_registry_switch_procedures() {
    make_tool_stub(13, "tarvo-changeRegedit", prim_tarvo_changeRegedit, 0, 0);
}

} // namespace rf
