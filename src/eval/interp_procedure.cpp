// Interpreted procedures: the seven lambda executors, entering a procedure (argument
// counting and binding into a new frame), entry hooks and their thunks.
//
// An interpreted procedure is a closure of its lambda executor's entry (id 4) over the
// lambda node, itself and the environment it was made in.
#include "eval/evaluator.h"

#include "support/failures.h"
#include "support/list.h"
#include "support/procedure.h"
#include "support/symbols.h"

#include <boost/container/small_vector.hpp>

#include <array>

namespace rf::eval {
namespace {

using Args = boost::container::small_vector<Value, 8>;

constexpr uint32_t kCreateStepId = 2;
constexpr uint32_t kEntryId = 4;
constexpr size_t kStepCreate = 3;

enum class Shape { Req0, Req1, Req2, Req3, Req, Rest, Full };

// The smallest node each shape can run: body, its words, entry hook and names.
size_t min_node_length(Shape s) {
    switch (s) {
    case Shape::Req0:
    case Shape::Req1:
    case Shape::Req2:
    case Shape::Req3:
        return 8;
    case Shape::Req:
    case Shape::Rest:
        return 9;
    case Shape::Full:
        return 13;
    }
    return 13;
}

Value args_from_list(Value l, Args& out) {
    for (; is_pair(l); l = cdr(l))
        out.push_back(car(l));
    return l;
}

Value raise_entry_failure(const char* raiser, Value self, std::span<const Value> args) {
    return tail_call_global(raiser, {self, list_from(args)});
}

Value wrong_count(Value self, std::span<const Value> args) {
    return raise_entry_failure("##raise-wrong-number-of-arguments-exception", self, args);
}

Value new_frame(size_t words, Value rte, Value self) {
    Value frame = make_vector(words, Unbound);
    vector_ref(frame, 0) = rte;
    vector_ref(frame, 1) = self;
    return frame;
}

// ---- binding, by shape; each returns the tail call of the body or of the raise ----

Value bind_req0(Value node, Value self, Value rte, std::span<const Value> args) {
    if (!args.empty()) return wrong_count(self, args);
    return tail_sub(node, 5, new_frame(2, rte, self));
}

Value bind_reqn(size_t n, Value node, Value self, Value rte, std::span<const Value> args) {
    if (args.size() != n || args[n - 1] == Absent) {
        size_t cut = 0;
        while (cut < args.size() && args[cut] != Absent)
            ++cut;
        return wrong_count(self, args.first(cut));
    }
    Value frame = new_frame(n + 2, rte, self);
    for (size_t i = 0; i < n; ++i)
        vector_ref(frame, i + 2) = args[i];
    return tail_sub(node, 5, frame);
}

Value bind_req(Value node, Value self, Value rte, std::span<const Value> args) {
    intptr_t params = node_int(node, 6, 1) - 1;
    if (args.size() != static_cast<size_t>(params)) return wrong_count(self, args);
    Value frame = new_frame(args.size() + 2, rte, self);
    for (size_t i = 0; i < args.size(); ++i)
        vector_ref(frame, i + 2) = args[i];
    return tail_sub(node, 5, frame);
}

Value bind_rest(Value node, Value self, Value rte, std::span<const Value> args) {
    intptr_t required = node_int(node, 6, 2) - 2;
    size_t r = static_cast<size_t>(required);
    if (args.size() < r) return wrong_count(self, args);
    Value frame = new_frame(r + 3, rte, self);
    for (size_t i = 0; i < r; ++i)
        vector_ref(frame, i + 2) = args[i];
    vector_ref(frame, r + 2) = list_from(args.subspan(r));
    return tail_sub(node, 5, frame);
}

enum class RestKind { None, Dsssl, AfterKeys };

// Required, optional, key and rest parameters, from the parameter descriptor.
Value bind_full(Value node, Value self, Value rte, std::span<const Value> args) {
    size_t len = node_length(node);
    size_t d = len - 13;
    intptr_t frame_size = node_int(node, 6 + d, 1);
    intptr_t required_end = node_int(node, 7 + d, 2);
    intptr_t optional_end = node_int(node, 8 + d, required_end);
    Value flag = node_word(node, 9 + d);
    Value keys = node_word(node, 10 + d);
    RestKind rest = RestKind::None;
    if (flag == True)
        rest = RestKind::AfterKeys;
    else if (flag == eval_handles.dsssl)
        rest = RestKind::Dsssl;
    else if (flag != False)
        malformed_node(node, 9 + d);
    if (keys != False && !is_vector(keys)) malformed_node(node, 10 + d);
    size_t r = static_cast<size_t>(required_end - 2);
    size_t o = static_cast<size_t>(optional_end - required_end);
    size_t k = keys == False ? 0 : vector_length(keys);
    size_t nrest = rest == RestKind::None ? 0 : 1;
    if (o + k != d || static_cast<size_t>(frame_size) != 1 + r + o + nrest + k)
        malformed_node(node, 6 + d);

    size_t n = args.size();
    if (n < r) return wrong_count(self, args);
    Value frame = new_frame(static_cast<size_t>(frame_size) + 1, rte, self);
    for (size_t i = 0; i < r; ++i)
        vector_ref(frame, i + 2) = args[i];
    size_t next = r;
    for (size_t j = 1; j <= o; ++j) {
        Value v = next < n ? args[next++] : run_sub(node, 5 + j, frame);
        vector_ref(frame, r + 1 + j) = v;
    }
    auto opt_end = static_cast<size_t>(optional_end);
    if (k == 0) {
        if (rest != RestKind::None)
            vector_ref(frame, opt_end) = list_from(args.subspan(next));
        else if (next < n)
            return wrong_count(self, args);
        return tail_sub(node, 5, frame);
    }
    size_t key_start = opt_end;
    if (rest == RestKind::Dsssl) {
        vector_ref(frame, opt_end) = list_from(args.subspan(next));
        key_start = opt_end + 1;
    }
    size_t scan = next;
    while (scan < n) {
        Value key = args[scan];
        if (scan + 1 >= n) {
            if (rest == RestKind::None) return wrong_count(self, args);
            break;
        }
        if (!is_keyword(key)) {
            if (rest == RestKind::None)
                return raise_entry_failure("##raise-keyword-expected-exception", self, args);
            break;
        }
        if (rest != RestKind::Dsssl) {
            bool known = false;
            for (size_t j = 0; j < k && !known; ++j)
                known = vector_ref(keys, j) == key;
            if (!known)
                return raise_entry_failure("##raise-unknown-keyword-argument-exception", self,
                                           args);
        }
        scan += 2;
    }
    for (size_t j = 0; j < k; ++j) {
        Value key = vector_ref(keys, j);
        bool found = false;
        for (size_t p = next; p < scan && !found; p += 2) {
            if (args[p] == key) {
                vector_ref(frame, key_start + j) = args[p + 1];
                found = true;
            }
        }
        if (!found) vector_ref(frame, key_start + j) = run_sub(node, 6 + o + j, frame);
    }
    if (rest == RestKind::AfterKeys)
        vector_ref(frame, key_start + k) = list_from(args.subspan(scan));
    return tail_sub(node, 5, frame);
}

Value bind(Shape s, Value node, Value self, Value rte, std::span<const Value> args) {
    switch (s) {
    case Shape::Req0:
        return bind_req0(node, self, rte, args);
    case Shape::Req1:
        return bind_reqn(1, node, self, rte, args);
    case Shape::Req2:
        return bind_reqn(2, node, self, rte, args);
    case Shape::Req3:
        return bind_reqn(3, node, self, rte, args);
    case Shape::Req:
        return bind_req(node, self, rte, args);
    case Shape::Rest:
        return bind_rest(node, self, rte, args);
    case Shape::Full:
        return bind_full(node, self, rte, args);
    }
    return Void;
}

size_t fixed_count(Shape s) {
    switch (s) {
    case Shape::Req1:
        return 1;
    case Shape::Req2:
        return 2;
    case Shape::Req3:
        return 3;
    default:
        return 0;
    }
}

// The id of the entry-hook thunk of each shape.
uint32_t thunk_id(Shape s) {
    switch (s) {
    case Shape::Req0:
        return 7;
    case Shape::Req1:
        return 8;
    case Shape::Req2:
        return 9;
    case Shape::Req3:
        return 10;
    default:
        return 5;
    }
}

Value entry_hook_of(Value node) {
    return node_word(node, node_length(node) - 2);
}

// Entering an interpreted procedure: the hook, or counting and binding.
template <Shape S> Value interp_entry(Call& c) {
    Value node = c.free(0);
    Value self = c.free(1);
    Value rte = c.free(2);
    size_t len = node_length(node);
    if (len < min_node_length(S)) malformed_node(node, len);
    Value hook = vector_ref(node, len - 2); // the entry hook
    if (hook == False) return bind(S, node, self, rte, c.args());

    int n = static_cast<int>(fixed_count(S));
    Value thunk_code = sibling(c, thunk_id(S));
    Args free;
    free.push_back(node);
    Value arg_list;
    if (n == 0) {
        arg_list = c.args_list();
        free.push_back(arg_list);
    } else {
        Args fixed;
        for (int pos = 1; pos <= n; ++pos)
            fixed.push_back(c.arg_or(pos, Absent));
        Value further = c.arg_count() > n ? list_from(c.args_from(n + 1)) : Nil;
        for (Value v : fixed)
            free.push_back(v);
        free.push_back(further);
        arg_list = further;
        for (size_t i = fixed.size(); i-- > 0;)
            arg_list = cons(fixed[i], arg_list);
    }
    free.push_back(self);
    free.push_back(rte);
    Value thunk = make_closure(thunk_code, std::span<const Value>(free.data(), free.size()));
    return tail_call(hook, {self, arg_list, thunk});
}

// The thunk handed to an entry hook: binds the arguments it holds and runs the body.
template <Shape S> Value hook_thunk(Call& c) {
    size_t n = fixed_count(S);
    Value node = c.free(0);
    Args args;
    for (size_t i = 0; i < n; ++i)
        args.push_back(c.free(1 + i));
    args_from_list(c.free(1 + n), args);
    Value self = c.free(2 + n);
    Value rte = c.free(3 + n);
    return bind(S, node, self, rte, std::span<const Value>(args.data(), args.size()));
}

Value make_interp_procedure(const Call& c, Value node, Value rte) {
    Value code = sibling(c, kEntryId);
    Value proc = make_closure(code, {node, False, rte});
    closure_obj(proc)->free_values()[1] = proc;
    return proc;
}

Value create_step(Call& c) {
    return make_interp_procedure(c, c.arg(1), c.arg(2));
}

Value lambda_executor(Call& c) {
    Value h = step_handler(c.arg(1), kStepCreate);
    if (h.truthy()) return tail_call(h, {False, c.arg(1), c.arg(2), sibling(c, kCreateStepId)});
    return make_interp_procedure(c, c.arg(1), c.arg(2));
}

template <Shape S> void define_lambda_executor(const char* name, size_t index) {
    Value main = define_primitive(name, lambda_executor, 2, 2);
    add_label_at(main, kCreateStepId, LabelSpec{create_step, 2, 2});
    eval_handles.lambda_entries[index] = add_label_at(
        main, kEntryId, LabelSpec{interp_entry<S>, 0, kAnyArgs, LabelKind::ClosureEntry, 3});
    uint32_t id = thunk_id(S);
    int nb = static_cast<int>(4 + fixed_count(S)); // node, arguments, procedure, rte
    Value thunk =
        add_label_at(main, id, LabelSpec{hook_thunk<S>, 0, 0, LabelKind::ClosureEntry, nb});
    // The procedures package code makes have no name of their own.
    make_nameless(eval_handles.lambda_entries[index]);
    make_nameless(thunk);
}

bool is_interp_procedure(Value v) {
    if (!is_closure(v)) return false;
    Value code = closure_obj(v)->code;
    for (Value e : eval_handles.lambda_entries)
        if (e == code) return true;
    return false;
}

void check_interp(const Call& c) {
    if (!is_interp_procedure(c.arg(1))) raise_type_error(c, 1, TypeId::InterpretedProcedure);
}

Value prim_interp_procedure_p(Call& c) {
    return Value::boolean(is_interp_procedure(c.arg(1)));
}

Value prim_interp_procedure_code(Call& c) {
    check_interp(c);
    return closure_free(c.arg(1), 0);
}

Value prim_interp_procedure_rte(Call& c) {
    check_interp(c);
    return closure_free(c.arg(1), 2);
}

Value prim_interp_procedure_entry_hook(Call& c) {
    check_interp(c);
    return entry_hook_of(closure_free(c.arg(1), 0));
}

Value prim_interp_procedure_entry_hook_set(Call& c) {
    check_interp(c);
    Value node = closure_free(c.arg(1), 0);
    size_t len = node_length(node);
    if (len < 2) malformed_node(node, 0);
    vector_ref(node, len - 2) = c.arg(2);
    return Void;
}

Value prim_interp_procedure_code_pointers(Call&) {
    return list_from(std::span<const Value>(eval_handles.lambda_entries.data(),
                                            eval_handles.lambda_entries.size()));
}

// Access to interpreted procedures from package code.
constexpr ProcReg kInterpProcedureAccess[] = {
    {"##interp-procedure?", prim_interp_procedure_p, 1, 1},
    {"##interp-procedure-code", prim_interp_procedure_code, 1, 1},
    {"##interp-procedure-rte", prim_interp_procedure_rte, 1, 1},
    {"##interp-procedure-entry-hook", prim_interp_procedure_entry_hook, 1, 1},
    {"##interp-procedure-entry-hook-set!", prim_interp_procedure_entry_hook_set, 2, 2},
    {"##interp-procedure-code-pointers", prim_interp_procedure_code_pointers, 0, 0},
};

} // namespace

void register_lambda_executors() {
    eval_handles.dsssl = intern_symbol("dsssl");
    define_lambda_executor<Shape::Req0>("##cprc-prc-req0", 0);
    define_lambda_executor<Shape::Req1>("##cprc-prc-req1", 1);
    define_lambda_executor<Shape::Req2>("##cprc-prc-req2", 2);
    define_lambda_executor<Shape::Req3>("##cprc-prc-req3", 3);
    define_lambda_executor<Shape::Req>("##cprc-prc-req", 4);
    define_lambda_executor<Shape::Rest>("##cprc-prc-rest", 5);
    define_lambda_executor<Shape::Full>("##cprc-prc", 6);
    register_procedures(kInterpProcedureAccess);
}

} // namespace rf::eval
