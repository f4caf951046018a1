/*
 * Runs procedure calls for the native library. apply copies the arguments into a small inline
 * vector and hands them to a trampoline, which loops for as long as a callee returns the TailCall
 * marker; each time it takes the procedure and arguments that tail_call parked in the one shared
 * Machine. A raised value goes to the innermost handler on the Machine's handler stack, which
 * HandlerScope pushes and trims, and catch_raised installs a handler that escapes back to it with
 * a token. Stack depth is measured against a budget from set_stack_budget, which
 * run_with_large_stack sets for a large new thread.
 */
#include "support/call.h"

#include "platform/sys.h"
#include "support/failures.h"
#include "support/list.h"
#include "support/procedure.h"
#include "support/symbols.h"

#include <boost/container/small_vector.hpp>

#include <stdexcept>
#include <vector>

namespace rf {
namespace {

using ArgVector = boost::container::small_vector<Value, 8>;

// Shared by every call. tail_proc and tail_args hold a pending tail call only between tail_call
// returning the marker and run_calls picking it up.
struct Machine {
    Value tail_proc = False;
    ArgVector tail_args;
    std::vector<Value> handlers;
    // Incremented for each new escape token, so each catch_raised gets a different one.
    uint64_t next_token = 1;
    const char* stack_base = nullptr;
    size_t stack_budget = 0;
    bool in_overflow_grace = false;
};

Machine& machine() {
    static Machine m;
    return m;
}

// 2 MB that the stack-overflow handler may use beyond the budget. run_with_large_stack takes it
// off the budget so that the grace still fits inside the thread's stack.
constexpr size_t kOverflowGrace = size_t{2} << 20;

// Takes the absolute distance between the recorded base and this frame, so the measure holds
// whichever way the stack grows.
size_t stack_used(const Machine& m) {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    return m.stack_base > here ? static_cast<size_t>(m.stack_base - here)
                               : static_cast<size_t>(here - m.stack_base);
}

// True when the logic has used its stack budget. While the handler of a stack overflow
// runs it gets a little extra room; an overflow inside that room ends the run.
bool stack_exhausted() {
    Machine& m = machine();
    // Until set_stack_budget has recorded a base, depth is never checked.
    if (m.stack_base == nullptr) return false;
    size_t used = stack_used(m);
    if (used < m.stack_budget) return false;
    if (!m.in_overflow_grace) return true;
    // With a budget of 1 MB, 2.5 MB in use still passes during the grace. Past budget plus 2 MB
    // the overflow cannot be handled again, so it goes out uncaught.
    if (used < m.stack_budget + kOverflowGrace) return false;
    throw UncaughtSignal{stack_overflow_object()};
}

// The overflowing call's value is what the handler of the stack-overflow failure returns.
Value handle_stack_overflow() {
    machine().in_overflow_grace = true;
    // Reset clears the flag on return and on exception alike, so a later overflow is handled
    // afresh.
    struct Reset {
        ~Reset() { machine().in_overflow_grace = false; }
    } reset;
    return handle_raised(stack_overflow_object());
}

// A negative max_args leaves the count unbounded; for example, min 1 and max -1 accept one
// argument or more.
bool arity_fits(const LabelObj* l, size_t argc) {
    if (argc < static_cast<size_t>(l->min_args)) return false;
    return l->max_args < 0 || argc <= static_cast<size_t>(l->max_args);
}

Value list_of(const ArgVector& args) {
    return list_from({args.data(), args.size()});
}

// The trampoline: runs the call and every tail call it asks for.
Value run_calls(Value proc, ArgVector& args) {
    Machine& m = machine();
    for (;;) {
        if (!is_procedure(proc))
            return handle_raised(
                make_nonprocedure_operator_exception(proc, list_of(args), False, False));
        LabelObj* l = entry_label(proc);
        // A label without a function is reported the same way as a call with the wrong number of
        // arguments.
        if (l->fn == nullptr || !arity_fits(l, args.size()))
            return handle_raised(make_wrong_number_of_arguments_exception(proc, list_of(args)));
        // c points into args. args stays unchanged during the call because tail_call writes only
        // to tail_args.
        Call c{proc, args.data(), args.size()};
        Value r;
        // A RaiseSignal goes to the handler, and the handler's value becomes this call's result. A
        // ReturnSignal delivers its value directly.
        try {
            r = l->fn(c);
        } catch (RaiseSignal& s) {
            return handle_raised(s.value);
        } catch (ReturnSignal& s) {
            return s.value;
        }
        if (!r.is(Special::TailCall)) return r;
        proc = m.tail_proc;
        // The swap moves the parked arguments into args without copying elements. Clearing then
        // empties tail_args, which now holds the finished call's arguments, ready for the next
        // tail_call.
        args.swap(m.tail_args);
        m.tail_args.clear();
    }
}

} // namespace

Value Call::args_list() const {
    return list_from(args());
}

Value Call::free(size_t i) const {
    return closure_free(self, i);
}

Value apply(Value proc, std::span<const Value> args) {
    // Depth is checked once per apply, not per tail call, because tail calls loop inside run_calls
    // without deepening the stack.
    if (stack_exhausted()) return handle_stack_overflow();
    // The copy is needed because run_calls swaps its vector with tail_args.
    ArgVector buf(args.begin(), args.end());
    return run_calls(proc, buf);
}

Value apply(Value proc, std::initializer_list<Value> args) {
    return apply(proc, std::span<const Value>(args.begin(), args.size()));
}

Value tail_call(Value proc, std::span<const Value> args) {
    Machine& m = machine();
    m.tail_proc = proc;
    m.tail_args.assign(args.begin(), args.end());
    return Value::special(Special::TailCall);
}

Value tail_call(Value proc, std::initializer_list<Value> args) {
    return tail_call(proc, std::span<const Value>(args.begin(), args.size()));
}

Value call_global(Value sym, std::span<const Value> args) {
    Value proc = global_value(sym);
    // If a handler answers the unbound-global raise with a value, that value is applied in place
    // of the procedure.
    if (proc.is_unbound()) proc = handle_raised(make_unbound_global_exception(False, False, sym));
    return apply(proc, args);
}

Value call_global(std::string_view name, std::span<const Value> args) {
    return call_global(intern_symbol(name), args);
}

Value call_global(std::string_view name, std::initializer_list<Value> args) {
    return call_global(intern_symbol(name), std::span<const Value>(args.begin(), args.size()));
}

Value global_ref(std::string_view name) {
    Value sym = intern_symbol(name);
    Value v = global_value(sym);
    if (v.is_unbound()) return handle_raised(make_unbound_global_exception(False, False, sym));
    return v;
}

void raise(Value v) {
    throw RaiseSignal{v};
}

Value handle_raised(Value v) {
    Machine& m = machine();
    if (m.handlers.empty()) throw UncaughtSignal{v};
    // The handler is popped while it runs, so a raise inside it goes to the next outer handler
    // rather than back to itself. Restore pushes it back afterwards, even on exception.
    Value handler = m.handlers.back();
    m.handlers.pop_back();
    struct Restore {
        Value h;
        ~Restore() { machine().handlers.push_back(h); }
    } restore{handler};
    return apply(handler, {v});
}

// The depth is recorded before the push. The destructor cuts the stack back to that depth, which
// also drops any handlers pushed inside the scope and left there.
HandlerScope::HandlerScope(Value handler) : depth_(machine().handlers.size()) {
    machine().handlers.push_back(handler);
}

HandlerScope::~HandlerScope() {
    machine().handlers.resize(depth_);
}

uint64_t new_escape_token() {
    return machine().next_token++;
}

void set_stack_budget(const void* base, size_t bytes) {
    machine().stack_base = static_cast<const char*>(base);
    machine().stack_budget = bytes;
}

namespace {

struct ThreadStart {
    void (*fn)(void*);
    void* arg;
    size_t budget;
};

void thread_main(void* p) {
    auto* start = static_cast<ThreadStart*>(p);
    // The address of a local in the thread's first frame marks the stack base.
    char base = 0;
    set_stack_budget(&base, start->budget);
    start->fn(start->arg);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer cannot unwind through stacks beyond about 64 MB.
constexpr size_t kStack = size_t{48} << 20;
#else
constexpr size_t kStack = size_t{256} << 20;
#endif

void run_with_large_stack(void (*fn)(void*), void* arg) {
    // Leaves an eighth of the stack plus the grace unused. With 256 MB that is 256 - 32 - 2 = 222
    // MB of budget.
    ThreadStart start{fn, arg, kStack - kStack / 8 - kOverflowGrace};
    // A true result ends here. Otherwise fn runs on the calling thread.
    if (sys::run_on_new_thread(thread_main, &start, kStack)) return;
    // Fall back to the calling thread with a conservative budget.
    char base = 0;
    // The calling thread's stack may be small (1 MB by default on Windows).
    set_stack_budget(&base, size_t{512} << 10);
    fn(arg);
}

} // namespace rf

namespace rf {
namespace {

// Free value 0 of the closure holds the token. The raised value c[0] is thrown with it up to the
// catch_raised that made the closure.
Value escape_to_catcher(Call& c) {
    throw EscapeSignal{static_cast<uint64_t>(c.free(0).fixnum_value()), c[0]};
}

Value escape_entry() {
    // Built once on first use and shared by every catch_raised.
    static Value entry = [] {
        Value main = make_host("##catch-escape", escape_to_catcher, 1, 1);
        return add_label(main, LabelSpec{escape_to_catcher, 1, 1, LabelKind::ClosureEntry, 1});
    }();
    return entry;
}

} // namespace

// Returns true when body finishes. When a raise reaches this handler, it returns false and stores
// the raised value in `raised`. Escapes carrying another token belong to an outer catch_raised and
// are rethrown.
bool catch_raised(const std::function<void()>& body, Value& raised) {
    uint64_t token = new_escape_token();
    Value handler = make_closure(escape_entry(), {Value::fixnum(static_cast<intptr_t>(token))});
    try {
        // The scope sits inside the try, so its handler is already removed when the catch runs.
        HandlerScope scope(handler);
        body();
        return true;
    } catch (EscapeSignal& e) {
        if (e.token != token) throw;
        raised = e.value;
        return false;
    }
}

} // namespace rf
