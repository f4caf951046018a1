#include "library/bytelists.h"

#include "core/failures.h"
#include "core/heap.h"
#include "core/inline_ops.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/symbols.h"

#include <vector>

namespace rf {
namespace {

Value counter_entry = False;
Value own_slice = False;

Value slice_list(Value lst, Value start, Value count) {
    ListBuilder out;
    // Skipping allocates nothing, so a start beyond every element of a circular list would
    // never end: the walk is followed by a pointer at half its speed, and meeting it while
    // skipping is the type error of `length`.
    Value head = lst, slow = lst;
    size_t skipped = 0;
    for (;;) {
        if (lst.is_nil()) break;
        if (op_positive(start)) {
            lst = checked_cdr(lst);
            start = op_sub(start, Value::fixnum(1));
            if ((++skipped & 1) == 0) {
                slow = cdr(slow);
                if (lst == slow) raise_op_type_error("length", {head}, 1, TypeId::List);
            }
        } else if (op_positive(count)) {
            out.push(checked_car(lst));
            lst = cdr(lst);
            start = Value::fixnum(0);
            count = op_sub(count, Value::fixnum(1));
        } else {
            break;
        }
    }
    return out.result();
}

Value length_of(Value lst) {
    long n = list_length(lst);
    if (n < 0) raise_op_type_error("length", {lst}, 1, TypeId::List);
    return make_integer(static_cast<long long>(n));
}

// The groups of a list, `n` a positive small integer: one walk of the list, with the
// failures the general rule would raise for an improper list.
Value group_list(Value lst, intptr_t n) {
    ListBuilder groups;
    Value l = lst;
    long len = list_length(lst);
    if (len < 0) {
        // The first group's slice meets an improper end within n elements; else `length`.
        Value p = lst;
        for (intptr_t i = 0; i < n && !p.is_nil(); ++i) {
            checked_car(p);
            p = cdr(p);
        }
        length_of(lst);
    }
    do {
        ListBuilder group;
        for (intptr_t i = 0; i < n && !l.is_nil(); ++i) {
            group.push(car(l));
            l = cdr(l);
        }
        groups.push(group.result());
    } while (!l.is_nil());
    return groups.result();
}

constexpr uint64_t kPairBytes = sizeof(Object) + 2 * sizeof(Value);

// A list of `n` elements would not fit in the heap: fail now rather than after filling it.
void check_list_fits(Value n) {
    uint64_t room = heap_room() / kPairBytes;
    if (room > static_cast<uint64_t>(Value::kFixnumMax)) room = Value::kFixnumMax;
    if (op_greater(n, Value::fixnum(static_cast<intptr_t>(room)))) raise_heap_overflow();
}

// Whether a byte vector of `n` elements and the list made from it fit in the heap's room.
bool byte_list_fits(intptr_t n) {
    auto count = static_cast<uint64_t>(n);
    uint64_t vector_bytes = sizeof(Object) + ((count + 7) & ~uint64_t{7});
    return vector_bytes + count * kPairBytes <= heap_room();
}

Value xor_ints(Value a, Value b) {
    if (!is_exact_int(a)) raise_op_type_error("bitwise-xor", {a, b}, 1, TypeId::ExactInteger);
    if (!is_exact_int(b)) raise_op_type_error("bitwise-xor", {a, b}, 2, TypeId::ExactInteger);
    if (a.is_fixnum() && b.is_fixnum()) return Value::fixnum(a.fixnum_value() ^ b.fixnum_value());
    return make_integer(BigInt(to_bigint(a) ^ to_bigint(b)));
}

// A counter: free value 0 a box holding the last value, free value 1 the step.
Value counter_closure(Call& c) {
    Value cell = c.free(0);
    Value next = op_add(cell.obj()->word(0), c.free(1));
    cell.obj()->word(0) = next;
    return next;
}

} // namespace

// ---- the generator ----

Mrg32k3a::Mrg32k3a()
    : Mrg32k3a({1062452522, 2961816100, 342112271, 2854655037, 3321940838, 3542344109}) {}

Mrg32k3a::Mrg32k3a(const uint64_t (&seed)[6]) {
    for (int i = 0; i < 3; ++i) {
        s1_[i] = static_cast<int64_t>(seed[i] % m1);
        s2_[i] = static_cast<int64_t>(seed[i + 3] % m2);
    }
}

uint64_t Mrg32k3a::next() {
    constexpr int64_t a12 = 1403580, a13n = 810728, a21 = 527612, a23n = 1370589;
    int64_t p1 = (a12 * s1_[1] - a13n * s1_[0]) % static_cast<int64_t>(m1);
    if (p1 < 0) p1 += m1;
    s1_[0] = s1_[1];
    s1_[1] = s1_[2];
    s1_[2] = p1;
    int64_t p2 = (a21 * s2_[2] - a23n * s2_[0]) % static_cast<int64_t>(m2);
    if (p2 < 0) p2 += m2;
    s2_[0] = s2_[1];
    s2_[1] = s2_[2];
    s2_[2] = p2;
    return static_cast<uint64_t>(p1 > p2 ? p1 - p2 : p1 - p2 + static_cast<int64_t>(m1));
}

uint32_t Mrg32k3a::below(uint32_t n) {
    // next() is uniform on 1..m1; scale without floating point so every platform agrees.
    return static_cast<uint32_t>((next() - 1) * n / m1);
}

Mrg32k3a& random_source() {
    static Mrg32k3a g;
    return g;
}

// ---- procedures ----

void set_counter_host(Value make_counter_main) {
    counter_entry =
        add_label(make_counter_main, LabelSpec{counter_closure, 0, 0, LabelKind::ClosureEntry, 2});
}

void set_slice_procedure(Value slice) {
    own_slice = slice;
}

Value prim_slice(Call& c) {
    return slice_list(c.arg(1), c.arg(2), c.arg(3));
}

Value prim_list_grouping(Call& c) {
    Value lst = c.arg(1), n = c.arg(2);
    if (op_nonpositive(n)) return False;
    if (n.is_fixnum() && global_value("slice") == own_slice)
        return group_list(lst, n.fixnum_value());
    // The general rule, for other group sizes or a re-bound `slice`.
    ListBuilder groups;
    for (;;) {
        groups.push(call_global("slice", {lst, Value::fixnum(0), n}));
        Value rest = op_sub(length_of(lst), n);
        if (!op_positive(rest)) break;
        lst = call_global("slice", {lst, n, rest});
    }
    return groups.result();
}

Value prim_lst_xor(Call& c) {
    ListBuilder out;
    Value a = c.arg(1), b = c.arg(2);
    while (!a.is_nil() && !b.is_nil()) {
        Value x = checked_car(a);
        Value y = checked_car(b);
        out.push(xor_ints(x, y));
        a = cdr(a);
        b = cdr(b);
    }
    return out.result();
}

// Folded from the last element backwards, as (xor first (xor-of rest)) computes it.
Value prim_make_xor_fromlist(Call& c) {
    ChargedVector<Value> elems = list_elements(c.arg(1));
    Value acc = Value::fixnum(0);
    for (size_t i = elems.size(); i-- > 0;)
        acc = xor_ints(elems[i], acc);
    return acc;
}

Value prim_make_u8list(Call& c) {
    Value n = c.arg(1);
    Value fill = c.arg_or(2, Value::fixnum(0));
    if (!is_exact_int(n)) raise_op_type_error("make-u8vector", {n, fill}, 1, TypeId::ExactInteger);
    // A length whose byte vector and list cannot fit under the heap's ceiling is oversized,
    // as a negative one is: refused before anything is allocated.
    if (!n.is_fixnum() || n.fixnum_value() < 0 || !byte_list_fits(n.fixnum_value()))
        raise_op_range_error("make-u8vector", {n, fill}, 1);
    if (!fill.is_fixnum() || fill.fixnum_value() < 0 || fill.fixnum_value() > 255)
        raise_op_type_error("make-u8vector", {n, fill}, 2, TypeId::Unsigned8BitExactInteger);
    size_t count = static_cast<size_t>(n.fixnum_value());
    Value l = Nil;
    for (size_t i = 0; i < count; ++i)
        l = cons(fill, l);
    return l;
}

Value prim_make_counter(Call& c) {
    Value start = c.arg_or(1, Value::fixnum(0));
    Value step = c.arg_or(2, Value::fixnum(1));
    Value cell = make_box(op_sub(start, step));
    return make_closure(counter_entry, {cell, step});
}

Value prim_genRand(Call& c) {
    Value n = c.arg(1);
    ListBuilder out;
    if (op_positive(n)) check_list_fits(n);
    while (op_positive(n)) {
        out.push(Value::fixnum(1 + random_source().below(255)));
        n = op_sub(n, Value::fixnum(1));
    }
    return out.result();
}

} // namespace rf
