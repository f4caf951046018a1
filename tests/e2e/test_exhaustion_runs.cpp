// Whole runs of packages that use up the stack or the heap, one for each way in: each run
// ends in its notice (or, where package code answers the failure, its value), with the
// closing prompt, exit status 0, nothing on standard error (so no sanitizer report), and a
// peak memory within the heap's ceiling and a margin.
#include "child_process.h"
#include "e2e_target.h"
#include "private_pcscd.h"
#include "process_socket.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kRunTimeout = 300s; // the sanitizer build writes gigabytes slowly
const std::string kClosing = "\nPress Enter To Exit";
const std::string kStackNotice = "Notice:\n\t\"Stack overflow\\n\"\n";
const std::string kHeapNotice = "Notice:\n\t\"Heap overflow\\n\"\n";

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kWineReservation = 8192 * kMiB;

// True for a Windows program built for 32-bit x86 (its PE header's machine field).
bool is_32_bit_windows_program(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint32_t pe = 0;
    std::uint16_t machine = 0;
    in.seekg(0x3C);
    in.read(reinterpret_cast<char*>(&pe), sizeof pe);
    in.seekg(pe + 4);
    in.read(reinterpret_cast<char*>(&machine), sizeof machine);
    return in && machine == 0x14C;
}

// The heap's ceiling in the program under test.
std::uint64_t heap_ceiling() {
    const std::string& program = e2e::target().command.back();
    const bool narrow = program.ends_with(".exe") && is_32_bit_windows_program(program);
    return narrow ? 768 * kMiB : 4096 * kMiB;
}

// The heap's ceiling and what a run may take beyond it: the logic thread's stack, the
// argument stack, the program itself and, in the sanitizer build, the shadow of the heap.
std::uint64_t memory_bound() {
    const std::uint64_t ceiling = heap_ceiling();
    std::uint64_t margin = 384 * kMiB;
#if defined(RF_E2E_SANITIZED)
    margin += ceiling / 8 + 256 * kMiB;
#endif
    return ceiling + margin;
}

// The address space a run gets: a few times the ceiling, so that memory that runs away past
// the ceiling ends the run (and fails the test) long before the machine's memory. Wine
// reserves the whole 32-bit address space and more up front, so a Windows program gets that
// on top. The sanitizer build reserves terabytes of shadow and runs without a limit.
std::size_t address_space_limit() {
#if defined(RF_E2E_SANITIZED)
    return 0;
#else
    std::uint64_t limit = 3 * heap_ceiling();
    if (e2e::target().command.back().ends_with(".exe")) limit += kWineReservation;
    return static_cast<std::size_t>(limit);
#endif
}

struct ExhaustionCase {
    const char* name;   // the package code's case (make-sample-package --meta-info-code)
    std::string expect; // in the transcript
};

class ExhaustionRun : public ::testing::TestWithParam<ExhaustionCase> {
  protected:
    void SetUp() override { dir_ = simreader::make_temp_dir("readerflash-exhaustion"); }
    void TearDown() override {
        pcscd_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    std::unique_ptr<simreader::PrivatePcscd> pcscd_;
};

TEST_P(ExhaustionRun, EndsInItsNoticeWithTheClosingPromptWithinTheHeapsMemory) {
    const ExhaustionCase& k = GetParam();
    simreader::SimReaderConfig reader;
    reader.app_name = "Sim Reader";
    reader.boot_name = "Sim Reader Boot";
    reader.area = 0; // in its boot loader: the package is asked at once
    reader.escape_code = e2e::target().escape_code;
    simreader::PrivatePcscd::Options options;
    options.pcscd_args = e2e::target().pcscd_args;
    pcscd_ = std::make_unique<simreader::PrivatePcscd>(options);
    pcscd_->start({reader});

    const e2e::ChildResult written =
        e2e::run({e2e::target().make_sample_package, "-o", "fw.meta", "--meta-info-code", k.name},
                 dir_.string(), "", 60s);
    ASSERT_EQ(written.exit_code, 0) << written.err;

    std::vector<std::string> env = e2e::target().env;
    for (const std::string& entry : pcscd_->env())
        env.push_back(entry);
    const e2e::ChildResult r = e2e::run(e2e::target().command, dir_.string(), "1\n\n", kRunTimeout,
                                        env, address_space_limit());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(k.expect), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(kClosing)) << r.out;
    const auto peak = static_cast<std::uint64_t>(r.usage.ru_maxrss) * 1024; // kB on Linux
    RecordProperty("peak_mib", static_cast<int>(peak / kMiB));
    EXPECT_LE(peak, memory_bound()) << "peak " << peak / kMiB << " MiB";
}

std::vector<ExhaustionCase> exhaustion_cases() {
    std::vector<ExhaustionCase> cases{
        // The stack, through each position a call waits in.
        {"operand", kStackNotice},
        {"let-initialiser", kStackNotice},
        {"optional-default", kStackNotice},
        {"subproblem-call", kStackNotice},
        {"subproblem-countdown", kStackNotice},
        {"step-handler", kStackNotice},
        {"nested-se", "MetaInfo:\tStack overflow\n"},
        {"deep-under-answering-handler", "MetaInfo:\tanswered\n"},
        {"deep-under-overflowing-handler", kStackNotice},
        // The heap, through each way of making a large value.
        {"make-vector", kHeapNotice},
        {"string-append", kHeapNotice},
    };
#if !defined(RF_E2E_SANITIZED)
    // Gigabytes written element by element take minutes under the sanitizers; there the
    // evaluator tests run these under a low heap ceiling instead.
    const std::vector<ExhaustionCase> heavy{
        {"make-u8vector", kHeapNotice},
        {"list->string", kHeapNotice},
        {"written-cyclic-list", kHeapNotice},
        // The working state outside the heap, through each way in.
        {"written-self-car-list", kHeapNotice},
        {"written-self-holding-vector", kHeapNotice},
        {"guard-notice-of-self-holding-irritant", kHeapNotice},
        {"failure-text-of-many-parameters", kHeapNotice},
        {"serial-writer-fresh-lists", kHeapNotice},
        {"serial-writer-long-vector", kHeapNotice},
        {"serial-reader-nested-vectors", kHeapNotice},
        {"case-mapping", kHeapNotice},
        {"interned-names", kHeapNotice},
    };
    cases.insert(cases.end(), heavy.begin(), heavy.end());
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, ExhaustionRun, ::testing::ValuesIn(exhaustion_cases()),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
