// apply, map, for-each, force and void.
#include "builtins/builtins.h"
#include "eval/evaluator.h"

#include "support/failures.h"
#include "support/list.h"
#include "support/procedure.h"

#include <boost/container/small_vector.hpp>

namespace rf::builtins {
namespace {

using Values = boost::container::small_vector<Value, 8>;

// (apply f a ... list): the leading arguments and the list's elements, through ##apply.
Value prim_apply(Call& c) {
    size_t last = c.size() - 1;
    if (list_length(c[last]) < 0) raise_type_error(c, static_cast<int>(last + 1), TypeId::List);
    Value args = c[last];
    for (size_t i = last; i-- > 1;)
        args = cons(c[i], args);
    return tail_call(eval::apply_label(), {c[0], args});
}

// Calls f on the elements of the lists in step, up to the end of the shortest.
template <bool Collect> Value map_lists(Call& c) {
    for (size_t i = 1; i < c.size(); ++i)
        if (list_length(c[i]) < 0) raise_type_error(c, static_cast<int>(i + 1), TypeId::List);
    Values rests(c.args().begin() + 1, c.args().end());
    Values args(rests.size());
    ListBuilder out;
    for (;;) {
        for (size_t i = 0; i < rests.size(); ++i) {
            if (!is_pair(rests[i])) return Collect ? out.result() : Void;
            args[i] = car(rests[i]);
            rests[i] = cdr(rests[i]);
        }
        Value v = apply(c[0], std::span<const Value>(args.data(), args.size()));
        if (Collect) out.push(v);
    }
}

Value prim_force(Call& c) {
    return eval::force_value(c[0]);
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
