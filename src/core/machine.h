// The machine state of a run: the argument stack every call's arguments live on, the tail
// call a primitive asks for, the handler stack and the stack budget.
//
// A call's arguments are a window of the argument stack: `apply` puts them on top, the
// trampoline runs the call on that window, and a tail call moves its arguments down over
// the window instead of copying them elsewhere. Everything below `sp` belongs to calls
// still running; a primitive may reserve values above it (`push_args`) and hand them to
// `tail_call` as they stand. The stack never moves, so a `Call` may point into it.
#pragma once

#include "core/value.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rf {

struct Machine {
    Value* args_begin = nullptr;
    Value* sp = nullptr;         // the first free value of the argument stack
    Value* args_limit = nullptr; // past it, a call raises the stack-overflow failure
    Value* args_end = nullptr;   // the room the overflow handler may still use

    Value tail_proc = False; // the tail call asked for: procedure and arguments
    const Value* tail_args = nullptr;
    size_t tail_argc = 0;

    std::vector<Value> handlers;      // innermost last
    uint64_t next_token = 1;          // of the next escape
    Value escape_entry = False;       // the closure entry of the handlers that escape
    const char* stack_base = nullptr; // near the base of the thread's stack
    size_t stack_budget = 0;          // bytes the logic may use
    const char* stack_low = nullptr;  // frames strictly between these are within budget
    const char* stack_high = nullptr;
    bool in_overflow_grace = false;
};

// The one machine of the run.
extern Machine machine_state;

// Reserves `n` values on top of the argument stack and returns them; they stay reserved
// until the call running now returns. Raises the stack-overflow failure when the whole
// stack is full.
Value* push_args_slow(size_t n);
inline Value* push_args(size_t n) {
    Machine& m = machine_state;
    // Signed: while the overflow handler runs, the top may lie past the limit.
    if (m.args_limit - m.sp < static_cast<std::ptrdiff_t>(n)) [[unlikely]]
        return push_args_slow(n);
    Value* p = m.sp;
    m.sp += n;
    return p;
}

// Calls `proc` with the `n` values on top of the argument stack as its arguments (a
// non-tail call); they are consumed: the top is below them again when it returns.
Value apply_top(Value proc, size_t n);

// Runs the tail call that a procedure entered directly asked for (its `tail_call`) as a
// non-tail call instead: its arguments move down to `base`, above which nothing is still
// needed, and the top is back at `base` when it returns.
Value run_asked_tail_call(Value* base);

} // namespace rf
