// Host procedures, their labels, and closures.
//
// Every built-in procedure is a host with numbered labels: label 0 is the procedure
// itself, further labels are inner procedures, closure entries and return points. The
// serialisation format names a label by its host's name and its id, so ids that the
// format fixes are placed with `add_label_at`.
#pragma once

#include "core/objects.h"

#include <initializer_list>
#include <span>
#include <string_view>

namespace rf {

constexpr int kAnyArgs = -1;

struct LabelSpec {
    PrimFn fn = nullptr;
    int min_args = 0;
    int max_args = kAnyArgs;
    LabelKind kind = LabelKind::Procedure;
    int nb_closed = -1;      // closure entries: the number of free values
    uint32_t frame_size = 0; // return points
    uint64_t live_slots = 0; // return points
};

// A new host named `name` (a symbol is interned for it); returns its label 0. The
// procedure is not bound to any global variable.
Value make_host(std::string_view name, PrimFn fn, int min_args, int max_args);
// A new host whose serialisation name and display name differ (the tool's stubs).
Value make_host(std::string_view host_name, std::string_view display_name, PrimFn fn, int min_args,
                int max_args);
// Adds the next label of the host whose label 0 is `main`.
Value add_label(Value main, const LabelSpec& shape);
// Adds a label with exactly this id; ids skipped on the way become return points.
Value add_label_at(Value main, uint32_t id, const LabelSpec& shape);
// The label `id` of the host whose main entry is `main`; false when there is none.
Value host_label(Value main, size_t id);
size_t host_label_count(Value main);

// A closure of the closure entry `code` with the given free values (their number must be
// the entry's nb_closed).
Value make_closure(Value code, std::span<const Value> free_values);
Value make_closure(Value code, std::initializer_list<Value> free_values);
inline Value closure_free(Value closure, size_t i) {
    return closure_obj(closure)->free_values()[i];
}
inline size_t closure_size(Value closure) {
    return closure.obj()->length;
}

// Marks a label whose procedures have no name of their own (package lambdas, promise
// thunks): they are written without a name, and a call display finds them only through
// the globals that hold them.
void make_nameless(Value label);
// The procedure's own name, the one it is written with: a symbol, or false when it has none.
Value procedure_name(Value proc);
// The name the serialisation format writes for a procedure's host (false when none).
Value procedure_host_name(Value proc);

// A built-in procedure of the system: a new host, bound to its name and registered as the
// name's primitive, so package code and serialised references both reach it.
Value define_primitive(std::string_view name, PrimFn fn, int min_args, int max_args);

constexpr int kNoStub = -1;

// One row of a procedure table: a built-in procedure, the name package code calls it by and
// the number of arguments it takes. Each area keeps its table next to its procedures.
struct ProcReg {
    std::string_view name;
    PrimFn fn;
    int min_args;
    int max_args;
    // The tool's procedures only: native stub k of the tool's module, which serialised
    // references name " start_update#k".
    int stub = kNoStub;
    // Run once with the procedure's label 0 when it is made: the labels it adds, the
    // handles kept to it.
    void (*after_make)(Value proc) = nullptr;
};
// Defines every row of `table` as a primitive, in the table's order, and runs each row's
// after-make hook as soon as its procedure is made.
void register_procedures(std::span<const ProcReg> table);

} // namespace rf
