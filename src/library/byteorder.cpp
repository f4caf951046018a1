#include "library/byteorder.h"

#include "core/failures.h"
#include "core/inline_ops.h"
#include "core/keywords.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/symbols.h"

#include <string_view>

namespace rf {
namespace {

// Reads `endia:`; true for big-endian. Anything but `little` or `big` raises the error
// object named after the procedure.
bool big_endian(const Call& c, std::string_view name) {
    Value little = intern_symbol("little"), big = intern_symbol("big");
    Value endia = little;
    parse_keyword_args(c, 2, {{"endia", &endia}});
    if (endia == little) return false;
    if (endia == big) return true;
    raise_error(name, {make_string("parameter error!")});
}

// The low `width` bytes of an exact integer (two's complement), least significant first.
// The first operation on a value that is not an exact integer raises its type error: the
// masking of byte 0 (little-endian) or the shift of the highest byte (big-endian).
Value number_to_bytes(const Call& c, int width, std::string_view name) {
    bool big = big_endian(c, name);
    Value v = c.arg(1);
    if (!is_exact_int(v)) {
        if (big)
            raise_op_type_error("arithmetic-shift", {v, Value::fixnum(-8 * (width - 1))}, 1,
                                TypeId::ExactInteger);
        raise_op_type_error("bitwise-and", {v, Value::fixnum(255)}, 1, TypeId::ExactInteger);
    }
    uint64_t bits = low_bits64(v);
    Value bytes[4];
    for (int k = 0; k < width; ++k) {
        Value b = Value::fixnum(static_cast<intptr_t>((bits >> (8 * k)) & 255));
        bytes[big ? width - 1 - k : k] = b;
    }
    return list_from({bytes, static_cast<size_t>(width)});
}

// (list-ref lst i), with the type error of list-ref for a list that is too short.
Value list_ref(Value lst, int i) {
    Value p = lst;
    for (int k = 0; k < i && is_pair(p); ++k)
        p = cdr(p);
    if (!is_pair(p)) raise_op_type_error("list-ref", {lst, Value::fixnum(i)}, 1, TypeId::Pair);
    return car(p);
}

Value shift_left(Value v, int bits) {
    if (v.is_fixnum())
        return make_integer(static_cast<long long>(v.fixnum_value()) * (1LL << bits));
    return make_integer(BigInt(to_bigint(v) << bits));
}

// OR of the elements, element j shifted left by shifts[j]; elements are checked in
// order: a shifted one fails in its shift, the unshifted last one in the OR.
Value combine(const Value* elems, const int* shifts, int n) {
    bool small = true;
    for (int j = 0; j < n; ++j) {
        if (!is_exact_int(elems[j])) {
            if (shifts[j] != 0)
                raise_op_type_error("arithmetic-shift", {elems[j], Value::fixnum(shifts[j])}, 1,
                                    TypeId::ExactInteger);
            Value s[3];
            for (int k = 0; k < n - 1; ++k)
                s[k] = shift_left(elems[k], shifts[k]);
            if (n == 2)
                raise_op_type_error("bitwise-ior", {s[0], elems[j]}, 2, TypeId::ExactInteger);
            raise_op_type_error("bitwise-ior", {s[0], s[1], s[2], elems[j]}, 4,
                                TypeId::ExactInteger);
        }
        small = small && elems[j].is_fixnum();
    }
    if (small) { // fixnums shifted by at most 24 bits fit in 64 bits
        long long r = 0;
        for (int j = 0; j < n; ++j)
            r |= static_cast<long long>(elems[j].fixnum_value()) * (1LL << shifts[j]);
        return make_integer(r);
    }
    BigInt r = 0;
    for (int j = 0; j < n; ++j)
        r |= BigInt(to_bigint(elems[j]) << shifts[j]);
    return make_integer(r);
}

Value bytes_to_number(const Call& c, int width, std::string_view name) {
    bool big = big_endian(c, name);
    Value lst = c.arg(1);
    Value elems[4]; // most significant first
    int shifts[4];
    for (int j = 0; j < width; ++j) {
        // big: index j in reading order; little: index width-1-j, read highest first.
        int index = big ? j : width - 1 - j;
        elems[j] = list_ref(lst, index);
        shifts[j] = 8 * (width - 1 - j);
    }
    return combine(elems, shifts, width);
}

} // namespace

Value prim_build_word_inlst(Call& c) {
    return number_to_bytes(c, 2, "build-word-inlst");
}

Value prim_build_dword_inlst(Call& c) {
    return number_to_bytes(c, 4, "build-dword-inlst");
}

Value prim_build_word_fromlst(Call& c) {
    return bytes_to_number(c, 2, "build-word-fromlst");
}

Value prim_build_dword_fromlst(Call& c) {
    return bytes_to_number(c, 4, "build-dword-fromlst");
}

} // namespace rf
