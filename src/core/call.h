// Calling procedures: the one calling convention, the trampoline, raising and handlers.
//
// A primitive receives a `Call` (the procedure called and its arguments) and returns
// either its value or `tail_call(...)`, which makes the trampoline in `apply` continue
// with that call in constant stack. A failure is raised as a value: C++ code calls
// `raise`, and the `apply` boundary of the failing call hands the value to the current
// handler; a handler that returns makes its value the result of that call. Handlers
// that escape (the run guard) throw an `EscapeSignal` to their own frame.
#pragma once

#include "core/machine.h"
#include "core/objects.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace rf {

struct Call {
    Value self;        // the procedure called (a label or a closure)
    const Value* argv; // the arguments
    size_t argc;

    size_t size() const { return argc; }
    // The number of arguments, the last position.
    int arg_count() const { return static_cast<int>(argc); }
    // The argument at position `pos`, counted from 1 as failures name it.
    Value arg(int pos) const { return argv[static_cast<size_t>(pos - 1)]; }
    // The argument at position `pos` (from 1), or `fallback` when it was not given or is
    // the absent value.
    Value arg_or(int pos, Value fallback) const {
        auto i = static_cast<size_t>(pos - 1);
        return i < argc && argv[i] != Absent ? argv[i] : fallback;
    }
    std::span<const Value> args() const { return {argv, argc}; }
    // The arguments from position `pos` (counted from 1) to the last.
    std::span<const Value> args_from(int pos) const {
        return args().subspan(static_cast<size_t>(pos - 1));
    }
    Value args_list() const; // a fresh list of the arguments
    // Free value i of the called closure.
    Value free(size_t i) const { return static_cast<ClosureObj*>(self.obj())->free_values()[i]; }
};

// Calls `proc` with `args` and returns its value (a non-tail call).
Value apply(Value proc, std::span<const Value> args);
Value apply(Value proc, std::initializer_list<Value> args);
// Asks the running trampoline to call `proc` with `args` next; return its result from a
// primitive: `return tail_call(p, {a, b});`.
inline Value tail_call(Value proc, std::span<const Value> args) {
    Machine& m = machine_state;
    size_t n = args.size();
    m.tail_proc = proc;
    m.tail_argc = n;
    if (args.data() + n == m.sp) {
        // Already on top of the stack: the trampoline moves them down as they are.
        m.tail_args = args.data();
    } else {
        Value* top = push_args(n);
        for (size_t i = 0; i < n; ++i)
            top[i] = args[i];
        m.tail_args = top;
    }
    return Value::special(Special::TailCall);
}
inline Value tail_call(Value proc, std::initializer_list<Value> args) {
    return tail_call(proc, std::span<const Value>(args.begin(), args.size()));
}

// Calls the procedure bound to the global `name` at this moment (so a re-binding takes
// effect at the next call). An unbound name raises the unbound-variable failure.
Value call_global(std::string_view name, std::span<const Value> args);
Value call_global(std::string_view name, std::initializer_list<Value> args);
Value call_global(Value sym, std::span<const Value> args);
Value call_global(Value sym, std::initializer_list<Value> args);
// The current value of the global `name`; raises the unbound-variable failure when unbound.
Value global_ref(std::string_view name);

// ---- raising ----
struct RaiseSignal {
    Value value;
};
struct EscapeSignal {
    uint64_t token;
    Value value;
};
// Thrown by C++ code that must not continue after a raise that a handler answered with a
// value (the native glue's error entries): the nearest enclosing call returns `value`.
struct ReturnSignal {
    Value value;
};
// Thrown when a value is raised with no handler installed at all.
struct UncaughtSignal {
    Value value;
};

[[noreturn]] void raise(Value v);
// Hands `v` to the current handler (which runs with the handlers outside it) and returns
// what the handler returns.
Value handle_raised(Value v);

// Installs `handler` (a procedure of one argument) for the lifetime of the scope.
class HandlerScope {
  public:
    explicit HandlerScope(Value handler);
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

  private:
    size_t depth_;
};

uint64_t new_escape_token();

// ---- stack depth ----
// Declares the current thread's stack: the address of a local near its base and the
// number of bytes the logic may use before the stack-overflow failure is raised.
void set_stack_budget(const void* base, size_t bytes);
// Runs `fn` on a new thread with a large stack, and waits for it.
void run_with_large_stack(void (*fn)(void*), void* arg);

} // namespace rf

#include <functional>

namespace rf {

// Runs `body` with a handler that catches whatever it raises: returns true when `body`
// finished, or false with the raised value in `raised`, after leaving `body` at once.
bool catch_raised(const std::function<void()>& body, Value& raised);

} // namespace rf
