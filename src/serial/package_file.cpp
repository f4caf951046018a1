// file->object and object->file: a whole file holds one serialised object.
#include "serial/serial_format.h"
#include "serial/serial_procedures.h"
#include "support/failures.h"
#include "support/list.h"

namespace rf {

Value prim_file_to_object(Call& c) {
    Value content = call_global("read-file", {c[0]});
    std::vector<uint8_t> bytes;
    for (Value l = content; !l.is_nil(); l = cdr(l)) {
        if (!is_pair(l)) raise_deserialization_error();
        Value b = car(l);
        if (!b.is_fixnum() || b.fixnum_value() < 0 || b.fixnum_value() > 255)
            raise_deserialization_error();
        bytes.push_back(static_cast<uint8_t>(b.fixnum_value()));
    }
    return deserialize(bytes);
}

Value prim_object_to_file(Call& c) {
    // Encoded in full first: a refused object leaves the file untouched.
    std::vector<uint8_t> bytes = serialize(c[1]);
    ListBuilder lb;
    for (uint8_t b : bytes)
        lb.push(Value::fixnum(b));
    return call_global("write-file", {c[0], lb.result()});
}

} // namespace rf
