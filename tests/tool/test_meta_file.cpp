#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/symbols.h"
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace rf {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh empty directory made the current one.
class MetaFileSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("rf-meta-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    void clear() {
        for (const auto& e : fs::directory_iterator(dir_))
            fs::remove_all(e.path());
    }
    static void touch(const std::string& name) { std::ofstream(name) << "x"; }

    // The search's result, or the message of the error it raised.
    static std::string search() {
        Value result = False;
        Value raised = False;
        if (!catch_raised([&] { result = apply(global_value("getMetaFileInCurrentDir"), {}); },
                          raised))
            return is_error_object(raised) ? "error: " + string_utf8(failure_field(raised, 0))
                                           : "raised";
        return is_string(result) ? string_utf8(result) : "not a string";
    }

    fs::path old_, dir_;
};

TEST_F(MetaFileSearch, TheLastFieldOfTheNameDecides) {
    const struct {
        const char* name;
        bool matches;
    } cases[] = {
        {"fw.meta", true},      {"other.META", true},   {"FW.MeTa", true},  {"meta", true},
        {".meta", true},        {"fw.meta.", true},     {"a.b.meta", true}, {"fw.meta..", false},
        {"fw.meta.bak", false}, {"fw.metadata", false}, {"fwmeta", false},  {"fw.met", false},
        {"fw.meta ", false},    {"fw.mEtA", true},      {"fw.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // Windows drops trailing dots and blanks from file names, and Wine marks names
        // beginning with a dot hidden: such names cannot be made there.
        std::string n = c.name;
        if (n.back() == '.' || n.back() == ' ' || n.front() == '.') continue;
#endif
        clear();
        touch("readme.txt");
        touch(c.name);
        touch("image.bin");
        EXPECT_EQ(search(), c.matches ? std::string(c.name) : "error: Meta file not found");
    }
}

TEST_F(MetaFileSearch, AnEmptyDirectoryHasNoMetaFile) {
    EXPECT_EQ(search(), "error: Meta file not found");
}

TEST_F(MetaFileSearch, TheFirstMatchInListingOrderWins) {
    for (const char* n : {"b.meta", "a.META", "z.txt", "c.Meta"})
        touch(n);
    auto names = sys::list_directory(".");
    ASSERT_TRUE(names.has_value());
    ASSERT_EQ(names->size(), 4u);
    std::string first;
    for (const auto& n : *names) {
        std::string s(n.begin(), n.end());
        if (s != "z.txt") {
            first = s;
            break;
        }
    }
    EXPECT_EQ(search(), first);
}

TEST_F(MetaFileSearch, ADirectoryIsListedAndMakesTheDecodingFail) {
    fs::create_directory("x.meta");
    EXPECT_EQ(search(), "x.meta");
    Value raised = False;
    EXPECT_FALSE(catch_raised(
        [&] { apply(global_value("file->object"), {make_string(std::string_view("x.meta"))}); },
        raised));
}

TEST_F(MetaFileSearch, TheListingLeavesOutOnlyDotEntriesAndHiddenOnes) {
    touch("visible");
    fs::create_directory("sub");
#ifdef _WIN32
    touch("hidden");
    ASSERT_TRUE(SetFileAttributesA("hidden", FILE_ATTRIBUTE_HIDDEN));
    const std::vector<std::u32string> expected{U"sub", U"visible"};
#else
    touch(".dotfile"); // no hidden mark on Linux: it is listed
    const std::vector<std::u32string> expected{U".dotfile", U"sub", U"visible"};
#endif
    auto names = sys::list_directory(".");
    ASSERT_TRUE(names.has_value());
    std::vector<std::u32string> sorted = *names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_FALSE(sys::list_directory("no-such-directory").has_value());
}

// Entry names the platform can hold that are no well-formed text (bytes outside UTF-8 on
// POSIX, lone surrogates on Windows), each beside the well-formed name that a lossy
// decoding would confuse it with.
#ifdef _WIN32
using NativeName = std::wstring;
const NativeName kOddNames[] = {
    L"\xD800.meta",       // a lone high surrogate
    L"\xFFFD.meta",       // what a lossy conversion makes of it
    L"a\xDC80.meta",      // a lone low surrogate
    L"\xDBFF\xDBFF.meta", // two high surrogates
    L"\xDFFF\xD800.meta", // a pair in the wrong order
    L"\xD83D\xDE00.meta", // a well-formed pair
    L"\x00E9.meta",       // a letter beyond ASCII
};
#else
using NativeName = std::string;
const NativeName kOddNames[] = {
    "\xE9.meta",             // a Latin-1 letter
    "\xC3\xA9.meta",         // the same letter in UTF-8
    "caf\xC3.meta",          // a sequence cut short
    "fw\xE0\x80\xAE.meta",   // an overlong "."
    "fw..meta",              // what decoding the overlong form would give
    "\xC0\xAF.meta",         // an overlong "/"
    "\xED\xB2\x80.meta",     // a surrogate written as UTF-8
    "\x80.meta",             // a lone continuation byte
    "\xF4\x90\x80\x80.meta", // beyond the last code point
    "\xFF\xFE.meta",         // bytes that never occur in UTF-8
};
#endif

// Makes the entry `name` holding `content`; false when the file system refuses the name.
// Every POSIX file system takes any bytes; NTFS takes lone surrogates, but Wine keeps its
// names as UTF-8 on the host and refuses them, so such names are left out there.
bool make_entry(const NativeName& name, const std::string& content) {
    std::ofstream(fs::path(name), std::ios::binary) << content;
    std::error_code ec;
    bool made = fs::exists(fs::path(name), ec);
#ifndef _WIN32
    EXPECT_TRUE(made);
#endif
    return made;
}

// What `read-file` gives for `name`, one character per byte, or the failure raised.
std::string read_back(Value name) {
    Value bytes = False;
    Value raised = False;
    if (!catch_raised([&] { bytes = apply(global_value("read-file"), {name}); }, raised))
        return "raised";
    std::string out;
    for (Value l = bytes; is_pair(l); l = cdr(l))
        out.push_back(static_cast<char>(car(l).fixnum_value()));
    return out;
}

TEST_F(MetaFileSearch, EveryListedNameOpensTheEntryItCameFrom) {
    std::vector<std::string> expected;
    for (const NativeName& n : kOddNames) {
        std::string mark(1, static_cast<char>('A' + expected.size()));
        if (make_entry(n, mark)) expected.push_back(mark);
    }
    auto names = sys::list_directory(".");
    ASSERT_TRUE(names.has_value());
    std::vector<std::string> got;
    for (const auto& n : *names)
        got.push_back(read_back(make_string(std::u32string_view(n))));
    // Each name reads a different file, and every file is read.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

TEST_F(MetaFileSearch, AMetaFileNamedWithoutWellFormedTextIsFoundAndRead) {
    for (size_t i = 0; i < std::size(kOddNames); ++i) {
        const NativeName& n = kOddNames[i];
        SCOPED_TRACE(i);
        clear();
        touch("readme.txt");
        if (!make_entry(n, "package")) continue;
        Value found = False;
        Value raised = False;
        ASSERT_TRUE(catch_raised(
            [&] { found = apply(global_value("getMetaFileInCurrentDir"), {}); }, raised));
        EXPECT_EQ(read_back(found), "package");
    }
}

#ifdef _WIN32
TEST_F(MetaFileSearch, AHiddenMetaFileIsNotSeen) {
    touch("fw.meta");
    ASSERT_TRUE(SetFileAttributesA("fw.meta", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(search(), "error: Meta file not found");
    touch("b.meta");
    EXPECT_EQ(search(), "b.meta");
}
#endif

} // namespace
} // namespace rf
