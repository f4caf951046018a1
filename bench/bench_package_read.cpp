// Times file->object of a package whose AppUpdateCode holds a 1 MiB image in 255-byte
// blocks, and reports the decoding speed and the process's peak memory.
//
//   bench_package_read [META-FILE]   (reads that file instead, once: for large images)
#include "core/call.h"
#include "core/failures.h"
#include "core/heap.h"
#include "core/list.h"
#include "core/symbols.h"
#include "fixtures/package_builder.h"
#include "tool/tool.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace rf;

// Set by main from the first command-line argument. When it is non-null, run reads that file once
// instead of building, writing and timing the generated package.
const char* given_file = nullptr;

// Reads a given package file once and reports what it took.
void read_given(const char* path) {
    Value name = make_string(std::string_view(path));
    auto t0 = std::chrono::steady_clock::now();
    Value raised = False;
    // catch_raised returns false when file->object raises and leaves the raised value in raised,
    // so a refused file is still reported with its time instead of ending the run.
    bool read = catch_raised([&] { apply(global_value("file->object"), {name}); }, raised);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto bytes = std::filesystem::file_size(path);
    std::printf("%s: %llu bytes %s in %.3f s; heap used %.1f MiB of %.1f MiB\n", path,
                static_cast<unsigned long long>(bytes), read ? "read" : "NOT read", s,
                static_cast<double>(heap_used()) / (1 << 20),
                static_cast<double>(heap_limit()) / (1 << 20));
    // Only an error object has a message field to print. Any other raised value is reported just
    // as NOT read.
    if (!read && is_error_object(raised))
        std::printf("raised: %s\n", string_utf8(failure_field(raised, 0)).c_str());
}

void run(void*) {
    init_system();
    bind_tool_procedures();
    // A given file replaces the generated benchmark entirely: one read, no rounds and no temporary
    // file.
    if (given_file != nullptr) return read_given(given_file);
    constexpr size_t kImage = size_t{1} << 20;
    constexpr size_t kBlock = 255;
    ListBuilder blocks;
    // Each block holds 255 values and the last one is shorter. 1048576 bytes make 4112 full blocks
    // plus one of 16 bytes, 4113 in all, which is the count later printed as (kImage + kBlock - 1)
    // / kBlock.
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
    // The package is written once through the bound object->file procedure, and each round reads
    // it back from that same file.
    apply(global_value("object->file"), {name, proc});
    auto file_bytes = std::filesystem::file_size(path);

    constexpr int kRounds = 5;
    double best = 1e30;
    size_t heap_per_read = 0;
    // best keeps only the fastest round. heap_per_read is overwritten each round, so it reports
    // the growth of heap_used across the last read alone.
    for (int r = 0; r < kRounds; ++r) {
        size_t heap_before = heap_used();
        auto t0 = std::chrono::steady_clock::now();
        Value back = apply(global_value("file->object"), {name});
        auto t1 = std::chrono::steady_clock::now();
        // A package reads back as a closure. Any other result is reported on stderr, but its time
        // still counts.
        if (!is_closure(back)) std::fprintf(stderr, "unexpected result\n");
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        heap_per_read = heap_used() - heap_before;
    }
    std::filesystem::remove(path);
#ifndef _WIN32
    // ru_maxrss covers the whole process, including building the block list and writing the file,
    // not only the reads.
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
#endif
    std::printf("package file: %llu bytes (1 MiB image, %zu blocks)\n",
                static_cast<unsigned long long>(file_bytes), (kImage + kBlock - 1) / kBlock);
    std::printf("file->object: best of %d: %.3f ms, %.1f MB/s of file, %.1f MB/s of image\n",
                kRounds, best * 1e3, static_cast<double>(file_bytes) / best / 1e6,
                static_cast<double>(kImage) / best / 1e6);
    std::printf("heap allocated by one file->object: %.1f MiB (the byte list and the objects)\n",
                static_cast<double>(heap_per_read) / (1 << 20));
#ifndef _WIN32
    std::printf("peak memory (ru_maxrss) after writing and %d reads: %ld KiB\n", kRounds,
                ru.ru_maxrss);
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) given_file = argv[1];
    run_with_large_stack(run, nullptr);
}
