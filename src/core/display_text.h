// The display text of raised values: what the run guard and `se` show for a failure.
#pragma once

#include "core/charged.h"
#include "core/value.h"

#include <string>

namespace rf {

// The lines describing a raised value, each ended by a line feed.
ChargedText failure_display_text(Value raised);
// The line (or lines) showing a failing call of `proc` with the argument list `args`;
// nothing when either is missing (args not a list).
void append_call_display(ChargedText& out, Value proc, Value args);
// The expected-type text of a type error's type id: a table name, "Instance of " and a
// structure type, or "Unknown type".
ChargedText type_id_text(Value type_id);

} // namespace rf
