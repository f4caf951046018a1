// How long readerflash takes to send a 1 MiB image in 255-byte blocks to the simulated
// reader (boot path, no jump), against bare SCardControl calls sending the same escape
// frames to the same kind of private pcscd; and readerflash's peak memory.
//
//   bench_transfer [runs]      (default 3; the median of the runs is reported)
#include "child_process.h"
#include "private_pcscd.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageSize = 1 << 20;
constexpr std::size_t kBlock = 255;
constexpr DWORD kEscapeCode = 0x42000001; // the CCID escape control code on pcsc-lite
// The start address and maximum length of the application area, sent in the address frame.
constexpr std::uint32_t kAppStart = 0x8000, kAppMaxLen = 0x100000;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both clients get this same reader configuration in every run, so what each reader received can
// be compared against the same image.
simreader::SimReaderConfig boot_reader() {
    simreader::SimReaderConfig c;
    c.app_name = "Bench Reader";
    c.boot_name = "Bench Reader Boot";
    c.area = 0;
    return c;
}

// The frames readerflash sends on the boot path, in order.
std::vector<Bytes> frames_for(const Bytes& image) {
    // Every frame is A5 5A, a command byte, a subcommand byte, then a length byte followed by that
    // many data bytes. The two opening frames carry no data.
    std::vector<Bytes> frames{{0xA5, 0x5A, 0x34, 0x00, 0x00}, {0xA5, 0x5A, 0x35, 0x00, 0x00}};
    Bytes addr{0xA5, 0x5A, 0x35, 0x01, 0x08};
    // Each value is sent most significant byte first: 0x8000 gives 00 00 80 00 and 0x100000 gives
    // 00 10 00 00. Together they fill the eight bytes the length byte announces.
    for (std::uint32_t v : {kAppStart, kAppMaxLen})
        for (int shift = 24; shift >= 0; shift -= 8)
            addr.push_back(static_cast<unsigned char>(v >> shift));
    frames.push_back(addr);
    for (std::size_t at = 0; at < image.size(); at += kBlock) {
        // The last block carries what remains. 1048576 bytes make 4112 frames of 255 bytes and one
        // of 16.
        const std::size_t n = std::min(kBlock, image.size() - at);
        Bytes f{0xA5, 0x5A, 0x35, 0x04, static_cast<unsigned char>(n)};
        f.insert(f.end(), image.begin() + static_cast<long>(at),
                 image.begin() + static_cast<long>(at + n));
        frames.push_back(f);
    }
    // The closing frame carries no data and ends the transfer.
    frames.push_back({0xA5, 0x5A, 0x35, 0x05, 0x00});
    return frames;
}

void check(LONG rv, const char* what) {
    if (rv != SCARD_S_SUCCESS) {
        char text[128];
        std::snprintf(text, sizeof text, "%s failed: 0x%08lx", what,
                      static_cast<unsigned long>(rv));
        throw std::runtime_error(text);
    }
}

// The bare client: context, connect to the reader, one SCardControl per frame.
double bare_control_seconds(const std::string& reader, const std::vector<Bytes>& frames) {
    // The clock starts before the context is established, so the bare figure includes context and
    // connect as well as the frames.
    const auto start = Clock::now();
    SCARDCONTEXT context;
    check(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context),
          "SCardEstablishContext");
    SCARDHANDLE card;
    DWORD protocol = 0;
    check(SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED,
                       SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol),
          "SCardConnect");
    unsigned char answer[264];
    for (const Bytes& f : frames) {
        DWORD got = 0;
        check(SCardControl(card, kEscapeCode, f.data(), static_cast<DWORD>(f.size()), answer,
                           sizeof answer, &got),
              "SCardControl");
        // Each frame's answer must end in status 90 00. An answer shorter than two bytes counts as
        // unanswered too.
        if (got < 2 || answer[got - 2] != 0x90 || answer[got - 1] != 0x00)
            throw std::runtime_error("a frame was not answered 90 00");
    }
    // The end time is taken before disconnect and release, so teardown is not counted.
    const auto end = Clock::now();
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    return std::chrono::duration<double>(end - start).count();
}

struct ToolRun {
    double seconds;
    long max_rss_kib;
};

ToolRun readerflash_run(const fs::path& dir, const std::vector<std::string>& env) {
    // readerflash gets one newline on stdin and at most 600 s. The run counts only if it exits
    // with 0, does not time out, and prints an Update End line.
    const e2e::ChildResult r = e2e::run({READERFLASH}, dir.string(), "\n", 600s, env);
    if (r.timed_out || r.exit_code != 0 || r.out.find("\nUpdate End\n") == std::string::npos)
        throw std::runtime_error("readerflash did not complete the update:\n" + r.out + r.err);
    return {r.elapsed.count(), r.usage.ru_maxrss};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an odd count this is the middle value. For an even count it is the upper of the two
    // middle values; with four runs, for example, it is the third smallest.
    return v[v.size() / 2];
}

int run(int runs) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-transfer.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the directory
    // it created.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    const fs::path dir = pattern;

    // The meta file and the raw image come from one generator call, so the bare client sends
    // exactly the bytes readerflash should deliver.
    const e2e::ChildResult w =
        e2e::run({MAKE_SAMPLE_PACKAGE, "-o", "bench.meta", "--generate", std::to_string(kImageSize),
                  "--block", std::to_string(kBlock), "--image-out", "image.bin"},
                 dir.string(), "", 600s);
    if (w.exit_code != 0) throw std::runtime_error("make-sample-package failed: " + w.err);
    const Bytes image = read_file(dir / "image.bin");
    fs::remove(dir / "image.bin");
    const std::vector<Bytes> frames = frames_for(image);
    // frames.size() - 4 leaves out the two opening frames, the address frame and the closing
    // frame, which gives the block count.
    std::printf("image %zu bytes in %zu blocks of at most %zu; meta file %ju bytes\n", image.size(),
                frames.size() - 4, kBlock,
                static_cast<std::uintmax_t>(fs::file_size(dir / "bench.meta")));

    std::vector<double> tool, bare;
    long max_rss = 0;
    for (int i = 0; i < runs; ++i) {
        {
            // Each client gets its own PrivatePcscd in its own scope, so received(0) reflects only
            // that client's transfer.
            simreader::PrivatePcscd pcscd;
            pcscd.start({boot_reader()});
            const ToolRun t = readerflash_run(dir, pcscd.env());
            // A time is kept only if the reader got exactly the generated image.
            if (pcscd.received(0).image != image)
                throw std::runtime_error("the reader received another image from readerflash");
            tool.push_back(t.seconds);
            // Peak memory is the largest value over all runs, not a median.
            max_rss = std::max(max_rss, t.max_rss_kib);
        }
        {
            simreader::PrivatePcscd pcscd;
            pcscd.start({boot_reader()});
            bare.push_back(bare_control_seconds(pcscd.listed_name(0), frames));
            if (pcscd.received(0).image != image)
                throw std::runtime_error("the reader received another image from the bare client");
        }
        std::printf("run %d: readerflash %.3f s, bare SCardControl %.3f s\n", i + 1, tool.back(),
                    bare.back());
    }
    fs::remove_all(dir);

    const double t = median(tool), b = median(bare);
    std::printf("readerflash (whole run: start, meta file, menu, transfer, exit): %.3f s\n", t);
    std::printf("bare SCardControl client (context, connect, the same frames):     %.3f s\n", b);
    std::printf("ratio readerflash / bare: %.2f\n", t / b);
    std::printf("readerflash peak memory (ru_maxrss): %ld KiB (%.1f MiB)\n", max_rss,
                static_cast<double>(max_rss) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // A run count below 1, or text atoi reads as 0, becomes 1.
        return run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_transfer: %s\n", e.what());
        return 1;
    }
}
