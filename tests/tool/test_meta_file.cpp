#include "platform/sys.h"
#include "support/call.h"
#include "support/failures.h"
#include "support/list.h"
#include "support/symbols.h"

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
