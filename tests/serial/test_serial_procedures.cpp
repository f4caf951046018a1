/*
 * Tests how procedures, closures and continuations are written to bytes and read back, and the
 * serial procedures that wrap that. Each reference carries version bytes, then a name whose length
 * comes first, and the reader must resolve both against the host's registered labels or raise
 * "deserialization error". The first group of tests works on hex text through read_hex and
 * write_hex. The PackageFiles tests go through object->file and file->object on real files in a
 * per-test temporary directory. The last of those re-binds read-file globally and puts it back
 * afterwards.
 */
#include "core/call.h"
#include "core/display_text.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "fixtures/package_builder.h"
#include "helpers/hex_bytes.h"
#include "helpers/serial_calls.h"
#include "helpers/test_values.h"
#include "serial/serial_format.h"
#include "tool/tool_procedures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace rf {
namespace {

using test::hex;
using test::raised_by;
using test::read_hex;
using test::to_hex;
using test::write_hex;

// Turns each byte of the name into " XX", matching the spacing of the hex literals it is appended
// to; "ab" gives " 61 62".
std::string name_hex(std::string_view name) {
    std::string s;
    // Room for a space, two hex digits and the terminating NUL.
    char buf[4];
    for (char ch : name) {
        // The unsigned char cast keeps a byte of 0x80 or above from being sign-extended into more
        // than two digits.
        std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned char>(ch));
        s += buf;
    }
    return s;
}

Value primitive(std::string_view name) {
    return global_primitive(intern_symbol(name));
}

// Version bytes that open a procedure reference; the unresolvable-reference cases change one byte
// of them to force a failure.
const std::string kVersion = "5C DB 35 06";

TEST(SerialProcedures, AProcedureReferenceReadsAsTheRegisteredExecutor) {
    Value cst = primitive("##cprc-cst");
    ASSERT_TRUE(is_label(cst));
    // The byte before each name is its length: 0A for the ten characters of ##cprc-cst.
    std::string bytes = "40 " + kVersion + " 0A" + name_hex("##cprc-cst");
    EXPECT_EQ(read_hex(bytes), cst);
    EXPECT_EQ(write_hex(cst), bytes);
}

TEST(SerialProcedures, ASecondReferenceReusesTheVersionAndIsWrittenCanonically) {
    Value cst = primitive("##cprc-cst");
    Value top = primitive("##cprc-top");
    Value v = make_vector(2);
    vector_ref(v, 0) = cst;
    vector_ref(v, 1) = top;
    // The second reference has "81 00" where the first had the version bytes, so the version is
    // written once per stream.
    std::string bytes = "22 40 " + kVersion + " 0A" + name_hex("##cprc-cst") + " 40 81 00 0A" +
                        name_hex("##cprc-top");
    EXPECT_EQ(write_hex(v), bytes);
    Value back = read_hex(bytes);
    EXPECT_EQ(vector_ref(back, 0), cst);
    EXPECT_EQ(vector_ref(back, 1), top);
    // The same executor twice: the second is a back-reference to the procedure (index 3).
    vector_ref(v, 1) = cst;
    // The expected text shows that the writer emits the back-reference, not a second full
    // reference, when the same value repeats.
    EXPECT_EQ(write_hex(v), "22 40 " + kVersion + " 0A" + name_hex("##cprc-cst") + " 83 00");
}

TEST(SerialProcedures, UnresolvableReferencesAreDeserializationErrors) {
    const std::string cst = " 0A" + name_hex("##cprc-cst");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"version 407004", "40 5C DC 35 06" + cst},
        {"version not an integer", "40 70" + cst},
        {"a tool procedure bound by name only", "40 " + kVersion + " 07" + name_hex("getLine")},
        {"an unknown name", "40 " + kVersion + " 09" + name_hex("t-nothing")},
        {"an id beyond the host's labels", "4F 64 " + kVersion + cst},
        {"a parent name that is no symbol", "22 11 61 40 " + kVersion + " 81 00"},
        {"closure of an entry that is no closure entry",
         "6A 00 " + kVersion + " 0F" + name_hex("##cprc-prc-req1") + " 70 70 70"},
        {"closure of a back-reference to no procedure", "22 51 6A 80 00"},
        {"a frame whose code is no return point", "6B 00 " + kVersion + cst},
        {"a continuation whose frame is unresolvable", "65 6B 00 " + kVersion + cst + " 70"},
        {"parent name cut short", "40 " + kVersion + " 0A 23 23"},
    };
    // Each case must fail with the same message, whichever step of resolution it breaks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value raised = raised_by([&] { read_hex(c.bytes); });
        EXPECT_EQ(test::error_message(raised), "deserialization error");
    }
    // Resolution gives the name a global variable even when it then fails.
    EXPECT_TRUE(is_global_var(intern_symbol("t-nothing")));
}

TEST(SerialProcedures, ClosuresOfTheLambdaEntriesTakeTheirFreeValueCounts) {
    std::string req1 = " 0F" + name_hex("##cprc-prc-req1");
    // Id 4 takes three free values, so "51 52 53" fills the closure exactly and the third free
    // value reads back as the fixnum 3.
    Value c4 = read_hex("6A 04 " + kVersion + req1 + " 51 52 53");
    ASSERT_TRUE(is_closure(c4));
    EXPECT_EQ(closure_size(c4), 3u);
    EXPECT_EQ(closure_free(c4, 2), Value::fixnum(3));
    // Id 8 of the same host takes five free values, so the stream must supply five.
    Value c8 = read_hex("6A 08 " + kVersion + req1 + " 51 52 53 54 55");
    ASSERT_TRUE(is_closure(c8));
    EXPECT_EQ(closure_size(c8), 5u);
    // Four values for id 8 leave the stream short.
    Value raised = raised_by([&] { read_hex("6A 08 " + kVersion + req1 + " 51 52 53 54"); });
    EXPECT_EQ(test::error_message(raised), "deserialization error");
    // Every return point of the host is refused as a closure's code.
    Value main = primitive("##cprc-prc-req1");
    // Walks every label id of the host, skips closure entries and expects each remaining label to
    // be refused as closure code.
    for (size_t id = 0; id < host_label_count(main); ++id) {
        Value l = host_label(main, id);
        if (label_obj(l)->label_kind == LabelKind::ClosureEntry) continue;
        SCOPED_TRACE(id);
        char idhex[4];
        // Writes the id as the two hex digits that follow the 6A tag in the stream.
        std::snprintf(idhex, sizeof idhex, "%02X", static_cast<unsigned>(id));
        raised = raised_by([&] { read_hex("6A " + std::string(idhex) + " " + kVersion + req1); });
        EXPECT_EQ(test::error_message(raised), "deserialization error");
    }
}

TEST(SerialProcedures, APackageProcedureRoundTripsWithItsSelfReferenceAndAnswersItsKeys) {
    Value blocks = list({list({Value::fixnum(1), Value::fixnum(2)}), list({Value::fixnum(255)})});
    Value text = make_string(std::string_view("fw 1.0"));
    Value proc = pb::make_package({{"Version", text}, {"AppUpdateCode", blocks}});
    // The encoded bytes are compared in raw form, not as hex text, so that single bytes can be
    // indexed.
    std::vector<uint8_t> bytes = test::encode(proc);
    // 6A 04, the version (index 0), the name (index 1), the entry (2), the procedure (3).
    EXPECT_EQ(to_hex({bytes.begin(), bytes.begin() + 22}),
              "6A 04 " + kVersion + " 0F" + name_hex("##cprc-prc-req1"));
    // 2 tag bytes + 4 version bytes + 1 length byte + 15 name bytes = 22. Byte 22 starts the first
    // free value, and only its range 0x20 to 0x2F is checked, not its exact value.
    EXPECT_GE(bytes[22], 0x20);
    EXPECT_LE(bytes[22], 0x2F);

    Value back = test::decode(bytes);
    ASSERT_TRUE(is_closure(back));
    EXPECT_EQ(closure_obj(back)->code, closure_obj(proc)->code);
    // Free value 1 of the package is the closure itself; the reader must rebuild that cycle so
    // that it points at the new object.
    EXPECT_EQ(closure_free(back, 1), back);
    Value lambda = closure_free(back, 0);
    ASSERT_TRUE(is_vector(lambda));
    EXPECT_EQ(vector_length(lambda), vector_length(closure_free(proc, 0)));
    EXPECT_EQ(vector_ref(lambda, 1), vector_ref(closure_free(proc, 0), 1));
    // Writing the decoded procedure again gives the same bytes.
    EXPECT_EQ(to_hex(test::encode(back)), to_hex(bytes));
    // The decoded package still answers its keys when applied to their symbols.
    Value version = apply(back, {intern_symbol("Version")});
    ASSERT_TRUE(is_string(version));
    EXPECT_EQ(string_utf8(version), "fw 1.0");
    Value code = apply(back, {intern_symbol("AppUpdateCode")});
    EXPECT_EQ(write_hex(code), write_hex(blocks));
}

TEST(SerialProcedures, AClosureOfAToolProcedureWritesButDoesNotReadBack) {
    // make-counter gives a closure whose code the writer accepts but the reader cannot resolve.
    Value counter = apply(global_value("make-counter"), {});
    ASSERT_TRUE(is_closure(counter));
    std::vector<uint8_t> bytes = test::encode(counter);
    EXPECT_EQ(bytes[0], 0x6A);
    Value raised = raised_by([&] { test::decode(bytes); });
    EXPECT_EQ(test::error_message(raised), "deserialization error");
}

TEST(SerialProcedures, TheToolStubsAndModuleBodyResolveByTheirRegisteredNames) {
    Value printf_stub = False, body = False;
    // Both reads run inside raised_by so that a failure prints its message instead of aborting the
    // test.
    Value raised = raised_by([&] {
        // The length bytes count the leading space: 0F for the fifteen characters of "
        // start_update#1" and 0D for the thirteen of " start_update".
        printf_stub = read_hex("40 " + kVersion + " 0F" + name_hex(" start_update#1"));
        body = read_hex("40 " + kVersion + " 0D" + name_hex(" start_update"));
    });
    ASSERT_EQ(raised, False) << test::error_message(raised);
    EXPECT_EQ(printf_stub, provided_tool_procedure("printf"));
    EXPECT_EQ(body, primitive(" start_update"));
}

TEST(SerialProcedures, LabelProceduresAnswerForLabelsAndOtherValues) {
    Value req1 = primitive("##cprc-prc-req1");
    // Label 4 of ##cprc-prc-req1 is the closure entry that the earlier tests read with three free
    // values.
    Value entry = host_label(req1, 4);
    auto call = [](std::string_view name, std::initializer_list<Value> args) {
        return apply(global_value(name), args);
    };
    EXPECT_EQ(call("##subprocedure-parent-name", {entry}), intern_symbol("##cprc-prc-req1"));
    EXPECT_EQ(call("##subprocedure-parent-name", {Value::fixnum(3)}), False);
    EXPECT_EQ(call("##subprocedure-parent-name", {cons(Nil, Nil)}), False);
    EXPECT_EQ(call("##subprocedure-id", {entry}), Value::fixnum(4));
    // Values that are not labels give id 0, not an error.
    EXPECT_EQ(call("##subprocedure-id", {Value::character('a')}), Value::fixnum(0));
    EXPECT_EQ(call("##make-subprocedure", {req1, Value::fixnum(4)}), entry);
    // Id 0 gives the host itself, while a label that is already a subprocedure, an id past the
    // host's labels or a negative id gives false.
    EXPECT_EQ(call("##make-subprocedure", {req1, Value::fixnum(0)}), req1);
    EXPECT_EQ(call("##make-subprocedure", {entry, Value::fixnum(0)}), False);
    EXPECT_EQ(call("##make-subprocedure", {req1, Value::fixnum(10000)}), False);
    EXPECT_EQ(call("##make-subprocedure", {req1, Value::fixnum(-1)}), False);
    EXPECT_EQ(call("##subprocedure-nb-closed", {entry}), Value::fixnum(3));
    // Label 8 closes over five values, which matches the five free values id 8 needed in the
    // closure test above.
    EXPECT_EQ(call("##subprocedure-nb-closed", {host_label(req1, 8)}), Value::fixnum(5));
    // The host itself is no closure entry and answers -1.
    EXPECT_EQ(call("##subprocedure-nb-closed", {req1}), Value::fixnum(-1));
    EXPECT_EQ(call("##closure?", {req1}), False);
    Value counter = apply(global_value("make-counter"), {});
    EXPECT_EQ(call("##closure?", {counter}), True);
    EXPECT_EQ(call("##system-version", {}), Value::fixnum(407003));
    Value fresh = intern_symbol("t-fresh-global");
    EXPECT_EQ(call("##global-var?", {fresh}), False);
    EXPECT_EQ(call("##make-global-var", {fresh}), fresh);
    EXPECT_EQ(call("##global-var?", {fresh}), True);
    EXPECT_TRUE(global_value(fresh).is_unbound());
    EXPECT_EQ(call("##global-var?", {intern_symbol("car")}), True);
}

TEST(SerialProcedures, CheckedWrappersRaiseTypeErrorsAndArgumentCountFailures) {
    // A one-byte u8vector holding 0x70, the byte that reads as false.
    Value bytes = make_hvector(HType::U8, 1);
    hvector_bytes(bytes)[0] = 0x70;
    const struct {
        const char* name;
        std::function<void()> body;
        FailureKind kind;
        int arg;
    } cases[] = {
        {"u8vector->object of a list",
         [] { apply(global_value("u8vector->object"), {list({Value::fixnum(0x70)})}); },
         FailureKind::Type, 1},
        {"u8vector->object with a non-procedure transform",
         [&] {
             apply(global_value("u8vector->object"), {bytes, Value::fixnum(1)});
         },
         FailureKind::Type, 2},
        {"object->u8vector with a non-procedure transform",
         [] {
             apply(global_value("object->u8vector"), {Nil, True});
         },
         FailureKind::Type, 2},
        {"u8vector->object with false as transform",
         [&] {
             apply(global_value("u8vector->object"), {bytes, False});
         },
         FailureKind::Type, 2},
        {"object->u8vector with false as transform",
         [] {
             apply(global_value("object->u8vector"), {Nil, False});
         },
         FailureKind::Type, 2},
        // The unchecked reader still refuses what it cannot read bytes from.
        {"##u8vector->object of a small integer",
         [] { apply(global_value("##u8vector->object"), {Value::fixnum(3)}); }, FailureKind::Type,
         1},
        {"##u8vector->object of an s16 vector",
         [] { apply(global_value("##u8vector->object"), {make_hvector(HType::S16, 1)}); },
         FailureKind::Type, 1},
        {"u8vector->object without arguments", [] { apply(global_value("u8vector->object"), {}); },
         FailureKind::WrongNumberOfArguments, 0},
        {"object->u8vector with three",
         [] {
             apply(global_value("object->u8vector"), {Nil, Nil, Nil});
         },
         FailureKind::WrongNumberOfArguments, 0},
        {"file->object with two",
         [] {
             apply(global_value("file->object"), {Nil, Nil});
         },
         FailureKind::WrongNumberOfArguments, 0},
        {"object->file with one", [] { apply(global_value("object->file"), {Nil}); },
         FailureKind::WrongNumberOfArguments, 0},
    };
    // Type failures also record the position of the offending argument in failure field 2;
    // argument-count failures are checked for their kind only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value raised = raised_by(c.body);
        ASSERT_TRUE(is_failure(raised, c.kind));
        if (c.kind == FailureKind::Type) {
            EXPECT_EQ(failure_field(raised, 2), Value::fixnum(c.arg));
        }
    }
    // With a valid vector and no transform, the single byte 0x70 reads back as false.
    EXPECT_EQ(apply(global_value("u8vector->object"), {bytes}), False);
}

class PackageFiles : public ::testing::Test {
  protected:
    // The directory name joins the random seed and the test's name, so each test gets its own
    // directory. remove_all first clears anything a previous run left there.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("rf-serial-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // Removes the directory and every file a test wrote into it.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Returns the file's full path as a string value, ready to pass to the serial procedures.
    Value path(const char* name) { return make_string(std::string_view((dir_ / name).string())); }
    void write_raw(const char* name, const std::vector<uint8_t>& bytes) {
        // Binary mode keeps the bytes exactly as given.
        std::ofstream f(dir_ / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path dir_;
};

TEST_F(PackageFiles, AMetaFileWrittenByObjectToFileReadsBackAndAnswersEveryKey) {
    Value ftcode =
        list({list({Value::fixnum(1), Value::fixnum(2), Value::fixnum(3)}), Value::fixnum(0x5A)});
    Value proc = pb::make_package({{"Version", make_string(std::string_view("V2.0"))},
                                   {"MetaInfo", make_string(std::string_view("test package"))},
                                   {"BootName", make_string(std::string_view("Boot Reader"))},
                                   {"ftcode", ftcode},
                                   {"JumpBootSleep", Value::fixnum(3)},
                                   {"appStart", Value::fixnum(0x8000)},
                                   {"appMaxLen", Value::fixnum(0x10000)},
                                   {"AppUpdateCode", list({list({Value::fixnum(7)})})}});
    Value file = path("fw.meta");
    // object->file answers void on success.
    EXPECT_EQ(apply(global_value("object->file"), {file, proc}), Void);
    Value back = apply(global_value("file->object"), {file});
    ASSERT_TRUE(is_closure(back));
    const char* keys[] = {"Version",       "MetaInfo", "BootName",  "ftcode",
                          "JumpBootSleep", "appStart", "appMaxLen", "AppUpdateCode"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        Value want = apply(proc, {intern_symbol(key)});
        Value got = apply(back, {intern_symbol(key)});
        EXPECT_EQ(write_hex(got), write_hex(want));
    }
    // A key the package was not built with answers false.
    EXPECT_EQ(apply(back, {intern_symbol("nothing")}), False);
}

TEST_F(PackageFiles, FileContentsDecideTheResultOrTheFailure) {
    // The single byte 0x70 is a complete stream for false, so reading the file succeeds and gives
    // false.
    write_raw("false.bin", {0x70});
    EXPECT_EQ(apply(global_value("file->object"), {path("false.bin")}), False);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } bad[] = {{"empty", {}}, {"stray byte", {0x70, 0x00}}, {"cut short", {0x64, 0x51}}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        write_raw(c.name, c.bytes);
        Value raised = raised_by([&] { apply(global_value("file->object"), {path(c.name)}); });
        EXPECT_EQ(test::error_message(raised), "deserialization error");
    }
    Value raised = raised_by([&] { apply(global_value("file->object"), {path("missing")}); });
    // A missing file fails with NoSuchFile, not with a deserialization error.
    EXPECT_TRUE(is_failure(raised, FailureKind::NoSuchFile));
}

// A package-level read-file that forwards to the system's one and counts its calls.
int g_forwarded_reads = 0;
// Holds the read-file that was bound before re-binding, so that the forwarder can pass calls on to
// it.
Value g_system_read_file = False;
Value forwarding_read_file(Call& c) {
    // Counts each call, so that with_each_read_file can check that file->object looked read-file
    // up through the global binding.
    ++g_forwarded_reads;
    return apply(g_system_read_file, c.args());
}

// Runs `body` once with the system's read-file bound and once with a re-bound one; file->object
// must give the same results, failures and texts either way.
void with_each_read_file(const std::function<void(const char*)>& body) {
    Value sym = intern_symbol("read-file");
    // The binding is saved before it is replaced, so the original can be put back at the end.
    Value own = global_value(sym);
    ASSERT_TRUE(is_label(own));
    g_system_read_file = own;
    body("the system's read-file");
    // The re-bound procedure takes exactly one argument, like the file path passed to read-file.
    define_global(sym, make_host("package-read-file", forwarding_read_file, 1, 1));
    // The counter is reset only after the first run, so the check below counts only the calls made
    // while the re-bound read-file is in place.
    g_forwarded_reads = 0;
    body("a re-bound read-file");
    EXPECT_GT(g_forwarded_reads, 0) << "file->object must call the re-bound read-file";
    // Puts back the system's read-file so that later tests see the original binding.
    define_global(sym, own);
}

Value answer_with_false_file(Call&) {
    // Returns the byte list (0x70), whose contents read as false.
    return list({Value::fixnum(0x70)});
}

TEST_F(PackageFiles, FileToObjectBehavesAlikeWithTheSystemsAndAReboundReadFile) {
    Value proc = pb::make_package({{"Version", make_string(std::string_view("V3.1"))},
                                   {"AppUpdateCode", list({list({Value::fixnum(9)})})}});
    Value file = path("fw.meta");
    apply(global_value("object->file"), {file, proc});
    write_raw("cut.bin", {0x64, 0x51});
    Value missing = path("missing");
    // Gets the failure of read-file called directly, so its display text can be compared with what
    // file->object shows.
    Value direct = raised_by([&] { apply(global_value("read-file"), {missing}); });
    ASSERT_TRUE(is_failure(direct, FailureKind::NoSuchFile));

    with_each_read_file([&](const char* which) {
        SCOPED_TRACE(which);
        Value back = apply(global_value("file->object"), {file});
        ASSERT_TRUE(is_closure(back));
        EXPECT_EQ(write_hex(apply(back, {intern_symbol("AppUpdateCode")})),
                  write_hex(apply(proc, {intern_symbol("AppUpdateCode")})));
        Value cut = raised_by([&] { apply(global_value("file->object"), {path("cut.bin")}); });
        EXPECT_EQ(test::error_message(cut), "deserialization error");
        // The missing file fails inside read-file, shown as read-file's failure.
        Value raised = raised_by([&] { apply(global_value("file->object"), {missing}); });
        ASSERT_TRUE(is_failure(raised, FailureKind::NoSuchFile));
        EXPECT_EQ(string_utf8(make_string(failure_display_text(raised))),
                  string_utf8(make_string(failure_display_text(direct))));
        // A handler's value stands for the contents read-file could not deliver.
        HandlerScope answer(make_host("answer", answer_with_false_file, 1, 1));
        // With the handler installed, its byte list stands in for the missing file's contents, so
        // file->object answers false instead of failing.
        EXPECT_EQ(apply(global_value("file->object"), {missing}), False);
    });
}

TEST_F(PackageFiles, ARefusedObjectLeavesTheFileUntouched) {
    // Holds an object the serializer refuses, placed inside a list so that the failure comes after
    // part of the value has been written.
    Value refused = list({Value::fixnum(1), make_words_object(Kind::Extension6, 0)});
    Value raised = raised_by([&] {
        apply(global_value("object->file"), {path("out.bin"), refused});
    });
    EXPECT_EQ(test::error_message(raised), "can't serialize");
    // Shows that the file is never created, not even partly written, when serialization fails.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.bin"));
}

} // namespace
} // namespace rf
