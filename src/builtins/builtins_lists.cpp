// Pairs and lists. Every walk is a loop, so long lists need no deep recursion.
#include "builtins/builtins.h"
#include "core/args.h"

#include "core/equality.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"

namespace rf::builtins {
namespace {

Value prim_car(Call& c) {
    return car(arg_pair(c, 1));
}
Value prim_cdr(Call& c) {
    return cdr(arg_pair(c, 1));
}
Value prim_cons(Call& c) {
    return cons(c.arg(1), c.arg(2));
}
Value prim_list(Call& c) {
    return c.args_list();
}

// c[a|d]+r: the letters apply from the last to the first.
template <char... Path> Value prim_cxr(Call& c) {
    constexpr char path[] = {Path...};
    Value v = c.arg(1);
    // The letters apply from the end of the name. For cadr, with path a then d, the d is applied
    // first and then the a, which gives the second element.
    for (size_t i = sizeof...(Path); i-- > 0;) {
        // Whichever step meets a non-pair, the failure names argument 1 with the pair type.
        if (!is_pair(v)) raise_type_error(c, 1, TypeId::Pair);
        v = path[i] == 'a' ? car(v) : cdr(v);
    }
    return v;
}

Value prim_set_car(Call& c) {
    set_car(arg_pair(c, 1), c.arg(2));
    return Void;
}
Value prim_set_cdr(Call& c) {
    set_cdr(arg_pair(c, 1), c.arg(2));
    return Void;
}

Value prim_null_p(Call& c) {
    return Value::boolean(c.arg(1).is_nil());
}
Value prim_pair_p(Call& c) {
    return Value::boolean(is_pair(c.arg(1)));
}
Value prim_list_p(Call& c) {
    // A negative list_length marks a value that is not a proper list, and that is the only test
    // list? makes.
    return Value::boolean(list_length(c.arg(1)) >= 0);
}

Value prim_length(Call& c) {
    return Value::fixnum(arg_list_length(c, 1));
}

Value prim_append(Call& c) {
    int last = c.arg_count();
    // With no arguments the result is the empty list. With one argument both loops are skipped and
    // that argument itself is returned.
    if (last == 0) return Nil;
    // Every argument but the last must be a proper list, and all are checked before anything is
    // copied. The last argument may be any value and becomes the tail unchanged, so (append '(1)
    // 2) gives (1 . 2).
    for (int pos = 1; pos < last; ++pos)
        arg_list_length(c, pos);
    ListBuilder b;
    for (int pos = 1; pos < last; ++pos)
        for (Value l = c.arg(pos); is_pair(l); l = cdr(l))
            b.push(car(l));
    return b.result_with_tail(c.arg(last));
}

Value prim_reverse(Call& c) {
    // Called only to reject an improper list before the walk.
    arg_list_length(c, 1);
    Value r = Nil;
    for (Value l = c.arg(1); is_pair(l); l = cdr(l))
        r = cons(car(l), r);
    return r;
}

Value prim_list_tail(Call& c) {
    size_t k = arg_index(c, 2);
    Value l = c.arg(1);
    for (size_t i = 0; i < k; ++i) {
        // Running out of pairs before k steps is a range failure on the index, not a type failure
        // on the list. When k equals the length, the final tail is returned.
        if (!is_pair(l)) raise_range_error(c, 2);
        l = cdr(l);
    }
    return l;
}

Value prim_list_ref(Call& c) {
    size_t k = arg_index(c, 2);
    Value l = c.arg(1);
    for (size_t i = 0; i < k && is_pair(l); ++i)
        l = cdr(l);
    // A list that runs out before index k: the first argument is not a pair there.
    if (!is_pair(l)) raise_type_error(c, 1, TypeId::Pair);
    return car(l);
}

Value prim_last_pair(Call& c) {
    Value l = arg_pair(c, 1);
    CycleCheck cycle(l);
    // The walk stops at the pair whose cdr is not a pair, so an improper tail stays in place: (1 2
    // . 3) gives (2 . 3).
    while (is_pair(cdr(l))) {
        l = cdr(l);
        if (cycle.came_round(l)) raise_type_error(c, 1, TypeId::List);
    }
    return l;
}

Value prim_list_copy(Call& c) {
    // A non-pair argument, the empty list included, is returned itself rather than copied.
    if (!is_pair(c.arg(1))) return c.arg(1);
    ListBuilder b;
    Value l = c.arg(1);
    CycleCheck cycle(l);
    while (is_pair(l)) {
        b.push(car(l));
        l = cdr(l);
        if (cycle.came_round(l)) raise_type_error(c, 1, TypeId::List);
    }
    // Only the pairs are copied. An improper tail is shared as it is.
    return b.result_with_tail(l);
}

// A circular list ends the walks below with the type failure of a list argument.
template <bool (*Same)(Value, Value)> Value prim_mem(Call& c) {
    Value l = c.arg(2);
    CycleCheck cycle(l);
    while (is_pair(l)) {
        if (Same(c.arg(1), car(l))) return l;
        l = cdr(l);
        if (cycle.came_round(l)) raise_type_error(c, 2, TypeId::List);
    }
    // Reaching the empty list without a match gives #f. Reaching an improper tail fails, but a
    // match found before that tail still succeeds.
    if (!l.is_nil()) raise_type_error(c, 2, TypeId::List);
    return False;
}

template <bool (*Same)(Value, Value)> Value prim_ass(Call& c) {
    Value l = c.arg(2);
    CycleCheck cycle(l);
    while (is_pair(l)) {
        Value entry = car(l);
        // Entries are checked only up to the match. A non-pair met earlier fails with the
        // pair-list type.
        if (!is_pair(entry)) raise_type_error(c, 2, TypeId::PairList);
        if (Same(c.arg(1), car(entry))) return entry;
        l = cdr(l);
        if (cycle.came_round(l)) raise_type_error(c, 2, TypeId::List);
    }
    if (!l.is_nil()) raise_type_error(c, 2, TypeId::List);
    return False;
}

} // namespace

constexpr ProcReg kListProcedures[] = {
    {"car", prim_car, 1, 1},
    {"cdr", prim_cdr, 1, 1},
    {"cons", prim_cons, 2, 2},
    {"list", prim_list, 0, kAnyArgs},
    {"caar", prim_cxr<'a', 'a'>, 1, 1},
    {"cadr", prim_cxr<'a', 'd'>, 1, 1},
    {"cdar", prim_cxr<'d', 'a'>, 1, 1},
    {"cddr", prim_cxr<'d', 'd'>, 1, 1},
    {"caaar", prim_cxr<'a', 'a', 'a'>, 1, 1},
    {"caadr", prim_cxr<'a', 'a', 'd'>, 1, 1},
    {"cadar", prim_cxr<'a', 'd', 'a'>, 1, 1},
    {"caddr", prim_cxr<'a', 'd', 'd'>, 1, 1},
    {"cdaar", prim_cxr<'d', 'a', 'a'>, 1, 1},
    {"cdadr", prim_cxr<'d', 'a', 'd'>, 1, 1},
    {"cddar", prim_cxr<'d', 'd', 'a'>, 1, 1},
    {"cdddr", prim_cxr<'d', 'd', 'd'>, 1, 1},
    {"cadddr", prim_cxr<'a', 'd', 'd', 'd'>, 1, 1},
    {"cddddr", prim_cxr<'d', 'd', 'd', 'd'>, 1, 1},
    {"set-car!", prim_set_car, 2, 2},
    {"set-cdr!", prim_set_cdr, 2, 2},
    {"null?", prim_null_p, 1, 1},
    {"pair?", prim_pair_p, 1, 1},
    {"list?", prim_list_p, 1, 1},
    {"length", prim_length, 1, 1},
    {"append", prim_append, 0, kAnyArgs},
    {"reverse", prim_reverse, 1, 1},
    {"list-tail", prim_list_tail, 2, 2},
    {"list-ref", prim_list_ref, 2, 2},
    {"last-pair", prim_last_pair, 1, 1},
    {"list-copy", prim_list_copy, 1, 1},
    {"memq", prim_mem<is_eq>, 2, 2},
    {"memv", prim_mem<is_eqv>, 2, 2},
    {"member", prim_mem<is_equal>, 2, 2},
    {"assq", prim_ass<is_eq>, 2, 2},
    {"assv", prim_ass<is_eqv>, 2, 2},
    {"assoc", prim_ass<is_equal>, 2, 2},
};

void register_list_procedures() {
    register_procedures(kListProcedures);
}

} // namespace rf::builtins
