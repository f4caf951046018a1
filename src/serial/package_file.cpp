// file->object and object->file: a whole file holds one serialised object.
#include "core/failures.h"
#include "core/list.h"
#include "core/symbols.h"
#include "library/files.h"
#include "serial/serial_format.h"
#include "serial/serial_procedures.h"

namespace rf {
namespace {

// The bytes of the list read-file returned; anything else is malformed input.
ChargedVector<uint8_t> bytes_of_list(Value content) {
    ChargedVector<uint8_t> bytes;
    for (Value l = content; !l.is_nil(); l = cdr(l)) {
        if (!is_pair(l)) raise_deserialization_error();
        Value b = car(l);
        if (!b.is_fixnum() || b.fixnum_value() < 0 || b.fixnum_value() > 255)
            raise_deserialization_error();
        bytes.push_back(static_cast<uint8_t>(b.fixnum_value()));
    }
    return bytes;
}

// Runs the system's read-file on `name` without building its byte list. As with any
// call, a failure it raises goes to the current handler; the handler's value then
// stands for the file's contents and is returned in `content`.
bool read_in_place(Value read_file, Value name, ChargedVector<uint8_t>& bytes, Value& content) {
    Call rc{read_file, &name, 1};
    try {
        bytes = read_file_bytes(rc);
        return true;
    } catch (RaiseSignal& s) {
        content = handle_raised(s.value);
    } catch (ReturnSignal& s) {
        content = s.value;
    }
    return false;
}

} // namespace

// Reads the whole file with read-file. While read-file holds the system's own procedure
// the bytes go straight into the decoder; a re-bound read-file is called as any global.
Value prim_file_to_object(Call& c) {
    Value read_file = global_value(intern_symbol("read-file"));
    if (is_system_read_file(read_file)) {
        ChargedVector<uint8_t> bytes;
        Value content = False;
        if (read_in_place(read_file, c.arg(1), bytes, content)) return deserialize(bytes);
        return deserialize(bytes_of_list(content));
    }
    return deserialize(bytes_of_list(call_global("read-file", {c.arg(1)})));
}

Value prim_object_to_file(Call& c) {
    // Encoded in full first: a refused object leaves the file untouched.
    ChargedVector<uint8_t> bytes = serialize(c.arg(2));
    ListBuilder lb;
    for (uint8_t b : bytes)
        lb.push(Value::fixnum(b));
    return call_global("write-file", {c.arg(1), lb.result()});
}

} // namespace rf
