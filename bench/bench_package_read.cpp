// Times file->object of a package whose AppUpdateCode holds a 1 MiB image in 255-byte
// blocks, and reports the decoding speed and the process's peak memory.
#include "fixtures/package_builder.h"
#include "support/call.h"
#include "support/heap.h"
#include "support/list.h"
#include "support/symbols.h"
#include "tool/tool.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace rf;

void run(void*) {
    init_system();
    bind_tool_procedures();
    constexpr size_t kImage = size_t{1} << 20;
    constexpr size_t kBlock = 255;
    ListBuilder blocks;
    for (size_t at = 0; at < kImage; at += kBlock) {
        ListBuilder block;
        for (size_t i = at; i < at + kBlock && i < kImage; ++i)
            block.push(Value::fixnum(static_cast<intptr_t>((i * 131) & 0xFF)));
        blocks.push(block.result());
    }
    Value proc = pb::make_package(
        {{"Version", make_string(std::string_view("V1.0"))}, {"AppUpdateCode", blocks.result()}});
    std::string path = (std::filesystem::temp_directory_path() / "rf-bench-package.meta").string();
    Value name = make_string(std::string_view(path));
    apply(global_value("object->file"), {name, proc});
    auto file_bytes = std::filesystem::file_size(path);

    constexpr int kRounds = 5;
    double best = 1e30;
    size_t heap_per_read = 0;
    for (int r = 0; r < kRounds; ++r) {
        size_t heap_before = heap_used();
        auto t0 = std::chrono::steady_clock::now();
        Value back = apply(global_value("file->object"), {name});
        auto t1 = std::chrono::steady_clock::now();
        if (!is_closure(back)) std::fprintf(stderr, "unexpected result\n");
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        heap_per_read = heap_used() - heap_before;
    }
    std::filesystem::remove(path);
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("package file: %llu bytes (1 MiB image, %zu blocks)\n",
                static_cast<unsigned long long>(file_bytes), (kImage + kBlock - 1) / kBlock);
    std::printf("file->object: best of %d: %.3f ms, %.1f MB/s of file, %.1f MB/s of image\n",
                kRounds, best * 1e3, static_cast<double>(file_bytes) / best / 1e6,
                static_cast<double>(kImage) / best / 1e6);
    std::printf("heap allocated by one file->object: %.1f MiB (the byte list and the objects)\n",
                static_cast<double>(heap_per_read) / (1 << 20));
    std::printf("peak memory (ru_maxrss) after writing and %d reads: %ld KiB\n", kRounds,
                ru.ru_maxrss);
}

} // namespace

int main() {
    run_with_large_stack(run, nullptr);
}
