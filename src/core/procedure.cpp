/*
 * Makes host procedures, their numbered labels and closures over closure-entry labels. Hosts sit
 * in a function-local list for the whole run, and labels are heap objects that point back to their
 * host. Each label's `id` equals its position in the host's `labels` vector. define_primitive and
 * register_procedures then bind a host's label 0 as both the global value and the primitive of its
 * name.
 */
#include "core/procedure.h"

#include "core/heap.h"
#include "core/symbols.h"

#include <memory>
#include <vector>

namespace rf {
namespace {

// Held through unique_ptr so a Host keeps its address when the vector grows; every label's `host`
// pointer relies on that.
std::vector<std::unique_ptr<Host>>& hosts() {
    static std::vector<std::unique_ptr<Host>> h;
    return h;
}

Value new_label(Host* host, uint32_t id, const LabelSpec& shape) {
    auto* l = static_cast<LabelObj*>(heap_alloc(sizeof(LabelObj)));
    l->kind = Kind::Label;
    l->host = host;
    l->fn = shape.fn;
    l->id = id;
    // Only closure entries keep a free-value count; every other kind gets -1.
    l->nb_closed = shape.kind == LabelKind::ClosureEntry ? shape.nb_closed : -1;
    l->min_args = shape.min_args;
    l->max_args = shape.max_args;
    l->label_kind = shape.kind;
    l->frame_size = shape.frame_size;
    l->live_slots = shape.live_slots;
    l->display_name = False;
    return Value::object(l);
}

} // namespace

Value make_host(std::string_view host_name, std::string_view display_name, PrimFn fn, int min_args,
                int max_args) {
    hosts().push_back(std::make_unique<Host>());
    Host* host = hosts().back().get();
    host->name = intern_symbol(host_name);
    Value main = new_label(host, 0, LabelSpec{fn, min_args, max_args});
    label_obj(main)->display_name = intern_symbol(display_name);
    host->labels.push_back(main);
    return main;
}

Value make_host(std::string_view name, PrimFn fn, int min_args, int max_args) {
    return make_host(name, name, fn, min_args, max_args);
}

Value add_label(Value main, const LabelSpec& shape) {
    Host* host = label_obj(main)->host;
    // The new id is the current count, which keeps ids equal to positions; the display name is
    // copied from label 0.
    Value l = new_label(host, static_cast<uint32_t>(host->labels.size()), shape);
    label_obj(l)->display_name = label_obj(main)->display_name;
    host->labels.push_back(l);
    return l;
}

Value add_label_at(Value main, uint32_t id, const LabelSpec& shape) {
    Host* host = label_obj(main)->host;
    // Gaps are filled with placeholder return points that have no function. With labels 0 and 1
    // present, asking for id 4 adds placeholders 2 and 3, then appends 4.
    while (host->labels.size() < id)
        add_label(main, LabelSpec{nullptr, 0, 0, LabelKind::ReturnPoint});
    if (host->labels.size() == id) return add_label(main, shape);
    // Replace a placeholder return point made earlier for this id.
    Value l = new_label(host, id, shape);
    label_obj(l)->display_name = label_obj(main)->display_name;
    host->labels[id] = l;
    return l;
}

Value host_label(Value main, size_t id) {
    if (!is_label(main)) return False;
    Host* host = label_obj(main)->host;
    // False unless `main` is label 0 of its own host and `id` is within the host's labels.
    if (host->labels.empty() || host->labels[0] != main || id >= host->labels.size()) return False;
    return host->labels[id];
}

size_t host_label_count(Value main) {
    return label_obj(main)->host->labels.size();
}

Value make_closure(Value code, std::span<const Value> free_values) {
    size_t n = free_values.size();
    auto* c = static_cast<ClosureObj*>(heap_alloc(sizeof(ClosureObj) + n * sizeof(Value)));
    c->kind = Kind::Closure;
    c->length = static_cast<uint32_t>(n);
    c->code = code;
    for (size_t i = 0; i < n; ++i)
        c->free_values()[i] = free_values[i];
    return Value::object(c);
}

Value make_closure(Value code, std::initializer_list<Value> free_values) {
    return make_closure(code, std::span<const Value>(free_values.begin(), free_values.size()));
}

void make_nameless(Value label) {
    label_obj(label)->display_name = False;
}

Value procedure_name(Value proc) {
    return entry_label(proc)->display_name;
}

Value procedure_host_name(Value proc) {
    return entry_label(proc)->host->name;
}

Value define_primitive(std::string_view name, PrimFn fn, int min_args, int max_args) {
    Value proc = make_host(name, fn, min_args, max_args);
    Value sym = intern_symbol(name);
    define_global(sym, proc);
    set_global_primitive(sym, proc);
    return proc;
}

void register_procedures(std::span<const ProcReg> table) {
    for (const ProcReg& row : table) {
        Value proc = define_primitive(row.name, row.fn, row.min_args, row.max_args);
        // Each hook runs before the next row is made, in table order.
        if (row.after_make != nullptr) row.after_make(proc);
    }
}

} // namespace rf
