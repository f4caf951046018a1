// Fuzz target for the package reader: any byte string either decodes or fails with
// "deserialization error" (or a heap-overflow failure for an enormous declared table);
// it never crashes, hangs or reads outside the input. What decodes is written again.
#include "core/call.h"
#include "core/failures.h"
#include "core/symbols.h"
#include "tool/tool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_expected_failure(rf::Value raised) {
    using namespace rf;
    if (is_failure(raised, FailureKind::HeapOverflow)) return true;
    if (!is_error_object(raised)) return false;
    std::string msg = string_utf8(failure_field(raised, 0));
    return msg == "deserialization error" || msg == "can't serialize";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::init_system();
    rf::bind_tool_procedures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rf;
    char base;
    set_stack_budget(&base, size_t{1} << 20);
    Value bytes = make_hvector(HType::U8, size);
    if (size) std::memcpy(hvector_bytes(bytes), data, size);
    Value decoded = False;
    Value raised = False;
    bool ok = catch_raised([&] { decoded = apply(global_value("u8vector->object"), {bytes}); }, raised);
    if (!ok) {
        if (!is_expected_failure(raised)) {
            std::fprintf(stderr, "unexpected failure kind from the reader\n");
            std::abort();
        }
        return 0;
    }
    // Writing what was read must not crash either; it may refuse read-only kinds.
    Value encoded = False;
    ok = catch_raised([&] { encoded = apply(global_value("object->u8vector"), {decoded}); }, raised);
    if (!ok && !is_expected_failure(raised)) {
        std::fprintf(stderr, "unexpected failure kind from the writer\n");
        std::abort();
    }
    if (ok) {
        // The writer's output reads back.
        ok = catch_raised([&] { apply(global_value("u8vector->object"), {encoded}); }, raised);
        if (!ok && !is_expected_failure(raised)) std::abort();
    }
    return 0;
}
