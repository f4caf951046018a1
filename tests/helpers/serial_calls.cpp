/*
 * Runs bytes through the globally registered u8vector decoding and encoding procedures with apply,
 * so whatever they raise reaches the caller's handler. Thin wrappers add hex-text forms and a
 * two's-complement integer reader.
 */
#include "helpers/serial_calls.h"

#include "core/call.h"
#include "core/objects.h"
#include "core/symbols.h"
#include "helpers/hex_bytes.h"
#include "serial/serial_format.h"

namespace rf::test {

Value decode(const std::vector<uint8_t>& b, Value transform) {
    Value v = make_hvector(HType::U8, b.size());
    for (size_t i = 0; i < b.size(); ++i)
        hvector_bytes(v)[i] = b[i];
    Value proc = global_value("##u8vector->object");
    // False means no transform: only a truthy transform is passed, as the second argument.
    return transform.truthy() ? apply(proc, {v, transform}) : apply(proc, {v});
}

std::vector<uint8_t> encode(Value obj, Value transform) {
    Value proc = global_value("##object->u8vector");
    Value v = transform.truthy() ? apply(proc, {obj, transform}) : apply(proc, {obj});
    return {hvector_bytes(v), hvector_bytes(v) + v.obj()->length};
}

Value read_hex(std::string_view h, Value transform) {
    return decode(hex(h), transform);
}

std::string write_hex(Value v, Value transform) {
    return to_hex(encode(v, transform));
}

Value integer(std::string_view twos_complement_hex) {
    std::vector<uint8_t> b = hex(twos_complement_hex);
    return integer_from_twos_complement(b);
}

} // namespace rf::test
