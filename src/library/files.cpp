#include "library/files.h"

#include "core/args.h"
#include "core/failures.h"
#include "core/inline_ops.h"
#include "core/list.h"
#include "library/text.h"
#include "platform/sys.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace rf {
namespace {

// Opens the file named by argument 1 of `c`, raising the failure of the refusal: the
// no-such-file error for a missing file or a missing directory on its path, else the
// operating-system error.
std::FILE* open_file(const Call& c, bool for_writing) {
    Value name = arg_string(c, 1);
    std::u32string_view chars(string_chars(name), string_length(name));
    if (chars.find(U'\0') != std::u32string_view::npos)
        raise_os_error(c, EINVAL, std::strerror(EINVAL)); // would name a different file
    sys::OpenRefusal why;
    std::FILE* f =
        sys::open_file(chars, for_writing ? sys::OpenMode::Write : sys::OpenMode::Read, why);
    if (f == nullptr) {
        if (why.no_such_file) raise_no_such_file(c);
        raise_os_error(c, why.code, why.message);
    }
    return f;
}

[[noreturn]] void fail_io(const Call& c, std::FILE* f) {
    int e = errno != 0 ? errno : EIO;
    std::fclose(f);
    raise_os_error(c, e, std::strerror(e));
}

// The bytes of `lst` (argument 2 of `c`), every element checked before anything is written.
ChargedString checked_bytes(Value lst) {
    ChargedString bytes;
    Value slow = lst;
    for (Value l = lst; !l.is_nil(); l = cdr(l)) {
        Value b = checked_car(l);
        if (!b.is_fixnum() || b.fixnum_value() < 0 || b.fixnum_value() > 255)
            raise_op_type_error("write-u8", {b}, 1, TypeId::Unsigned8BitExactInteger);
        bytes.push_back(static_cast<char>(b.fixnum_value()));
        if ((bytes.size() & 1) == 0) {
            slow = cdr(slow);
            if (cdr(l) == slow) raise_op_type_error("length", {lst}, 1, TypeId::List);
        }
    }
    return bytes;
}

} // namespace

namespace {

// The bytes of an open file after its current position, or 0 when that cannot be told (a
// pipe, a file past what `long` holds): only a guess of how much is left to read.
size_t bytes_left_hint(std::FILE* f) {
    long at = std::ftell(f);
    if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(f);
    if (std::fseek(f, at, SEEK_SET) != 0) return 0;
    return end > at ? static_cast<size_t>(end - at) : 0;
}

// Closes a file being read when the read ends early, by a failure or the heap's ceiling.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using ReadFile = std::unique_ptr<std::FILE, CloseFile>;

} // namespace

// Read straight into the buffer. Once a first block is full (so the file can be read),
// the buffer is sized from what the file says is left, and grown while more comes.
ChargedVector<uint8_t> read_file_bytes(const Call& c) {
    ReadFile f(open_file(c, false));
    constexpr size_t kStep = size_t{1} << 16;
    ChargedVector<uint8_t> bytes(kStep);
    size_t filled = 0;
    for (;;) {
        errno = 0;
        size_t n = std::fread(bytes.data() + filled, 1, bytes.size() - filled, f.get());
        filled += n;
        if (filled < bytes.size()) {
            if (std::ferror(f.get())) fail_io(c, f.release());
            break;
        }
        size_t more = filled == kStep ? bytes_left_hint(f.get()) + 1 : 0; // +1 sees the end
        bytes.resize(filled + std::max({more, kStep, filled / 2}));
    }
    f.reset();
    bytes.resize(filled);
    return bytes;
}

bool is_system_read_file(Value proc) {
    return is_label(proc) && label_obj(proc)->fn == prim_read_file;
}

Value prim_read_file(Call& c) {
    ChargedVector<uint8_t> bytes = read_file_bytes(c);
    ListBuilder out;
    for (uint8_t b : bytes)
        out.push(Value::fixnum(b));
    return out.result();
}

Value prim_write_file(Call& c) {
    arg_string(c, 1);
    ChargedString bytes = checked_bytes(c.arg(2));
    std::FILE* f = open_file(c, true);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)
        fail_io(c, f);
    if (std::fclose(f) != 0)
        raise_os_error(c, errno ? errno : EIO, std::strerror(errno ? errno : EIO));
    return Void;
}

Value prim_read_ini_file(Call& c) {
    Value sep = c.arg_or(2, Value::character(U'='));
    Value bytes = call_global("read-file", {c.arg(1)});
    ChargedText text;
    for (Value l = bytes; !l.is_nil(); l = cdr(l)) {
        Value b = checked_car(l);
        if (b == Value::fixnum(13)) continue;
        if (!b.is_fixnum() || b.fixnum_value() < 0 || b.fixnum_value() > 255)
            raise_op_type_error("integer->char", {b}, 1, TypeId::Unsigned8BitExactInteger);
        text.push_back(static_cast<char32_t>(b.fixnum_value()));
    }
    ListBuilder lines;
    for (Value l = split_fields(text, Value::character(U'\n')); !l.is_nil(); l = cdr(l)) {
        Value line = car(l);
        lines.push(split_fields({string_chars(line), string_length(line)}, sep));
    }
    return lines.result();
}

} // namespace rf
