// Byte lists and counters: slice, list-grouping, XOR, make-u8list, make-counter, genRand.
#pragma once

#include "core/call.h"

#include <cstdint>

namespace rf {

// The combined multiple recursive generator MRG32k3a.
class Mrg32k3a {
  public:
    // The fixed state every run starts from.
    Mrg32k3a();
    Mrg32k3a(const uint64_t (&seed)[6]);
    // The next value of the generator's sequence, in 1..m1 (m1 = 4294967087).
    uint64_t next();
    // The next draw mapped uniformly onto 0..n-1 (n at most 2^20).
    uint32_t below(uint32_t n);

    static constexpr uint64_t m1 = 4294967087;
    static constexpr uint64_t m2 = 4294944443;

  private:
    int64_t s1_[3];
    int64_t s2_[3];
};

// The process-wide generator; it is never reseeded.
Mrg32k3a& random_source();

Value prim_slice(Call& c);
Value prim_list_grouping(Call& c);
Value prim_lst_xor(Call& c);
Value prim_make_xor_fromlist(Call& c);
Value prim_make_u8list(Call& c);
Value prim_make_counter(Call& c);
Value prim_genRand(Call& c);

// Registration hooks: the closure entry of counters, and the procedure `slice` was made as.
void set_counter_host(Value make_counter_main);
void set_slice_procedure(Value slice);

} // namespace rf
