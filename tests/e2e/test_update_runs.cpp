// Whole runs of the readerflash program: started in a temporary directory that holds a meta
// file, with scripted console input, against a private pcscd serving simulated readers.
// Each test compares the whole console transcript byte for byte and, where blocks were
// sent, the frames and the image the simulated reader received. The same runs check the
// Linux program and, under Wine, the Windows program (e2e_target.h says how they differ).
#include "child_process.h"
#include "e2e_target.h"
#include "private_pcscd.h"
#include "process_socket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using simreader::Bytes;
using simreader::SimReaderConfig;

// Generous: the sanitizer build of readerflash is several times slower.
constexpr auto kRunTimeout = 120s;

const std::string kStars(50, '*');
const std::string kDashes(45, '-');
const std::string kBanner = "Tool Version : V1.1\n\n";
const std::string kClosing = "\nPress Enter To Exit";

std::string dots(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += ". ";
    return s;
}

// The transcript up to the meta file's name, for the sample writer's fw.meta.
const std::string kHead = kBanner + kStars + "\nMetaFile:\tfw.meta\n";

// The reader report, for a package with the sample writer's defaults and a reader
// answering version 05 01.
std::string reader_report(const std::string& reader) {
    return kStars + "\nReaderName:\t" + reader +
           "\nCurrentVersion:\t1.05\nUpdateVersion:\tV2.0\nMetaInfo:\tsample package\n" + kStars +
           "\n\n";
}

std::string report(const std::string& reader) {
    return kHead + reader_report(reader);
}

std::string menu(const std::vector<std::string>& readers) {
    std::string s = kDashes + "\n[0] : Refresh\n";
    for (std::size_t i = 0; i < readers.size(); ++i)
        s += "[" + std::to_string(i + 1) + "] : " + readers[i] + "\n";
    return s + kDashes + "\nSelect Reader:";
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes frame(std::initializer_list<std::uint8_t> head, const Bytes& data = {}) {
    Bytes f(head);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// The frames of the transfer: address check, one frame per block, end of update.
std::vector<Bytes> transfer_frames(const Bytes& image, std::size_t block, std::uint32_t start,
                                   std::uint32_t max_len) {
    Bytes addr;
    for (std::uint32_t v : {start, max_len})
        for (int shift = 24; shift >= 0; shift -= 8)
            addr.push_back(static_cast<std::uint8_t>(v >> shift));
    std::vector<Bytes> frames{frame({0xA5, 0x5A, 0x35, 0x01, 0x08}, addr)};
    for (std::size_t at = 0; at < image.size(); at += block) {
        const std::size_t n = std::min(block, image.size() - at);
        Bytes data(image.begin() + static_cast<long>(at),
                   image.begin() + static_cast<long>(at + n));
        frames.push_back(frame({0xA5, 0x5A, 0x35, 0x04, static_cast<std::uint8_t>(n)}, data));
    }
    frames.push_back(frame({0xA5, 0x5A, 0x35, 0x05, 0x00}));
    return frames;
}

const Bytes kReadVersion{0xA5, 0x5A, 0x34, 0x00, 0x00};
const Bytes kReadArea{0xA5, 0x5A, 0x35, 0x00, 0x00};
// The sample writer's default FT code 11 22 33 44 and check byte 5A; the checksum is
// 04 ^ 11 ^ 22 ^ 33 ^ 44 = 40.
const Bytes kSendFt{0xA5, 0x5A, 0x35, 0x02, 0x0A, 0x00, 0x00, 0x00,
                    0x00, 0x04, 0x11, 0x22, 0x33, 0x44, 0x40};
const Bytes kSendCheck{0xA5, 0x5A, 0x35, 0x03, 0x01, 0x5A};

std::vector<Bytes> concat(std::vector<Bytes> a, const std::vector<Bytes>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class UpdateRun : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = simreader::make_temp_dir("readerflash-e2e"); }
    void TearDown() override {
        pcscd_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void start_readers(const std::vector<SimReaderConfig>& readers) {
        simreader::PrivatePcscd::Options options;
        options.pcscd_args = e2e::target().pcscd_args;
        pcscd_ = std::make_unique<simreader::PrivatePcscd>(options);
        pcscd_->start(readers);
    }

    // Writes fw.meta (and image.bin, the image it holds) with the sample writer.
    void write_package(std::vector<std::string> args) {
        args.insert(args.begin(), {e2e::target().make_sample_package, "-o", "fw.meta"});
        const e2e::ChildResult r = e2e::run(args, dir_.string(), "", 60s);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    e2e::ChildResult run_tool(std::string_view input) {
        return e2e::run(e2e::target().command, dir_.string(), input, kRunTimeout, env());
    }

    std::vector<std::string> env() const {
        std::vector<std::string> all = e2e::target().env;
        if (pcscd_)
            for (const std::string& entry : pcscd_->env())
                all.push_back(entry);
        return all;
    }

    static void expect_clean(const e2e::ChildResult& r) {
        EXPECT_FALSE(r.timed_out) << "readerflash did not end";
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
    }

    fs::path dir_;
    std::unique_ptr<simreader::PrivatePcscd> pcscd_;
};

SimReaderConfig reader(const std::string& app, int area) {
    SimReaderConfig c;
    c.app_name = app;
    c.boot_name = app + " Boot";
    c.area = area;
    c.return_delay_ms = 300;
    c.escape_code = e2e::target().escape_code;
    return c;
}

// A reader in its boot loader: no jump, the transfer at once; the dots follow the block count.
struct BootCase {
    const char* name;
    int bytes; // image size; -1: AppUpdateCode is the empty list
    int block; // bytes per block
    int dots;  // progress dots expected
};

class BootPathRun : public UpdateRun, public ::testing::WithParamInterface<BootCase> {};

TEST_P(BootPathRun, SendsEveryBlockInOrderWithItsProgressDots) {
    const BootCase& c = GetParam();
    start_readers({reader("Sim Reader", 0)});
    if (c.bytes < 0)
        write_package({"--no-blocks"});
    else
        write_package({"--generate", std::to_string(c.bytes), "--block", std::to_string(c.block),
                       "--image-out", "image.bin"});
    const Bytes image = c.bytes < 0 ? Bytes{} : read_file(dir_ / "image.bin");

    const e2e::ChildResult r = run_tool("\n");
    expect_clean(r);
    EXPECT_EQ(r.out, report(pcscd_->listed_name(0)) + "Reader In Boot\n" + dots(c.dots) +
                         "\nUpdate End\n" + kClosing);
    const auto got = pcscd_->received(0);
    EXPECT_EQ(got.image, image);
    EXPECT_EQ(got.control,
              concat({kReadVersion, kReadArea},
                     transfer_frames(image, static_cast<std::size_t>(c.block), 0x8000, 0x100000)));
}

INSTANTIATE_TEST_SUITE_P(
    , BootPathRun,
    ::testing::Values(BootCase{"NoBlock", -1, 255, 0}, BootCase{"OneBlock", 17, 255, 1},
                      // Eleven blocks, the last short: dots before blocks 0, 2, 4, 6, 8, 10.
                      BootCase{"ElevenBlocks", 2600, 255, 6},
                      // 25 blocks: progress step 3, nine dots.
                      BootCase{"TwentyFiveBlocks", 250, 10, 9},
                      BootCase{"HundredOneBlocks", 101, 1, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRun, ReaderInItsApplicationJumpsAndIsUpdatedUnderItsBootName) {
    start_readers({reader("Sim Reader", 1)});
    write_package({"--generate", "1000", "--boot-name", "Sim Reader Boot", "--sleep", "1",
                   "--app-start", "0x10000", "--app-max-len", "0x20000", "--image-out",
                   "image.bin"});
    const Bytes image = read_file(dir_ / "image.bin");
    const std::string app_name = pcscd_->listed_name(0);

    const e2e::ChildResult r = run_tool("\n");
    expect_clean(r);
    ASSERT_TRUE(pcscd_->wait_for_phase(0, simreader::ReaderPhase::BootLoader, 10s));
    const std::string boot_name = pcscd_->listed_name(0);
    EXPECT_NE(boot_name, app_name);
    EXPECT_EQ(r.out, report(app_name) + "Reader In App and Jump To Boot\n\n" +
                         "Looking for reader after 1s\n\n" + "Reader In Boot\n" + dots(4) +
                         "\nUpdate End\n" + kClosing);
    const auto got = pcscd_->received(0);
    EXPECT_EQ(got.image, image);
    // After the jump the boot reader is asked for its area once more, then updated.
    EXPECT_EQ(got.control, concat({kReadVersion, kReadArea, kSendFt, kSendCheck, kReadArea},
                                  transfer_frames(image, 255, 0x10000, 0x20000)));
}

TEST_F(UpdateRun, MenuOfTwoReadersRefusesWhatIsNotAnEntryNumberAndTakesTheChoice) {
    start_readers({reader("Sim Alpha", 0), reader("Sim Beta", 0)});
    write_package({"--generate", "300", "--block", "100", "--image-out", "image.bin"});
    const Bytes image = read_file(dir_ / "image.bin");
    const std::vector<std::string> names{pcscd_->listed_name(0), pcscd_->listed_name(1)};

    // A reader's name, an entry number with a blank and an empty line are input errors.
    const e2e::ChildResult r = run_tool(names[1] + "\n2 \n\n2\n\n");
    expect_clean(r);
    const std::string error = "Input Error !!!\nSelect Reader:";
    EXPECT_EQ(r.out, kHead + menu(names) + error + error + error + reader_report(names[1]) +
                         "Reader In Boot\n" + dots(3) + "\nUpdate End\n" + kClosing);
    EXPECT_TRUE(pcscd_->received(0).control.empty());
    EXPECT_EQ(pcscd_->received(1).image, image);
}

TEST_F(UpdateRun, EndOfInputAtTheMenuEndsTheRunWithANoticeInsteadOfAskingForever) {
    start_readers({reader("Sim Alpha", 0), reader("Sim Beta", 0)});
    write_package({});
    const std::vector<std::string> names{pcscd_->listed_name(0), pcscd_->listed_name(1)};

    const e2e::ChildResult r = run_tool("");
    expect_clean(r);
    EXPECT_EQ(r.out, kHead + menu(names) + "\n" +
                         "Notice:\n\tSelect Reader: end of input, no reader chosen()\n" + kClosing);
    EXPECT_TRUE(pcscd_->received(0).control.empty());
    EXPECT_TRUE(pcscd_->received(1).control.empty());
}

TEST_F(UpdateRun, NoReaderUntilTheOperatorRefreshesAfterPluggingOneIn) {
    start_readers({});
    write_package({"--generate", "10", "--image-out", "image.bin"});

    e2e::Child tool(e2e::target().command, dir_.string(), env());
    const std::string first_menu =
        kHead + "No Reader Found, Insert Reader And Refresh!!!\n" + menu({});
    ASSERT_TRUE(tool.wait_for("Select Reader:", kRunTimeout)) << tool.out();
    // Only entry numbers are matched: the entry's name is an input error.
    tool.send("Refresh\n");
    ASSERT_TRUE(tool.wait_for("Input Error !!!\nSelect Reader:", kRunTimeout)) << tool.out();

    // The reader is plugged in: pcscd serves it from now on.
    pcscd_.reset();
    start_readers({reader("Sim Reader", 0)});
    tool.send("0\n\n");
    tool.close_input();
    const e2e::ChildResult r = tool.finish(kRunTimeout);
    expect_clean(r);
    // After the refresh the single reader is taken without a menu.
    EXPECT_EQ(r.out, first_menu +
                         "Input Error !!!\nSelect Reader:" + reader_report(pcscd_->listed_name(0)) +
                         "Reader In Boot\n" + dots(1) + "\nUpdate End\n" + kClosing);
    EXPECT_EQ(pcscd_->received(0).image, read_file(dir_ / "image.bin"));
}

TEST_F(UpdateRun, RefusedBlockEndsTheUpdateWithANoticeAndNoEndOfUpdate) {
    SimReaderConfig c = reader("Sim Reader", 0);
    c.fail_at_block = 3;
    c.fail_sw = {0x6F, 0x00};
    start_readers({c});
    write_package({"--generate", "110", "--block", "10", "--image-out", "image.bin"});
    const Bytes image = read_file(dir_ / "image.bin");

    const e2e::ChildResult r = run_tool("\n");
    expect_clean(r);
    // Eleven blocks, the fourth refused: dots before blocks 0 and 2, then the notice.
    EXPECT_EQ(r.out, report(pcscd_->listed_name(0)) + "Reader In Boot\n" + dots(2) +
                         "Notice:\n\ttarvo-SCardControl(\"cmd-sendUpdateCode\" (111 0))\n" +
                         kClosing);
    const auto got = pcscd_->received(0);
    EXPECT_EQ(got.image, Bytes(image.begin(), image.begin() + 30));
    std::vector<Bytes> expected = transfer_frames(image, 10, 0x8000, 0x100000);
    expected.resize(5); // address check and blocks 0 to 3; nothing after the refused block
    EXPECT_EQ(got.control, concat({kReadVersion, kReadArea}, expected));
}

TEST_F(UpdateRun, EscapeCommandsRefusedByTheDriverEndTheRunAtTheFirstCommand) {
    SimReaderConfig c = reader("Sim Reader", 1);
    c.escape_refused = true;
    start_readers({c});
    write_package({});

    const e2e::ChildResult r = run_tool("\n");
    expect_clean(r);
    // pcsc-lite reports the driver's refusal as SCARD_E_NOT_TRANSACTED.
    EXPECT_EQ(r.out, kHead + kStars + "\nReaderName:\t" + pcscd_->listed_name(0) +
                         "\nNotice:\n\tSCardControl :: 80100016()\n" + kClosing);
    EXPECT_TRUE(pcscd_->received(0).image.empty());
    EXPECT_EQ(pcscd_->phase(0), simreader::ReaderPhase::Application);
}

TEST_F(UpdateRun, BootReaderThatNeverComesBackIsSearchedElevenTimesThenReported) {
    SimReaderConfig c = reader("Sim Reader", 1);
    c.never_returns = true;
    start_readers({c});
    write_package({"--sleep", "0.5"});
    const std::string app_name = pcscd_->listed_name(0);

    const e2e::ChildResult r = run_tool("\n");
    expect_clean(r);
    EXPECT_EQ(pcscd_->phase(0), simreader::ReaderPhase::Away);
    // A real number of seconds in its written form: one half is written ".5".
    EXPECT_EQ(r.out, report(app_name) +
                         "Reader In App and Jump To Boot\n\nLooking for reader after .5s\n\n" +
                         "Notice:\n\tBootReader Not Found()\n" + kClosing);
    // The prescribed waits, not a speed: the half-second sleep (a real number of seconds)
    // and eleven 1 s pauses between the searches.
    EXPECT_GE(r.elapsed.count(), 11.5);
    const auto got = pcscd_->received(0);
    EXPECT_TRUE(got.image.empty());
    EXPECT_EQ(got.control, (std::vector<Bytes>{kReadVersion, kReadArea, kSendFt, kSendCheck}));
}

TEST_F(UpdateRun, PackageComputingItsBlocksFromAnImageFileIsSentWhatItComputes) {
    start_readers({reader("Sim Reader", 0)});
    write_package({"--computed", "image.bin", "--block", "100"});
    // The image is written after the package: the package reads it when the tool asks.
    Bytes image(1000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(255 - i % 253);
    {
        std::ofstream out(dir_ / "image.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    }
    EXPECT_LT(fs::file_size(dir_ / "fw.meta"), image.size());

    const e2e::ChildResult r = run_tool("\n");
    expect_clean(r);
    EXPECT_EQ(r.out, report(pcscd_->listed_name(0)) + "Reader In Boot\n" + dots(10) +
                         "\nUpdate End\n" + kClosing);
    const auto got = pcscd_->received(0);
    EXPECT_EQ(got.image, image);
    EXPECT_EQ(got.control,
              concat({kReadVersion, kReadArea}, transfer_frames(image, 100, 0x8000, 0x100000)));
}

// A reader's log from its first APDU on.
std::string from_first_apdu(const std::string& log) {
    const auto at = log.find("transmit ");
    return at == std::string::npos ? "" : log.substr(at);
}

// Card calls of the package's own code, made when the tool asks for MetaInfo after its
// connect: an APDU the card answers 6C 05 goes out again with Le 05, one answered 61 04 is
// followed by GET RESPONSE of 4 bytes, the reconnect gives the active protocol, and an APDU
// the card refuses ends the run with the transmit failure, its tag and the status word. On
// both protocols, so that both send records cross the PC/SC stack.
struct CardCallsCase {
    const char* name;
    simreader::CardKind card;
    const char* active_protocol; // what the reconnect gives: 1 T=0, 2 T=1
};

class PackageCardCallsRun : public UpdateRun,
                            public ::testing::WithParamInterface<CardCallsCase> {};

TEST_P(PackageCardCallsRun, ReissueGetResponseReconnectThenTheRefusedApduIsReported) {
    SimReaderConfig c = reader("Sim Reader", 0);
    c.card = GetParam().card;
    c.apdu_data = {0x11, 0x22, 0x33};
    c.apdu_6c = 5;
    c.apdu_6c_ins = 0xB0;
    c.apdu61 = {4};
    c.apdu_61_ins = 0xCA;
    c.apdu_fail_ins = 0xA4;
    c.fail_sw = {0x6A, 0x82};
    start_readers({c});
    write_package({"--card-calls", "00 B0 00 00 00;80 CA 9F 7F 00;reconnect;00 A4 04 00 02 3F 00"});

    const e2e::ChildResult r = run_tool("\n");
    expect_clean(r);
    // What the package received, one answer per line, before the tool prints MetaInfo.
    EXPECT_EQ(r.out, kHead + kStars + "\nReaderName:\t" + pcscd_->listed_name(0) +
                         "\nCurrentVersion:\t1.05\nUpdateVersion:\tV2.0\n" +
                         "(17 34 51 17 34 144 0)\n(17 34 51 17 144 0)\n" +
                         GetParam().active_protocol + "\n" +
                         "Notice:\n\ttarvo-SCardTransmit error(\"card-calls\" (106 130))\n" +
                         kClosing);
    // The reader's log from the first APDU on: the re-issue, the GET RESPONSE, the reconnect
    // unpowering and powering the card, then the refused APDU.
    const auto got = pcscd_->received(0);
    EXPECT_EQ(from_first_apdu(got.log), "transmit 00 B0 00 00 00\n"
                                        "transmit 00 B0 00 00 05\n"
                                        "transmit 80 CA 9F 7F 00\n"
                                        "transmit 00 C0 00 00 04\n"
                                        "power down\n"
                                        "power up\n"
                                        "transmit 00 A4 04 00 02 3F 00\n");
    EXPECT_EQ(got.control, std::vector<Bytes>{kReadVersion});
}

INSTANTIATE_TEST_SUITE_P(, PackageCardCallsRun,
                         ::testing::Values(CardCallsCase{"T0", simreader::CardKind::T0, "1"},
                                           CardCallsCase{"T1", simreader::CardKind::T1, "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs that fail before any card access: no pcscd is needed, none is started.
struct MetaCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // name, content
    const char* notice;
};

class MetaFileRun : public UpdateRun, public ::testing::WithParamInterface<MetaCase> {};

TEST_P(MetaFileRun, IsReportedAndTheClosingPromptFollows) {
    for (const auto& [name, content] : GetParam().files) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << content;
    }
    // End of input at the closing prompt ends the program like an empty line.
    const e2e::ChildResult r = run_tool("");
    expect_clean(r);
    // The meta file is found and decoded before anything else is printed.
    EXPECT_EQ(r.out, kBanner + "Notice:\n\t" + GetParam().notice + "\n" + kClosing);
}

INSTANTIATE_TEST_SUITE_P(
    , MetaFileRun,
    ::testing::Values(MetaCase{"EmptyDirectory", {}, "Meta file not found()"},
                      MetaCase{"NoNameEndsInMeta",
                               {{"fw.meta.bak", ""}, {"fw.metadata", ""}, {"fwmeta", ""}},
                               "Meta file not found()"},
                      MetaCase{"EmptyMetaFile", {{"fw.meta", ""}}, "deserialization error()"},
                      MetaCase{"GarbageMetaFile",
                               {{"FW.META", "this is not a package\n"}},
                               "deserialization error()"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
