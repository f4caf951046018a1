// Start-up registration of the support library's procedures.
#pragma once

namespace rf {

void register_values_procedures();    // numbers, equality, written form, output
void register_guard_procedures();     // error, the run guard, se, raising procedures
void register_text_procedures();      // split, filter, case folding, string slices
void register_file_procedures();      // read-file, write-file, read-ini-file, getLine
void register_bytelist_procedures();  // slice, list-grouping, xor, counters, genRand
void register_byteorder_procedures(); // build-word-inlst and its kin

} // namespace rf
