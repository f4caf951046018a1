// The procedures over plain values: arithmetic, comparison, number conversion, identity
// and equality, and output to standard output.
#pragma once

namespace rf {

void register_value_procedures();

} // namespace rf
