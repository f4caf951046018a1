// Interpreted procedures: the seven lambda executors, entering a procedure (argument
// counting and binding into a new frame), entry hooks and their thunks.
//
// An interpreted procedure is a closure of its lambda executor's entry (id 4) over the
// lambda node, itself and the environment it was made in.
#include "eval/evaluator.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"

#include <boost/container/small_vector.hpp>

#include <array>

namespace rf::eval {
namespace {

using Args = boost::container::small_vector<Value, 8>;

constexpr uint32_t kCreateStepId = 2;
constexpr uint32_t kEntryId = 4;

// The words of a lambda node: the body; for a full lambda the default initialisers of its
// optional and key parameters (d words); the parameter descriptor, whose words follow the
// initialisers (req and rest lambdas have the frame size only); the entry hook; and last the
// parameter names.
constexpr size_t kLambdaBody = 5;
constexpr size_t kLambdaFirstInit = 6;
constexpr size_t kLambdaFrameSize = 6; // + d
constexpr size_t kLambdaRequiredEnd = 7;
constexpr size_t kLambdaOptionalEnd = 8;
constexpr size_t kLambdaRestFlag = 9;
constexpr size_t kLambdaKeys = 10;
constexpr size_t kLambdaHookFromEnd = 2; // the entry hook is the last word but one

// The free values of an interpreted procedure.
constexpr size_t kInterpNode = 0;
constexpr size_t kInterpSelf = 1;
constexpr size_t kInterpRte = 2;

// The words of a procedure's frame: the parent, the procedure itself, then the parameters.
constexpr size_t kFrameSelf = 1;
constexpr size_t kFrameFirstParam = 2;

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
    vector_ref(frame, kFrameParent) = rte;
    vector_ref(frame, kFrameSelf) = self;
    return frame;
}

// ---- binding, by shape; each returns the tail call of the body or of the raise ----

Value bind_req0(Value node, Value self, Value rte, std::span<const Value> args) {
    if (!args.empty()) return wrong_count(self, args);
    return tail_sub(node, kLambdaBody, new_frame(kFrameFirstParam, rte, self));
}

Value bind_reqn(size_t n, Value node, Value self, Value rte, std::span<const Value> args) {
    if (args.size() != n || args[n - 1] == Absent) {
        size_t cut = 0;
        while (cut < args.size() && args[cut] != Absent)
            ++cut;
        return wrong_count(self, args.first(cut));
    }
    Value frame = new_frame(kFrameFirstParam + n, rte, self);
    for (size_t i = 0; i < n; ++i)
        vector_ref(frame, kFrameFirstParam + i) = args[i];
    return tail_sub(node, kLambdaBody, frame);
}

Value bind_req(Value node, Value self, Value rte, std::span<const Value> args) {
    intptr_t params = node_int(node, kLambdaFrameSize, 1) - 1;
    if (args.size() != static_cast<size_t>(params)) return wrong_count(self, args);
    Value frame = new_frame(kFrameFirstParam + args.size(), rte, self);
    for (size_t i = 0; i < args.size(); ++i)
        vector_ref(frame, kFrameFirstParam + i) = args[i];
    return tail_sub(node, kLambdaBody, frame);
}

Value bind_rest(Value node, Value self, Value rte, std::span<const Value> args) {
    intptr_t required = node_int(node, kLambdaFrameSize, 2) - 2;
    size_t r = static_cast<size_t>(required);
    if (args.size() < r) return wrong_count(self, args);
    Value frame = new_frame(kFrameFirstParam + r + 1, rte, self);
    for (size_t i = 0; i < r; ++i)
        vector_ref(frame, kFrameFirstParam + i) = args[i];
    vector_ref(frame, kFrameFirstParam + r) = list_from(args.subspan(r));
    return tail_sub(node, kLambdaBody, frame);
}

enum class RestKind { None, Dsssl, AfterKeys };

// The parameter descriptor of a full lambda node.
struct FullParams {
    size_t required = 0; // the number of required parameters
    size_t optional = 0; // of optional ones
    Value keys = False;  // false, or the vector of the key parameters' keywords
    size_t key_count = 0;
    RestKind rest = RestKind::None;
    size_t frame_words = 0;  // the frame's length
    size_t optional_end = 0; // the frame word after the optional parameters
};

RestKind rest_kind(Value node, size_t word) {
    Value flag = node_word(node, word);
    if (flag == True) return RestKind::AfterKeys;
    if (flag == eval_handles.dsssl) return RestKind::Dsssl;
    if (flag != False) malformed_node(node, word);
    return RestKind::None;
}

// Reads the descriptor and checks it against the d initialisers before it.
FullParams read_full_params(Value node) {
    size_t d = node_length(node) - min_node_length(Shape::Full);
    intptr_t frame_size = node_int(node, kLambdaFrameSize + d, 1);
    intptr_t required_end = node_int(node, kLambdaRequiredEnd + d, 2);
    intptr_t optional_end = node_int(node, kLambdaOptionalEnd + d, required_end);
    FullParams p;
    p.rest = rest_kind(node, kLambdaRestFlag + d);
    Value keys = node_word(node, kLambdaKeys + d);
    if (keys != False && !is_vector(keys)) malformed_node(node, kLambdaKeys + d);
    p.required = static_cast<size_t>(required_end) - kFrameFirstParam;
    p.optional = static_cast<size_t>(optional_end - required_end);
    p.keys = keys;
    p.key_count = keys == False ? 0 : vector_length(keys);
    size_t nrest = p.rest == RestKind::None ? 0 : 1;
    if (p.optional + p.key_count != d ||
        static_cast<size_t>(frame_size) != 1 + p.required + p.optional + nrest + p.key_count)
        malformed_node(node, kLambdaFrameSize + d);
    p.frame_words = static_cast<size_t>(frame_size) + 1;
    p.optional_end = static_cast<size_t>(optional_end);
    return p;
}

// Binds the required and optional parameters, running the default initialiser of each
// optional one not given; returns the index of the first argument left.
size_t bind_positional(Value node, const FullParams& p, Value frame, std::span<const Value> args) {
    for (size_t i = 0; i < p.required; ++i)
        vector_ref(frame, kFrameFirstParam + i) = args[i];
    size_t next = p.required;
    for (size_t j = 0; j < p.optional; ++j) {
        Value v = next < args.size() ? args[next++] : run_sub(node, kLambdaFirstInit + j, frame);
        vector_ref(frame, kFrameFirstParam + p.required + j) = v;
    }
    return next;
}

bool is_key_of(const FullParams& p, Value key) {
    for (size_t j = 0; j < p.key_count; ++j)
        if (vector_ref(p.keys, j) == key) return true;
    return false;
}

// Walks the keyword/value pairs from `next` on and sets `scan` to the first argument after
// them. Returns false with `out` set to the raise when a pair is faulty and no rest
// parameter takes what is left.
bool scan_key_pairs(const FullParams& p, Value self, std::span<const Value> args, size_t next,
                    size_t& scan, Value& out) {
    size_t n = args.size();
    for (scan = next; scan < n; scan += 2) {
        Value key = args[scan];
        if (scan + 1 >= n) {
            if (p.rest != RestKind::None) return true;
            out = wrong_count(self, args);
            return false;
        }
        if (!is_keyword(key)) {
            if (p.rest != RestKind::None) return true;
            out = raise_entry_failure("##raise-keyword-expected-exception", self, args);
            return false;
        }
        if (p.rest != RestKind::Dsssl && !is_key_of(p, key)) {
            out = raise_entry_failure("##raise-unknown-keyword-argument-exception", self, args);
            return false;
        }
    }
    return true;
}

// Binds each key parameter, from frame word `key_start` on, to the value after its first
// keyword among the keyword/value `pairs`, or else to its default initialiser's value.
void bind_keys(Value node, const FullParams& p, Value frame, size_t key_start,
               std::span<const Value> pairs) {
    for (size_t j = 0; j < p.key_count; ++j) {
        Value key = vector_ref(p.keys, j);
        bool found = false;
        for (size_t i = 0; i < pairs.size() && !found; i += 2) {
            if (pairs[i] == key) {
                vector_ref(frame, key_start + j) = pairs[i + 1];
                found = true;
            }
        }
        if (!found)
            vector_ref(frame, key_start + j) =
                run_sub(node, kLambdaFirstInit + p.optional + j, frame);
    }
}

// After the optional parameters, without key parameters: the rest list, or no argument left.
Value bind_rest_or_end(Value node, const FullParams& p, Value self, Value frame,
                       std::span<const Value> args, size_t next) {
    if (p.rest != RestKind::None)
        vector_ref(frame, p.optional_end) = list_from(args.subspan(next));
    else if (next < args.size())
        return wrong_count(self, args);
    return tail_sub(node, kLambdaBody, frame);
}

// After the optional parameters: a #!rest list first (dsssl), the key parameters, then a
// rest list after them.
Value bind_keyed(Value node, const FullParams& p, Value self, Value frame,
                 std::span<const Value> args, size_t next) {
    size_t key_start = p.optional_end;
    if (p.rest == RestKind::Dsssl) {
        vector_ref(frame, p.optional_end) = list_from(args.subspan(next));
        key_start = p.optional_end + 1;
    }
    size_t scan = next;
    Value out;
    if (!scan_key_pairs(p, self, args, next, scan, out)) return out;
    bind_keys(node, p, frame, key_start, args.subspan(next, scan - next));
    if (p.rest == RestKind::AfterKeys)
        vector_ref(frame, key_start + p.key_count) = list_from(args.subspan(scan));
    return tail_sub(node, kLambdaBody, frame);
}

// Required, optional, key and rest parameters, from the parameter descriptor.
Value bind_full(Value node, Value self, Value rte, std::span<const Value> args) {
    FullParams p = read_full_params(node);
    if (args.size() < p.required) return wrong_count(self, args);
    Value frame = new_frame(p.frame_words, rte, self);
    size_t next = bind_positional(node, p, frame, args);
    if (p.key_count == 0) return bind_rest_or_end(node, p, self, frame, args, next);
    return bind_keyed(node, p, self, frame, args, next);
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
    return node_word(node, node_length(node) - kLambdaHookFromEnd);
}

// Entering an interpreted procedure: the hook, or counting and binding.
template <Shape S> Value interp_entry(Call& c) {
    Value node = c.free(kInterpNode);
    Value self = c.free(kInterpSelf);
    Value rte = c.free(kInterpRte);
    size_t len = node_length(node);
    if (len < min_node_length(S)) malformed_node(node, len);
    Value hook = vector_ref(node, len - kLambdaHookFromEnd);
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
    closure_obj(proc)->free_values()[kInterpSelf] = proc;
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

// The labels of a lambda executor of shape S: its create step, the entry of the procedures
// it makes and the thunk their entry hooks get.
template <Shape S> void add_lambda_labels(Value main) {
    auto index = static_cast<size_t>(S);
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
    return closure_free(c.arg(1), kInterpNode);
}

Value prim_interp_procedure_rte(Call& c) {
    check_interp(c);
    return closure_free(c.arg(1), kInterpRte);
}

Value prim_interp_procedure_entry_hook(Call& c) {
    check_interp(c);
    return entry_hook_of(closure_free(c.arg(1), kInterpNode));
}

Value prim_interp_procedure_entry_hook_set(Call& c) {
    check_interp(c);
    Value node = closure_free(c.arg(1), kInterpNode);
    size_t len = node_length(node);
    if (len < kLambdaHookFromEnd) malformed_node(node, 0);
    vector_ref(node, len - kLambdaHookFromEnd) = c.arg(2);
    return Void;
}

Value prim_interp_procedure_code_pointers(Call&) {
    return list_from(std::span<const Value>(eval_handles.lambda_entries.data(),
                                            eval_handles.lambda_entries.size()));
}

// The lambda executors, in the order of eval_handles.lambda_entries (the order of Shape).
constexpr ProcReg kLambdaExecutors[] = {
    {"##cprc-prc-req0", lambda_executor, 2, 2, kNoStub, add_lambda_labels<Shape::Req0>},
    {"##cprc-prc-req1", lambda_executor, 2, 2, kNoStub, add_lambda_labels<Shape::Req1>},
    {"##cprc-prc-req2", lambda_executor, 2, 2, kNoStub, add_lambda_labels<Shape::Req2>},
    {"##cprc-prc-req3", lambda_executor, 2, 2, kNoStub, add_lambda_labels<Shape::Req3>},
    {"##cprc-prc-req", lambda_executor, 2, 2, kNoStub, add_lambda_labels<Shape::Req>},
    {"##cprc-prc-rest", lambda_executor, 2, 2, kNoStub, add_lambda_labels<Shape::Rest>},
    {"##cprc-prc", lambda_executor, 2, 2, kNoStub, add_lambda_labels<Shape::Full>},
};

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
    register_procedures(kLambdaExecutors);
    register_procedures(kInterpProcedureAccess);
}

} // namespace rf::eval
