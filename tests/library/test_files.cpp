/*
 * Tests the file procedures read-file, write-file and read-ini-file, together with the console
 * LineReader and getLine. read-file and write-file move a file's bytes to and from a list of
 * integers 0 to 255, and read-ini-file cuts a file into lines and separator-split fields. The
 * Files fixture gives each test its own temporary directory and helpers that write and read raw
 * bytes, so results can be checked against the file system directly. Tests cover exact byte
 * contents, names beyond ASCII, a million-byte file, the failure kind raised for each refusal, and
 * the line-end rules for console and redirected input. The last test redirects the process's own
 * standard input.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/objects.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "helpers/failure_checks.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"
#include "library/console_input.h"
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rf {
namespace {

using namespace rf::test;
namespace fs = std::filesystem;

// A fresh directory for one test, removed afterwards.
class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        // The static serial keeps directory names distinct even when two tests start within the
        // same clock tick.
        static int serial = 0;
        dir_ = fs::temp_directory_path() /
               ("rf-files-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                std::to_string(serial++));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports failure instead of throwing, so a removal that fails
        // cannot abort teardown.
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // A file name in the form the procedures take: a string value holding the full path.
    Value name(const std::string& n) const { return str(path(n)); }
    void put(const std::string& n, const std::string& bytes) const {
        // Binary mode writes CR and LF bytes unchanged. The temporary stream is closed at the end
        // of the statement, so the file is complete before the next line runs.
        std::ofstream(path(n), std::ios::binary) << bytes;
    }
    std::string get(const std::string& n) const {
        // Reads the whole file back in binary mode, giving an empty string for an empty file.
        std::ifstream in(path(n), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST_F(Files, ReadFileGivesEveryByteUnchanged) {
    put("empty", "");
    put("bytes", std::string("\x0D\x0A\x00\xFF", 4));
    // An empty file gives the empty list, not an empty string or Void.
    EXPECT_EQ(call("read-file", {name("empty")}), Nil);
    // CR, LF, NUL and 255 all come back as their byte values, with no newline translation.
    EXPECT_EQ(compact_text(call("read-file", {name("bytes")})), "(13 10 0 255)");
    // nothing is cached: a second read sees the new content
    put("bytes", "A");
    EXPECT_EQ(compact_text(call("read-file", {name("bytes")})), "(65)");
}

TEST_F(Files, WriteFileCreatesTruncatesAndRewrites) {
    // Writing the empty list still creates the file, with zero bytes.
    EXPECT_EQ(call("write-file", {name("new"), Nil}), Void);
    EXPECT_TRUE(fs::exists(path("new")));
    EXPECT_EQ(get("new"), "");
    EXPECT_EQ(call("write-file", {name("f"), ints({72, 105})}), Void);
    EXPECT_EQ(compact_text(call("read-file", {name("f")})), "(72 105)");
    put("long", "0123456789");
    // Ten bytes are overwritten by four. The exact comparison below shows the old tail was
    // truncated, not kept.
    call("write-file", {name("long"), ints({0, 255, 13, 10})});
    EXPECT_EQ(get("long"), std::string("\x00\xFF\x0D\x0A", 4));
    call("write-file", {name("long"), Nil});
    EXPECT_EQ(get("long"), "");
}

// A name's characters reach the file system as they are, letters beyond ASCII and beyond
// the 16-bit range included.
TEST_F(Files, NamesBeyondAsciiNameTheSameFile) {
    // The leaf holds one character above 127 in the 16-bit range and one above U+FFFF.
    const std::u32string leaf = U"caf\u00e9-\u03bb-\U0001F600.meta";
    const fs::path file = dir_ / fs::path(leaf);
    // The name is built as 32-bit code points with the platform separator, so the string value
    // holds the full path exactly as the file system sees it.
    std::u32string full = dir_.u32string();
    full += fs::path::preferred_separator;
    full += leaf;
    Value n = make_string(full);
    call("write-file", {n, ints({1, 2})});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 2U);
    EXPECT_EQ(compact_text(call("read-file", {n})), "(1 2)");
    // Bytes 1 and 2 hold neither a line end nor '=', so read-ini-file gives one line with one
    // field.
    EXPECT_EQ(compact_text(call("read-ini-file", {n})), "((\"\x01\x02\"))");
}

TEST_F(Files, MillionBytesRoundTrip) {
    ListBuilder b;
    // (i * 7) & 255 runs through every byte value while still differing from a simple count, so
    // misplaced bytes are caught.
    for (int i = 0; i < 1000000; ++i)
        b.push(Value::fixnum((i * 7) & 255));
    call("write-file", {name("big"), b.result()});
    EXPECT_EQ(fs::file_size(path("big")), 1000000u);
    Value back = call("read-file", {name("big")});
    ASSERT_EQ(list_length(back), 1000000);
    long i = 0;
    bool same = true;
    for (Value l = back; is_pair(l); l = cdr(l), ++i)
        same = same && car(l) == Value::fixnum((i * 7) & 255);
    EXPECT_TRUE(same);
}

TEST_F(Files, BadElementLeavesTheFileUntouched) {
    struct Case {
        Value lst;
        const char* op;
        const char* args;
    };
    const Case cases[] = {
        {ints({1, 256}), "write-u8", "(256)"},
        {ints({1, -1}), "write-u8", "(-1)"},
        {list({int_value(1), make_flonum(2.0)}), "write-u8", "(2.)"},
        {list({chr(U'a')}), "write-u8", "(#\\a)"},
        {cons(int_value(1), int_value(2)), "car", "(2)"},
        {int_value(5), "car", "(5)"},
    };
    put("keep", "original");
    for (const Case& k : cases) {
        Value r = raised_by("write-file", {name("keep"), k.lst});
        ASSERT_TRUE(is_failure(r, FailureKind::Type)) << compact_text(k.lst);
        EXPECT_EQ(failing_operator(r), k.op);
        EXPECT_EQ(failure_args(r), k.args);
        // The existing file still holds its old content after every refused write.
        EXPECT_EQ(get("keep"), "original");
    }
    // A refused write to a name that does not exist leaves no file behind.
    raised_by("write-file", {name("absent"), ints({300})});
    EXPECT_FALSE(fs::exists(path("absent")));
}

TEST_F(Files, MissingFileOrDirectoryIsTheNoSuchFileError) {
    struct Case {
        const char* proc;
        std::string file;
    };
    // "plain" is a regular file: a path through it names a directory that does not exist.
    const Case cases[] = {
        {"read-file", "missing"},     {"read-file", "no-dir/x"},     {"read-ini-file", "missing"},
        {"write-file", "no-dir/x"},   {"read-file", "plain/x"},      {"write-file", "plain/x"},
        {"read-ini-file", "plain/x"}, {"write-file", "plain/sub/x"}, {"read-file", "no-dir/plain"},
    };
    put("plain", "p");
    for (const Case& k : cases) {
        std::vector<Value> args = {name(k.file)};
        // write-file needs a byte list as its second argument.
        if (std::string(k.proc) == "write-file") args.push_back(ints({1}));
        Value r = raised_by(k.proc, args);
        ASSERT_TRUE(is_failure(r, FailureKind::NoSuchFile)) << k.proc << " " << k.file;
        // the record names the opening procedure and its arguments, the file name first
        EXPECT_EQ(compact_text(car(failure_field(r, 1))), compact_text(name(k.file)));
    }
    EXPECT_EQ(get("plain"), "p");
}

TEST_F(Files, OtherRefusalsAreTheOperatingSystemError) {
    fs::create_directories(path("sub"));
    // A directory exists, so it is not the no-such-file case. It is reported as an Os failure
    // whose field 2 is a string.
    Value r = raised_by("read-file", {name("sub")});
    ASSERT_TRUE(is_failure(r, FailureKind::Os));
    EXPECT_TRUE(is_string(failure_field(r, 2)));
    EXPECT_TRUE(is_failure(raised_by("write-file", {name("sub"), ints({1})}), FailureKind::Os));
    // A name with an embedded NUL is also reported as an Os failure, not as no such file.
    Value nul_name = make_string(std::u32string(U"a\0b", 3));
    EXPECT_TRUE(is_failure(raised_by("read-file", {nul_name}), FailureKind::Os));
}

TEST_F(Files, FileNameThatIsNotAStringIsATypeError) {
    for (Value bad : {ints({97}), sym("f"), int_value(1)}) {
        expect_type_error(raised_by("read-file", {bad}), "read-file", 1, TypeId::String);
        expect_type_error(raised_by("write-file", {bad, Nil}), "write-file", 1, TypeId::String);
        // read-ini-file's type error names read-file, because it reads through read-file (see
        // ReadIniFileReadsThroughReadFile).
        expect_type_error(raised_by("read-ini-file", {bad}), "read-file", 1, TypeId::String);
    }
    EXPECT_TRUE(is_failure(raised_by("read-file", {}), FailureKind::WrongNumberOfArguments));
    // read-ini-file takes at most a name and a separator; a third argument is a wrong count.
    EXPECT_TRUE(is_failure(raised_by("read-ini-file", {str("a"), chr(U'='), int_value(1)}),
                           FailureKind::WrongNumberOfArguments));
}

struct IniCase {
    std::string bytes;
    const char* sep; // nullptr: the default
    const char* expected;
};

TEST_F(Files, ReadIniFileCutsLinesAndFields) {
    const IniCase cases[] = {
        {"a=1\nb=2\n", nullptr, "((\"a\" \"1\") (\"b\" \"2\"))"},
        {"a=1\nb=2", nullptr, "((\"a\" \"1\") (\"b\" \"2\"))"},
        {"a=1\r\nb=2\r\n", nullptr, "((\"a\" \"1\") (\"b\" \"2\"))"},
        {"a=1\n\nb", nullptr, "((\"a\" \"1\") () (\"b\"))"},
        {"\n", nullptr, "(())"},
        {"", nullptr, "()"},
        {"key=", nullptr, "((\"key\"))"},
        {"=v", nullptr, "((\"\" \"v\"))"},
        {"a==b", nullptr, "((\"a\" \"\" \"b\"))"},
        {"x = y", nullptr, "((\"x \" \" y\"))"},
        {"a=1\rb=2", nullptr, "((\"a\" \"1b\" \"2\"))"},
        {"k:v=w", ":", "((\"k\" \"v=w\"))"},
        {"[sec]\n;c=1\n#x", nullptr, "((\"[sec]\") (\";c\" \"1\") (\"#x\"))"},
        {"\ta=b \n", nullptr, "((\"\ta\" \"b \"))"},
        {"a=b\n\n", nullptr, "((\"a\" \"b\") ())"},
        {"\r\r\n", nullptr, "(())"},
    };
    int i = 0;
    for (const IniCase& k : cases) {
        std::string file = "ini" + std::to_string(i++);
        put(file, k.bytes);
        // Only the first character of sep is used, passed as a character value.
        Value r = k.sep ? call("read-ini-file", {name(file), chr(static_cast<char32_t>(k.sep[0]))})
                        : call("read-ini-file", {name(file)});
        EXPECT_EQ(compact_text(r), k.expected) << k.bytes;
    }
}

TEST_F(Files, ReadIniFileBytesBecomeCharactersOfTheSameCode) {
    // C3 A9 is not decoded as UTF-8. Each byte becomes one character with the same code, so the
    // value has two characters.
    put("utf8", "k=\xC3\xA9");
    Value r = call("read-ini-file", {name("utf8")});
    Value v = car(cdr(car(r)));
    ASSERT_EQ(string_length(v), 2u);
    EXPECT_EQ(string_chars(v)[0], U'\xC3');
    EXPECT_EQ(string_chars(v)[1], U'\xA9');
    // a separator that is not a character matches nothing
    put("s", "a=b\n");
    // A one-letter string is not a character, so it matches nothing and the whole line stays one
    // field.
    EXPECT_EQ(compact_text(call("read-ini-file", {name("s"), str("=")})), "((\"a=b\"))");
}

// Stands in for read-file and returns 'a', CR, '=', 'b' whatever name it is given.
Value fixed_bytes(Call&) {
    return ints({97, 13, 61, 98});
}

TEST_F(Files, ReadIniFileReadsThroughReadFile) {
    Value r;
    {
        // read-file is rebound only inside this block. read-ini-file looks read-file up by name at
        // call time, so it sees these bytes even for a name that does not exist. The CR is
        // dropped, giving ("a" "b").
        GlobalsOverride bound("read-file", make_host("t-fixed-bytes", fixed_bytes, 1, 1));
        r = call("read-ini-file", {str("whatever")});
    }
    EXPECT_EQ(compact_text(r), "((\"a\" \"b\"))");
}

// ---- console lines ----

struct LineCase {
    std::string input;
    bool interactive;
    // The reader is called once per entry, so extra "<eof>" entries check that reads past the end
    // keep giving the end-of-file object.
    std::vector<std::string> lines; // "<eof>" for the end-of-file object
};

std::string line_text(Value v) {
    // Eof becomes the marker. Any other value must be a string, turned into bytes by
    // string_latin1.
    return v == Eof ? "<eof>" : string_latin1(v);
}

TEST_F(Files, LineReaderLineEndRules) {
    const LineCase cases[] = {
        {"abc\n", true, {"abc", "<eof>"}},
        {"\n", true, {"", "<eof>"}},
        {"a\rb\r\nc\n\rd\n", true, {"a", "b", "c", "d", "<eof>"}},
        {"a\r\rb", true, {"a", "", "b", "<eof>"}},
        {"a\n\nb", true, {"a", "", "b", "<eof>"}},
        {"a\r\n\rb", true, {"a", "", "b", "<eof>"}},
        {"tail", true, {"tail", "<eof>"}},
        {"", true, {"<eof>", "<eof>"}},
        {"1\r\n2", false, {"1\r", "2", "<eof>", "<eof>"}},
        {"a\rb\n", false, {"a\rb", "<eof>"}},
        {"\n\r\n", false, {"", "\r", "<eof>"}},
        {"x\n", false, {"x", "<eof>", "<eof>"}},
        {std::string("\xE9\x00z\n", 4), false, {std::string("\xE9\x00z", 3), "<eof>"}},
    };
    int i = 0;
    for (const LineCase& k : cases) {
        std::string file = "in" + std::to_string(i++);
        put(file, k.input);
        // Opened in binary mode so the reader sees the raw CR bytes.
        std::FILE* f = std::fopen(path(file).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        LineReader reader(f, k.interactive);
        std::vector<std::string> got;
        for (size_t n = 0; n < k.lines.size(); ++n)
            got.push_back(line_text(reader.read_line()));
        std::fclose(f);
        EXPECT_EQ(got, k.lines) << (k.interactive ? "console: " : "redirected: ") << k.input;
    }
}

TEST_F(Files, GetLineReadsTheConsoleReader) {
    put("stdin", "1\r\n2\n");
    std::FILE* f = std::fopen(path("stdin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    LineReader reader(f, false);
    // getLine reads through the installed reader. It is reset to nullptr before the file is
    // closed, so no later call reaches a closed FILE or this test's local reader.
    set_console_reader(&reader);
    Value a = call("getLine", {});
    Value b = call("getLine", {});
    Value c = call("getLine", {});
    // getLine takes no arguments.
    Value wrong = raised_by("getLine", {int_value(1)});
    set_console_reader(nullptr);
    std::fclose(f);
    EXPECT_EQ(line_text(a), "1\r");
    EXPECT_EQ(line_text(b), "2");
    EXPECT_EQ(c, Eof);
    EXPECT_TRUE(is_failure(wrong, FailureKind::WrongNumberOfArguments));
}

} // namespace
} // namespace rf

namespace rf {
namespace {

// Standard input redirected from a file (opened in text mode, as a shell redirection
// gives it): only the line feed ends a line, and the carriage return stays.
TEST(StandardInput, RedirectedInputKeepsCarriageReturns) {
    std::string file = (std::filesystem::temp_directory_path() / "rf-stdin-lines.txt").string();
    std::ofstream(file, std::ios::binary) << "1\r\n2\n";
    // Text mode, as a shell redirection gives, so the plain LF rule applies.
    ASSERT_NE(std::freopen(file.c_str(), "r", stdin), nullptr);
    // With no installed reader, getLine reads the process's standard input.
    set_console_reader(nullptr);
    // Standard input is now a file, so the redirected line rules should apply.
    EXPECT_FALSE(sys::stdin_is_terminal());
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        Value v = call_global("getLine", {});
        got.push_back(v == Eof ? "<eof>" : string_latin1(v));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"1\r", "2", "<eof>", "<eof>"}));
    std::remove(file.c_str());
}

} // namespace
} // namespace rf
