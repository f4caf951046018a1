// apply, map, for-each, force and void.
#include "builtins/builtins.h"
#include "eval/evaluator.h"

#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"

#include <boost/container/small_vector.hpp>

namespace rf::builtins {
namespace {

using Values = boost::container::small_vector<Value, 8>;

// (apply f a ... list): the leading arguments and the list's elements, through ##apply.
Value prim_apply(Call& c) {
    int last = c.arg_count();
    if (list_length(c.arg(last)) < 0) raise_type_error(c, last, TypeId::List);
    Value args = c.arg(last);
    for (int pos = last - 1; pos > 1; --pos)
        args = cons(c.arg(pos), args);
    return tail_call(eval::apply_label(), {c.arg(1), args});
}

// Calls f on the elements of the lists in step, up to the end of the shortest.
template <bool Collect> Value map_lists(Call& c) {
    for (int pos = 2; pos <= c.arg_count(); ++pos)
        if (list_length(c.arg(pos)) < 0) raise_type_error(c, pos, TypeId::List);
    std::span<const Value> lists = c.args_from(2);
    Values rests(lists.begin(), lists.end());
    Values args(rests.size());
    ListBuilder out;
    for (;;) {
        for (size_t i = 0; i < rests.size(); ++i) {
            if (!is_pair(rests[i])) return Collect ? out.result() : Void;
            args[i] = car(rests[i]);
            rests[i] = cdr(rests[i]);
        }
        Value v = apply(c.arg(1), std::span<const Value>(args.data(), args.size()));
        if (Collect) out.push(v);
    }
}

Value prim_force(Call& c) {
    return eval::force_value(c.arg(1));
}

Value prim_void(Call&) {
    return Void;
}

} // namespace

constexpr ProcReg kControlProcedures[] = {
    {"apply", prim_apply, 2, kAnyArgs},
    {"map", map_lists<true>, 2, kAnyArgs},
    {"for-each", map_lists<false>, 2, kAnyArgs},
    {"force", prim_force, 1, 1},
    {"void", prim_void, 0, kAnyArgs},
};

void register_control_procedures() {
    register_procedures(kControlProcedures);
}

} // namespace rf::builtins
