#include "core/call.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/machine.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace rf {

namespace {

constexpr size_t kOverflowGrace = size_t{2} << 20;
// The argument stack: room for far deeper nesting than the thread's stack allows, and past
// the limit enough for the overflow handler and one call of the longest argument list.
constexpr size_t kArgStackValues = sizeof(void*) == 4 ? size_t{2} << 20 : size_t{4} << 20;
constexpr size_t kArgGraceValues = size_t{64} << 10;

// The machine with its argument stack allocated (pages are only touched when used).
Machine new_machine() {
    Machine m;
    auto* p = static_cast<Value*>(std::malloc(kArgStackValues * sizeof(Value)));
    if (p == nullptr) std::abort();
    m.args_begin = m.sp = p;
    m.args_end = p + kArgStackValues;
    m.args_limit = m.args_end - kArgGraceValues;
    return m;
}

} // namespace

Machine machine_state = new_machine();

namespace {

// An overflow inside the room the overflow handler gets: no handler is left to answer it,
// so the run ends with it.
[[noreturn]] void end_run_with_stack_overflow() {
    throw UncaughtSignal{stack_overflow_object()};
}

size_t stack_used(const Machine& m) {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    return m.stack_base > here ? static_cast<size_t>(m.stack_base - here)
                               : static_cast<size_t>(here - m.stack_base);
}

// True when the logic has used its stack budget. While the handler of a stack overflow
// runs it gets a little extra room; an overflow inside that room ends the run.
[[gnu::noinline]] bool stack_budget_used(Machine& m) {
    if (m.stack_base == nullptr) return false;
    size_t used = stack_used(m);
    if (used < m.stack_budget) return false;
    if (!m.in_overflow_grace) return true;
    if (used < m.stack_budget + kOverflowGrace) return false;
    end_run_with_stack_overflow();
}

// The usual case in two comparisons: the frame lies well inside the budget.
inline bool stack_exhausted(Machine& m) {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (here > m.stack_low && here < m.stack_high) [[likely]]
        return false;
    return stack_budget_used(m);
}

// The overflowing call's value is what the handler of the stack-overflow failure returns.
[[gnu::noinline]] Value handle_stack_overflow() {
    machine_state.in_overflow_grace = true;
    struct Reset {
        ~Reset() { machine_state.in_overflow_grace = false; }
    } reset;
    return handle_raised(stack_overflow_object());
}

// True when `n` more arguments fit below the limit (or, while the overflow handler runs,
// in the room past it). The distances are signed: while the handler runs, the top may lie
// past the limit.
inline bool args_fit(Machine& m, size_t n) {
    auto want = static_cast<std::ptrdiff_t>(n);
    if (m.args_limit - m.sp >= want) [[likely]]
        return true;
    Value* top = m.in_overflow_grace ? m.args_end : m.args_limit;
    if (top - m.sp >= want) return true;
    if (m.in_overflow_grace) end_run_with_stack_overflow();
    return false;
}

// The value of a call of something that is no procedure, or of a procedure with the
// wrong number of arguments: what the handler of the raised failure returns.
[[gnu::noinline]] Value refuse_call(Value proc, const Value* args, size_t n) {
    Value list = list_from({args, n});
    if (!is_procedure(proc))
        return handle_raised(make_nonprocedure_operator_exception(proc, list, False, False));
    return handle_raised(make_wrong_number_of_arguments_exception(proc, list));
}

// The entry label of a procedure, or nullptr for a value that is no procedure.
inline LabelObj* procedure_entry(Value proc) {
    if (!proc.is_object()) return nullptr;
    Object* o = proc.obj();
    if (o->kind == Kind::Label) return static_cast<LabelObj*>(o);
    if (o->kind == Kind::Closure) return label_obj(static_cast<ClosureObj*>(o)->code);
    return nullptr;
}

// Puts the argument stack's top back where it was when the scope began.
struct RestoreTop {
    Machine& m;
    Value* top;
    ~RestoreTop() { m.sp = top; }
};

// The trampoline: runs the call on the window of `n` arguments at `base`, and every tail
// call it asks for on the same window.
Value run_calls(Machine& m, Value proc, Value* base, size_t n) {
    for (;;) {
        m.sp = base + n;
        LabelObj* l = procedure_entry(proc);
        if (l == nullptr || l->fn == nullptr || !label_accepts(l, n)) [[unlikely]]
            return refuse_call(proc, base, n);
        Call c{proc, base, n};
        Value r;
        try {
            r = l->fn(c);
        } catch (RaiseSignal& s) {
            return handle_raised(s.value);
        } catch (ReturnSignal& s) {
            return s.value;
        } catch (std::bad_alloc&) {
            // Memory the system refused to C++ code is the heap running out too.
            return handle_raised(heap_overflow_object());
        }
        if (!r.is(Special::TailCall)) return r;
        proc = m.tail_proc;
        n = m.tail_argc;
        const Value* from = m.tail_args;
        if (from >= base) {
            // Down over the window (or in place): a forward copy is safe.
            for (size_t i = 0; i < n; ++i)
                base[i] = from[i];
        } else {
            std::memmove(base, from, n * sizeof(Value));
        }
    }
}

} // namespace

// Past the limit: every call checks the limit on entry (and overflows there, with the
// handler's extra room), so values reserved between calls may use the room beyond it.
Value* push_args_slow(size_t n) {
    Machine& m = machine_state;
    if (m.args_end - m.sp < static_cast<std::ptrdiff_t>(n)) {
        if (m.in_overflow_grace) end_run_with_stack_overflow();
        raise(stack_overflow_object());
    }
    Value* p = m.sp;
    m.sp += n;
    return p;
}

Value Call::args_list() const {
    return list_from(args());
}

Value apply(Value proc, std::span<const Value> args) {
    Machine& m = machine_state;
    size_t n = args.size();
    if (stack_exhausted(m) || !args_fit(m, n)) [[unlikely]]
        return handle_stack_overflow();
    Value* base = m.sp;
    RestoreTop restore{m, base};
    std::copy(args.begin(), args.end(), base);
    return run_calls(m, proc, base, n);
}

namespace {

// A non-tail call on the `n` arguments on top of the argument stack, at `base`.
inline Value call_on_top(Machine& m, Value proc, Value* base, size_t n) {
    RestoreTop restore{m, base};
    // The arguments were reserved past the limit, or the thread's stack is used up.
    if ((m.sp > m.args_limit && !m.in_overflow_grace) || stack_exhausted(m)) [[unlikely]]
        return handle_stack_overflow();
    return run_calls(m, proc, base, n);
}

} // namespace

Value apply_top(Value proc, size_t n) {
    Machine& m = machine_state;
    return call_on_top(m, proc, m.sp - n, n);
}

Value run_asked_tail_call(Value* base) {
    Machine& m = machine_state;
    size_t n = m.tail_argc;
    std::memmove(base, m.tail_args, n * sizeof(Value));
    m.sp = base + n;
    return call_on_top(m, m.tail_proc, base, n);
}

Value apply(Value proc, std::initializer_list<Value> args) {
    return apply(proc, std::span<const Value>(args.begin(), args.size()));
}

Value call_global(Value sym, std::span<const Value> args) {
    Value proc = global_value(sym);
    if (proc.is_unbound()) proc = handle_raised(make_unbound_global_exception(False, False, sym));
    return apply(proc, args);
}

Value call_global(Value sym, std::initializer_list<Value> args) {
    return call_global(sym, std::span<const Value>(args.begin(), args.size()));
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
    Machine& m = machine_state;
    if (m.handlers.empty()) throw UncaughtSignal{v};
    Value handler = m.handlers.back();
    m.handlers.pop_back();
    struct Restore {
        Value h;
        ~Restore() { machine_state.handlers.push_back(h); }
    } restore{handler};
    return apply(handler, {v});
}

HandlerScope::HandlerScope(Value handler) : depth_(machine_state.handlers.size()) {
    machine_state.handlers.push_back(handler);
}

HandlerScope::~HandlerScope() {
    machine_state.handlers.resize(depth_);
}

uint64_t new_escape_token() {
    return machine_state.next_token++;
}

void set_stack_budget(const void* base, size_t bytes) {
    Machine& m = machine_state;
    m.stack_base = static_cast<const char*>(base);
    m.stack_budget = bytes;
    // The stack grows down on every target; a frame above the base is checked in full.
    auto b = reinterpret_cast<uintptr_t>(base);
    m.stack_low = reinterpret_cast<const char*>(b > bytes ? b - bytes : 0);
    m.stack_high = m.stack_base;
}

namespace {

struct ThreadStart {
    void (*fn)(void*);
    void* arg;
    size_t budget;
};

void thread_main(void* p) {
    auto* start = static_cast<ThreadStart*>(p);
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
    ThreadStart start{fn, arg, kStack - kStack / 8 - kOverflowGrace};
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

Value escape_to_catcher(Call& c) {
    throw EscapeSignal{static_cast<uint64_t>(c.free(0).fixnum_value()), c.arg(1)};
}

// Made at the first catch; the machine keeps it for the run.
Value escape_entry() {
    Machine& m = machine_state;
    if (m.escape_entry.is_false()) {
        Value main = make_host("##catch-escape", escape_to_catcher, 1, 1);
        m.escape_entry =
            add_label(main, LabelSpec{escape_to_catcher, 1, 1, LabelKind::ClosureEntry, 1});
    }
    return m.escape_entry;
}

} // namespace

bool catch_raised(const std::function<void()>& body, Value& raised) {
    uint64_t token = new_escape_token();
    Value handler = make_closure(escape_entry(), {Value::fixnum(static_cast<intptr_t>(token))});
    try {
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
