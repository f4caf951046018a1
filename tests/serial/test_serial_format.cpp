/*
 * Tests the binary serialisation format end to end through the registered ##object->u8vector and
 * ##u8vector->object procedures, comparing bytes as spaced uppercase hex. Write tables build each
 * value when its case runs and check the exact bytes, then read those bytes and write them again,
 * so the reader must yield something the writer encodes the same way. Read tables cover forms the
 * writer does not make. Error tables run each input under raised_by and check the message and the
 * parameters of what was raised. The expected bytes show that objects are entered in order of
 * appearance, and that a later occurrence of the same object is written as a two-byte reference
 * such as 81 00.
 */
#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "helpers/hex_bytes.h"
#include "helpers/serial_calls.h"
#include "helpers/test_values.h"
#include "serial/serial_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace rf {
namespace {

using test::hex;
using test::integer;
using test::raised_by;
using test::read_hex;
using test::str;
using test::write_hex;

// Puts the numerator and denominator straight into a two-word Ratnum object without reducing or
// checking them, so a test can build the exact pair it wants written.
Value ratnum(Value num, Value den) {
    Value q = make_words_object(Kind::Ratnum, 2);
    q.obj()->word(0) = num;
    q.obj()->word(1) = den;
    return q;
}

// Builds a vector holding the items in the order given.
Value vec(std::initializer_list<Value> items) {
    Value v = make_vector(items.size());
    size_t i = 0;
    for (Value x : items)
        vector_ref(v, i++) = x;
    return v;
}

// make is a function so each value is built only when its case runs, inside its trace scope; bytes
// is the expected hex in to_hex form.
struct WriteCase {
    const char* name;
    std::function<Value()> make;
    const char* bytes;
};

// Objects in their canonical encoding: the writer gives exactly these bytes, and
// reading them back and writing again gives the same bytes.
TEST(SerialFormat, WriterGivesTheCanonicalBytesAndTheReaderAgrees) {
    // In the expected bytes, short strings and vectors carry their length in the low four bits of
    // the tag (1E for 14 characters, 24 for four elements), and a length of 15 or more switches to
    // the F form with the length after it, as 1F 0F shows.
    const WriteCase cases[] = {
        {"string and 200 twice",
         [] {
             // Entries are counted in order of appearance: pair 0, the string 1, pair 2 and the
             // first 200 as 3, so the second 200 is written as the reference 83 00. Integers in
             // the one-byte forms, such as the 100 further down, are not entered.
             return list({str("ab"), Value::fixnum(200), Value::fixnum(200)});
         },
         "64 12 61 62 64 5D C8 00 64 83 00 72"},
        {"vector of small integers and true",
         [] {
             // 1 takes the single byte 51, -1 the signed-byte form 5E FF, and 1000 the 16-bit form
             // 5D E8 03, low byte first.
             return vec({Value::fixnum(1), Value::fixnum(-1), Value::fixnum(1000), True});
         },
         "24 51 5E FF 5D E8 03 71"},
        {"symbol twice, no global variable",
         [] {
             // The byte after the name is 00 because no global variable exists for this symbol;
             // the repeat refers to entry 1, the symbol, since the first pair is entry 0.
             Value s = intern_symbol("t-Version-ng");
             return list({s, s});
         },
         "64 0C 74 2D 56 65 72 73 69 6F 6E 2D 6E 67 00 64 81 00 72"},
        {"symbol naming a global variable",
         [] {
             Value s = intern_symbol("car");
             // ensure_global is what makes the trailing flag byte 01.
             ensure_global(s);
             return s;
         },
         "03 63 61 72 01"},
        {"real 1.5", [] { return make_flonum(1.5); }, "61 00 00 00 00 00 00 F8 3F"},
        {"character 0x3BB", [] { return Value::character(0x3BB); }, "60 BB 07"},
        {"rational 1/3", [] { return ratnum(Value::fixnum(1), Value::fixnum(3)); }, "62 51 53"},
        {"byte vector",
         [] {
             // The byte after 6E packs the element count in its high four bits and an element-type
             // code in its low four bits: 31 here is three U8 elements, 12 below is one S16
             // element, and 00 is an empty S8 vector.
             Value v = make_hvector(HType::U8, 3);
             for (int i = 0; i < 3; ++i)
                 hvector_bytes(v)[i] = static_cast<uint8_t>(i + 1);
             return v;
         },
         "6E 31 01 02 03"},
        {"s16 vector of -2",
         [] {
             Value v = make_hvector(HType::S16, 1);
             // -2 as a 16-bit little-endian element is FE FF, and the writer copies these bytes
             // out unchanged.
             hvector_bytes(v)[0] = 0xFE;
             hvector_bytes(v)[1] = 0xFF;
             return v;
         },
         "6E 12 FE FF"},
        {"empty s8 vector", [] { return make_hvector(HType::S8, 0); }, "6E 00"},
        {"string of 14 characters", [] { return str("ABCDEFGHIJKLMN"); },
         "1E 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E"},
        {"string of 15 characters", [] { return str("ABCDEFGHIJKLMNO"); },
         "1F 0F 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F"},
        {"vector holding itself",
         [] {
             Value v = make_vector(1);
             // The vector is entered as entry 0 before its element is written, so its self
             // reference comes out as 80 00.
             vector_ref(v, 0) = v;
             return v;
         },
         "21 80 00"},
        {"keyword", [] { return intern_keyword("tag"); }, "68 03 74 61 67"},
        {"100 twice is never shared",
         [] {
             return list({Value::fixnum(100), Value::fixnum(100)});
         },
         "64 5E 64 64 5E 64 72"},
        {"one real twice",
         [] {
             // One flonum object appearing twice is written once and then referenced, whereas the
             // next case's two equal but separate flonums are each written in full: sharing
             // follows identity, not value.
             Value r = make_flonum(0.5);
             return list({r, r});
         },
         "64 61 00 00 00 00 00 00 E0 3F 64 81 00 72"},
        {"two equal reals",
         [] {
             return list({make_flonum(0.5), make_flonum(0.5)});
         },
         "64 61 00 00 00 00 00 00 E0 3F 64 61 00 00 00 00 00 00 E0 3F 72"},
        {"box", [] { return make_box(Value::fixnum(3)); }, "66 01 53"},
        {"complex 1+2i",
         [] {
             // Built directly as a two-word Cpxnum with real part 1 and imaginary part 2, written
             // as 63 followed by both parts.
             Value z = make_words_object(Kind::Cpxnum, 2);
             z.obj()->word(0) = Value::fixnum(1);
             z.obj()->word(1) = Value::fixnum(2);
             return z;
         },
         "63 51 52"},
        {"promise", [] { return make_words_object(Kind::Promise, 2, False); }, "7D 02 70 70"},
        {"special values",
         [] {
             // Each special value takes a single byte from 70 upward; 72 is missing from the run
             // because Nil, the list end, takes it.
             return list({False, True, Eof, Void, Absent, Unbound, Unbound2,
                          Value::special(Special::Optional), Value::special(Special::Key),
                          Value::special(Special::Rest), Value::special(Special::EmptySlot),
                          Value::special(Special::DeletedSlot)});
         },
         "64 70 64 71 64 73 64 74 64 75 64 76 64 77 64 78 64 79 64 7A 64 7B 64 7C 72"},
        {"empty list", [] { return Nil; }, "72"},
    };
    // Writing the read result again checks the reader against the writer without needing the read
    // objects to compare equal to the built ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = c.make();
        EXPECT_EQ(write_hex(v), c.bytes);
        EXPECT_EQ(write_hex(read_hex(c.bytes)), c.bytes);
    }
}

// The expected bytes rank the forms: 50 to 5A for 0 to 10, 5E with a signed byte, 5D with 16 bits,
// 5C with 24 bits, 5B with 32 bits, and 5F with a byte count for the rest, all little-endian two's
// complement. 407003 is 0x0635DB, too wide for 16 bits, hence 5C DB 35 06.
TEST(SerialFormat, ExactIntegersTakeTheFirstRuleThatApplies) {
    const struct {
        Value v;
        const char* bytes;
    } cases[] = {
        {Value::fixnum(0), "50"},
        {Value::fixnum(10), "5A"},
        {Value::fixnum(11), "5E 0B"},
        {Value::fixnum(-1), "5E FF"},
        {Value::fixnum(-128), "5E 80"},
        {Value::fixnum(127), "5E 7F"},
        {Value::fixnum(128), "5D 80 00"},
        {Value::fixnum(-129), "5D 7F FF"},
        {Value::fixnum(32767), "5D FF 7F"},
        {Value::fixnum(32768), "5C 00 80 00"},
        {Value::fixnum(407003), "5C DB 35 06"},
        {Value::fixnum(Value::kFixnumMax), "5B FF FF FF 1F"},
        {Value::fixnum(Value::kFixnumMin), "5B 00 00 00 E0"},
        {integer("00 00 00 80"), "5B 00 00 00 80"},          // -2^31
        {integer("00 00 00 80 00"), "5F 05 00 00 00 80 00"}, // 2^31
        {integer("00 00 00 00 00 01"), "5F 06 00 00 00 00 00 01"},
        {integer("01 00 00 00 00 00 00 00 00 00 80"), "5F 0B 01 00 00 00 00 00 00 00 00 00 80"},
        {integer("FF FF FF FF FF FF FF FF FF 7F"), "5F 0A FF FF FF FF FF FF FF FF FF 7F"},
    };
    // Only small integers are compared with ==; big ones are checked only through the bytes of the
    // rewritten value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(write_hex(c.v), c.bytes);
        Value back = read_hex(c.bytes);
        EXPECT_EQ(write_hex(back), c.bytes);
        if (c.v.is_fixnum()) {
            EXPECT_EQ(back, c.v);
        }
    }
    // Integers of the small range come back as small integers, others as big ones.
    EXPECT_TRUE(read_hex("5B 00 00 00 E0").is_fixnum());
    // 5B carries any 32-bit value, but only kFixnumMin to kFixnumMax, which is -2^29 to 2^29-1 by
    // the bytes 00 00 00 E0 and FF FF FF 1F above, reads back as a small integer; one past either
    // end reads as a bignum.
    EXPECT_TRUE(has_kind(read_hex("5B FF FF FF DF"), Kind::Bignum)); // -2^29-1
    EXPECT_TRUE(has_kind(read_hex("5B 00 00 00 20"), Kind::Bignum)); // 2^29
}

// Integers at the edges of 64-bit arithmetic, in their canonical and sign-padded forms and
// as parts of other numbers: each reads as its exact value and writes canonically.
TEST(SerialFormat, IntegersAtTheSixtyFourBitEdgesReadAsTheirExactValues) {
    // value is compared with the number->string text of what is read, so the check is on the exact
    // value whatever object form holds it.
    const struct {
        const char* bytes;
        const char* value;     // number->string of what is read
        const char* canonical; // what it writes as
    } cases[] = {
        {"5F 08 00 00 00 00 00 00 00 80", "-9223372036854775808",
         "5F 08 00 00 00 00 00 00 00 80"}, // -2^63
        {"5F 09 00 00 00 00 00 00 00 80 FF", "-9223372036854775808",
         "5F 08 00 00 00 00 00 00 00 80"},
        {"5F 11 00 00 00 00 00 00 00 80 FF FF FF FF FF FF FF FF FF", "-9223372036854775808",
         "5F 08 00 00 00 00 00 00 00 80"},
        {"5F 09 00 00 00 00 00 00 00 80 00", "9223372036854775808",
         "5F 09 00 00 00 00 00 00 00 80 00"}, // 2^63
        {"5F 11 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00 00 00", "9223372036854775808",
         "5F 09 00 00 00 00 00 00 00 80 00"},
        {"5F 08 FF FF FF FF FF FF FF 7F", "9223372036854775807",
         "5F 08 FF FF FF FF FF FF FF 7F"}, // 2^63-1
        {"5F 08 01 00 00 00 00 00 00 80", "-9223372036854775807",
         "5F 08 01 00 00 00 00 00 00 80"}, // -2^63+1
        {"5F 09 FF FF FF FF FF FF FF 7F FF", "-9223372036854775809",
         "5F 09 FF FF FF FF FF FF FF 7F FF"}, // -2^63-1
        {"5F 09 00 00 00 00 00 00 00 C0 FF", "-4611686018427387904",
         "5F 08 00 00 00 00 00 00 00 C0"},                                    // -2^62
        {"5F 09 00 00 00 E0 FF FF FF FF FF", "-536870912", "5B 00 00 00 E0"}, // -2^29
        {"5F 09 FF FF FF DF FF FF FF FF FF", "-536870913", "5B FF FF FF DF"},
        {"5F 09 00 00 00 00 00 00 00 00 00", "0", "50"},
        {"5F 11 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", "-1", "5E FF"},
        {"62 5F 08 00 00 00 00 00 00 00 80 53", "-9223372036854775808/3",
         "62 5F 08 00 00 00 00 00 00 00 80 53"},
        {"62 5F 09 00 00 00 00 00 00 00 80 FF 5F 09 FF FF FF FF FF FF FF 7F 00",
         "-9223372036854775808/9223372036854775807",
         "62 5F 08 00 00 00 00 00 00 00 80 5F 08 FF FF FF FF FF FF FF 7F"},
        {"62 51 5F 11 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00 00 00", "1/9223372036854775808",
         "62 51 5F 09 00 00 00 00 00 00 00 80 00"},
        {"63 5F 09 00 00 00 00 00 00 00 80 FF 51", "-9223372036854775808+1i",
         "63 5F 08 00 00 00 00 00 00 00 80 51"},
    };
    // Padded forms with extra sign bytes, FF for negatives and 00 for positives, read as the same
    // value and write back at the shortest length: -2^62 in nine bytes writes as eight, -2^29
    // drops to the 5B form, and nine zero bytes write as 50. The same holds for integers that are
    // parts of ratios and complex numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Value v = False;
        // raised_by catches a raised failure, so a bad case fails the assertion with its message
        // instead of escaping the test; v stays False if reading raised.
        Value raised = raised_by([&] { v = read_hex(c.bytes); });
        ASSERT_FALSE(is_error_object(raised)) << test::error_message(raised);
        EXPECT_EQ(test::string_text(test::call("number->string", {v})), c.value);
        EXPECT_EQ(write_hex(v), c.canonical);
    }
}

TEST(SerialFormat, OneBigIntegerObjectTwiceIsWrittenOnceThenByReference) {
    Value big = integer("00 00 00 00 00 01");
    // Pair 0, the bignum 1, pair 2, then the reference 81 00: a bignum object is entered like
    // other heap objects, unlike small integers.
    EXPECT_EQ(write_hex(list({big, big})), "64 5F 06 00 00 00 00 00 01 64 81 00 72");
    Value read = read_hex("64 5F 06 00 00 00 00 00 01 64 81 00 72");
    // Reading gives the one bignum object in both positions.
    EXPECT_EQ(car(read), car(cdr(read)));
}

// check decides from the read value alone whether the case passed.
struct ReadCase {
    const char* bytes;
    std::function<bool(Value)> check;
};

TEST(SerialFormat, ReaderAcceptsEveryFormTheWriterDoesNotMake) {
    // Valid but non-canonical forms: integers in wider forms than needed (5 as 5B, as 5F with one
    // byte or with nine padded bytes, and 0 as 5F with no bytes), long-form lengths such as 2F 01
    // and 1F 02, and objects the writer does not produce.
    const ReadCase cases[] = {
        {"5B 05 00 00 00", [](Value v) { return v == Value::fixnum(5); }},
        {"5F 01 05", [](Value v) { return v == Value::fixnum(5); }},
        {"5F 00", [](Value v) { return v == Value::fixnum(0); }},
        {"5F 09 05 00 00 00 00 00 00 00 00", [](Value v) { return v == Value::fixnum(5); }},
        {"5F 09 FB FF FF FF FF FF FF FF FF", [](Value v) { return v == Value::fixnum(-5); }},
        {"5E 80", [](Value v) { return v == Value::fixnum(-128); }},
        {"5D FF 7F", [](Value v) { return v == Value::fixnum(32767); }},
        {"5D 00 80", [](Value v) { return v == Value::fixnum(-32768); }},
        {"60 FF FF 43", [](Value v) { return v == Value::character(0x10FFFF); }},
        {"2F 01 51", [](Value v) { return is_vector(v) && vector_ref(v, 0) == Value::fixnum(1); }},
        {"1F 02 61 62", [](Value v) { return is_string(v) && string_utf8(v) == "ab"; }},
        {"0F 02 61 62 00", [](Value v) { return v == intern_symbol("ab"); }},
        {"4F 00 5C DB 35 06 10 23 23 73 79 73 74 65 6D 2D 76 65 72 73 69 6F 6E",
         [](Value v) { return v == global_primitive(intern_symbol("##system-version")); }},
        {"21 80 00", [](Value v) { return is_vector(v) && vector_ref(v, 0) == v; }},
        {"64 80 00 72", [](Value v) { return is_pair(v) && car(v) == v && cdr(v) == Nil; }},
        // A list of small integers whose last element refers back to the entered 128.
        {"64 51 64 5D 80 00 64 5E FF 64 5D 7F FF 64 82 00 72",
         [](Value v) {
             // Entries so far are pair 0, pair 1, 128 as 2, pair 3, pair 4 and -129 as 5; 51 and
             // 5E FF are not entered, so 82 00 is 128.
             return test::ints(v) == std::vector<int>{1, 128, -1, -129, 128};
         }},
        // A dotted list of small integers followed by another small integer.
        {"22 64 51 52 53",
         [](Value v) {
             // After 64 come the car and then the cdr, so a cdr that is neither 64 nor 72 ends the
             // list dotted: here the pair (1 . 2), followed by 3 as the vector's second element.
             return is_vector(v) && car(vector_ref(v, 0)) == Value::fixnum(1) &&
                    cdr(vector_ref(v, 0)) == Value::fixnum(2) &&
                    vector_ref(v, 1) == Value::fixnum(3);
         }},
        // Such a list with a dotted end and an element of another kind inside.
        {"64 5E 0B 64 01 61 00 64 5A 5D 00 80",
         [](Value v) {
             // The dotted end is -32768 in the 5D form, after 11 in the 5E form, the symbol a and
             // 10 in the one-byte form.
             return car(v) == Value::fixnum(11) && car(cdr(v)) == intern_symbol("a") &&
                    car(cdr(cdr(v))) == Value::fixnum(10) &&
                    cdr(cdr(cdr(v))) == Value::fixnum(-32768);
         }},
        {"66 02 51 52", [](Value v) { return has_kind(v, Kind::Values) && v.obj()->length == 2; }},
        {"6D 01 51",
         [](Value v) {
             // Tag 66 with count 2 reads as a two-word Values object, where count 1 is the box
             // form written earlier; 6D and 6F read as extension objects that the writer refuses,
             // as the refusal test checks.
             return has_kind(v, Kind::Extension6) && v.obj()->word(0) == Value::fixnum(1);
         }},
        {"6F 00", [](Value v) { return has_kind(v, Kind::Extension7); }},
        {"63 51 50", [](Value v) { return v == Value::fixnum(1); }},
        {"63 61 00 00 00 00 00 00 F8 3F 62 51 53",
         [](Value v) { return has_kind(v, Kind::Cpxnum); }},
        {"62 5E FF 5B 00 00 00 20",
         [](Value v) {
             // A 5B denominator of 2^29 is outside the small range, so the ratio keeps a bignum;
             // the case 63 51 50 above shows a zero imaginary part reducing to the real 1.
             return has_kind(v, Kind::Ratnum) && has_kind(v.obj()->word(1), Kind::Bignum);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Value v = False;
        Value raised = raised_by([&] { v = read_hex(c.bytes); });
        ASSERT_FALSE(is_error_object(raised)) << test::error_message(raised);
        EXPECT_TRUE(c.check(v));
    }
}

TEST(SerialFormat, GlobalFlagOneCreatesTheVariableAndEveryOtherValueMeansZero) {
    // Any flag byte other than 01 after the name leaves the symbol without a global variable.
    for (const char* flag : {"00", "02", "FF"}) {
        SCOPED_TRACE(flag);
        // Tag 05 gives the name length of five, then come the name and the flag.
        std::string bytes = std::string("05 74 2D 67 66 30 ") + flag; // "t-gf0"
        Value s = read_hex(bytes);
        EXPECT_EQ(s, intern_symbol("t-gf0"));
        EXPECT_FALSE(is_global_var(s));
    }
    Value s = read_hex("05 74 2D 67 66 31 01"); // "t-gf1"
    // With flag 01 the variable exists but holds no value and names no primitive.
    ASSERT_TRUE(is_global_var(s));
    EXPECT_TRUE(global_value(s).is_unbound());
    EXPECT_EQ(global_primitive(s), False);
}

TEST(SerialFormat, MalformedInputIsADeserializationErrorWithNoParameters) {
    // Each input must be rejected by the reader: truncation, lengths past the input, unresolved
    // references, out-of-range code points, ratios not in lowest terms or whose denominator is not
    // an integer above 1, unknown tags and element types, and weak tables whose terminator or size
    // does not fit. Varint lengths are limited to five bytes and to 2^29-1.
    const char* cases[] = {
        "",            // empty input
        "70 00",       // a byte left after the object
        "80 00",       // no entry 0 yet
        "22 51 81 00", // no entry 1 (only the vector is entered)
        "60 80 80 44", // code point 0x110000
        "11 80 80 44", // such a character in a string
        "62 51 51",    // denominator 1
        "62 51 50",    // denominator 0
        "62 51 5E FD", // negative denominator
        "62 52 54",    // 2/4 not in lowest terms
        "62 5E FE 54", // -2/4 not in lowest terms
        "62 5F 06 00 00 00 00 00 01 5F 06 00 00 00 00 00 02", // big parts, gcd 2^40
        "62 12 61 62 53",                                     // numerator not an integer
        "62 51 5F 09 00 00 00 00 00 00 00 80 FF",             // denominator -2^63, padded
        "62 51 5B 00 00 00 E0", // big negative denominator... small range
        "63 51 12 61 62",       // complex part not real
        "6E 0A",                // element type 10
        "6E 0F",                // element type 15
        "6E 22 01",             // s16 vector cut short
        "7E",                   // no kind
        "7F",
        "1F 80 80 80 80 80 00",             // varint of six bytes
        "1F FF FF FF FF 02",                // varint above 2^29-1
        "1F 05 41",                         // string cut short
        "2F FF FF FF FF 01",                // length far beyond the input
        "5F FF FF FF FF 01 00",             // integer byte count beyond the input
        "6E F1 FF FF FF 01",                // byte vector length beyond the input
        "0F FF FF FF FF 01 61",             // symbol name length beyond the input
        "5B 00 00",                         // integer cut short
        "61 00 00 00",                      // real cut short
        "67 02 61 62 00 00",                // uninterned symbol: hash cut short
        "64 51",                            // pair without second element
        "64 51 64 5E",                      // list element cut short
        "64 51 64 5D 80",                   // list element cut short
        "64 51 64 5E FF 64 83 00 72",       // no entry 3 (small integers unentered)
        "65 70 70",                         // continuation without a frame
        "7D 01 70",                         // promise not of two words
        "30",                               // structure without its type word
        "6C 04 00 00 00 00 7B",             // weak table shorter than 5 words
        "6C 05 00 00 00 00 7B",             // terminator outside the table
        "6C 07 00 00 00 00 51 52 7B",       // terminator outside after one entry
        "6C 06 00 00 00 00 51 52 7B",       // value outside the table
        "6C 08 00 00 00 00 51 52",          // no terminator
        "6C FF FF FF FF 01 00 00 00 00 7B", // table far beyond the input
    };
    // Every failure carries the same message, and when it is an error object it has no parameters.
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        Value raised = raised_by([&] { read_hex(c); });
        EXPECT_EQ(test::error_message(raised), "deserialization error");
        if (is_error_object(raised)) {
            EXPECT_EQ(test::error_params(raised), Nil);
        }
    }
}

TEST(SerialFormat, WeakTablesKeepTheirEntriesAndFlags) {
    Value t = False;
    // 6C, a length of 10 words, flags 03, three more header words, the entry 1 to 2, a DeletedSlot
    // key paired with Void, then 7B to end the entries.
    Value raised = raised_by([&] { t = read_hex("6C 0A 03 07 08 09 51 52 7C 74 7B"); });
    ASSERT_EQ(raised, False) << test::error_message(raised);
    ASSERT_TRUE(has_kind(t, Kind::WeakTable));
    ASSERT_EQ(t.obj()->length, 10u);
    // Flags read as 03 are stored as 3|4|32, which is 39 or 0x27, the byte written back below.
    EXPECT_EQ(t.obj()->word(1), Value::fixnum(3 | 4 | 32));
    EXPECT_EQ(t.obj()->word(2), Value::fixnum(7));
    EXPECT_EQ(t.obj()->word(5), Value::fixnum(1));
    EXPECT_EQ(t.obj()->word(6), Value::fixnum(2));
    // Entries are a key and then a value in consecutive words, so the DeletedSlot key at word 7
    // pairs with Void at word 8, and both go when it is dropped.
    EXPECT_EQ(t.obj()->word(7), Value::special(Special::DeletedSlot));
    EXPECT_EQ(t.obj()->word(8), Void);
    // The deleted slot is dropped on writing; the others come in word order.
    EXPECT_EQ(write_hex(t), "6C 0A 27 07 08 09 51 52 7B");
}

TEST(SerialFormat, UninternedSymbolsAndKeywordsAreFreshButSharedWithinOneStream) {
    Value s = make_uninterned_symbol(U"ab", -2);
    Value k = make_uninterned_keyword(U"kw", 0x01020304);
    // 67 is an uninterned symbol: length, name, the 32-bit hash low byte first (FE FF FF FF for
    // -2), then a 00 flag byte. 69 is the keyword form, with no flag byte after the hash.
    EXPECT_EQ(write_hex(list({s, s, k})),
              "64 67 02 61 62 FE FF FF FF 00 64 81 00 64 69 02 6B 77 04 03 02 01 72");
    // Reading creates new uninterned objects, so none equals the originals or the interned names,
    // yet the repeated s maps to a single new symbol.
    Value back = read_hex(write_hex(list({s, s, k})));
    Value s2 = car(back);
    EXPECT_NE(s2, s);
    EXPECT_NE(s2, intern_symbol("ab"));
    EXPECT_EQ(car(cdr(back)), s2);
    EXPECT_EQ(symbol_obj(s2)->hash, -2);
    EXPECT_FALSE(symbol_obj(s2)->interned);
    Value k2 = car(cdr(cdr(back)));
    EXPECT_TRUE(is_keyword(k2));
    EXPECT_EQ(symbol_obj(k2)->hash, 0x01020304);
    EXPECT_NE(k2, intern_keyword("kw"));
    // The long length form.
    std::u32string name(300, U'x');
    Value longsym = make_uninterned_symbol(name, 5);
    std::vector<uint8_t> bytes = test::encode(longsym);
    // FF selects the long length form, and AC 02 is a base-128 varint with the low group first:
    // 0x2C plus 2 times 128 is 300.
    EXPECT_EQ(test::to_hex({bytes.begin(), bytes.begin() + 4}), "67 FF AC 02");
    EXPECT_EQ(string_length(symbol_name(test::decode(bytes))), 300u);
}

TEST(SerialFormat, SharedStructureAndCyclesSurviveARoundTrip) {
    Value s = str("shared");
    Value p = cons(s, Nil);
    Value v = make_vector(4);
    vector_ref(v, 0) = p;
    vector_ref(v, 1) = p;
    vector_ref(v, 2) = s;
    vector_ref(v, 3) = v;
    set_cdr(p, v); // cycle through the pair
    // A structure with an empty type vector whose field 1 holds the structure itself.
    Value st = make_structure(make_vector(0), 2);
    structure_field(st, 0) = v;
    structure_field(st, 1) = st;

    // The structure type also goes in the top-level list, to check that it is shared with the read
    // structure's type and not written twice.
    Value back = test::decode(test::encode(list({st, v, structure_type(st)})));
    Value st2 = car(back);
    Value v2 = car(cdr(back));
    ASSERT_TRUE(is_structure(st2));
    EXPECT_EQ(structure_field(st2, 0), v2);
    EXPECT_EQ(structure_field(st2, 1), st2);
    EXPECT_EQ(car(cdr(cdr(back))), structure_type(st2));
    ASSERT_TRUE(is_vector(v2));
    Value p2 = vector_ref(v2, 0);
    EXPECT_EQ(vector_ref(v2, 1), p2);
    EXPECT_EQ(vector_ref(v2, 2), car(p2));
    EXPECT_EQ(vector_ref(v2, 3), v2);
    EXPECT_EQ(cdr(p2), v2);
    EXPECT_EQ(string_utf8(car(p2)), "shared");
    // The read graph is made of new objects, not the original vector.
    EXPECT_NE(v2, v);
}

TEST(SerialFormat, LongListsAndDeepNestingUseNoDeepNativeRecursion) {
    // A million elements makes the list a million pairs long, and makes the nested vectors and the
    // car-nested list a million levels deep.
    constexpr int kCount = 1000000;
    ListBuilder lb;
    for (int i = 0; i < kCount; ++i)
        lb.push(Value::fixnum(i));
    std::vector<uint8_t> bytes = test::encode(lb.result());
    Value back = test::decode(bytes);
    EXPECT_EQ(list_length(back), kCount);
    Value last = back;
    while (cdr(last) != Nil)
        last = cdr(last);
    EXPECT_EQ(car(last), Value::fixnum(kCount - 1));

    Value nested = Nil;
    for (int i = 0; i < kCount; ++i) {
        Value v = make_vector(1);
        vector_ref(v, 0) = nested;
        nested = v;
    }
    bytes = test::encode(nested);
    // Each single-element vector is the one byte 21 and the innermost Nil is 72, so a million
    // vectors take 1000001 bytes and no references.
    EXPECT_EQ(bytes.size(), size_t{kCount} + 1);
    Value deep = test::decode(bytes);
    int depth = 0;
    for (Value x = deep; is_vector(x); x = vector_ref(x, 0))
        ++depth;
    EXPECT_EQ(depth, kCount);

    // Lists nested in the first element, too.
    Value carlist = Nil;
    for (int i = 0; i < kCount; ++i)
        carlist = cons(carlist, Nil);
    // Here only a round trip that succeeds and yields an object is checked.
    EXPECT_EQ(test::decode(test::encode(carlist)).is_object(), true);
}

TEST(SerialFormat, WriterRefusalsRaiseCantSerializeWithTheObject) {
    Value frame_with_procedure = make_words_object(Kind::Frame, 1);
    frame_with_procedure.obj()->word(0) = global_primitive(intern_symbol("##system-version"));
    // Label 1 of a lambda executor is an inner return point, no procedure of its own.
    Value return_point = host_label(global_primitive(intern_symbol("##cprc-prc-req1")), 1);
    // The case below only tests a return point if label 1 really is one.
    ASSERT_EQ(label_obj(return_point)->label_kind, LabelKind::ReturnPoint);
    const struct {
        const char* name;
        Value obj;
    } cases[] = {
        {"global variable", Value::object(ensure_global(intern_symbol("t-refused")))},
        {"extension object 6", make_words_object(Kind::Extension6, 1)},
        {"extension object 7", make_words_object(Kind::Extension7, 0)},
        {"internal special value", Value::special(Special::TailCall)},
        {"frame without a return point", frame_with_procedure},
        {"a return point as a value", return_point},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refused object sits inside a list, so the parameter checked is the inner object,
        // not the top-level list.
        Value inside = list({Value::fixnum(1), c.obj});
        Value raised = raised_by([&] { test::encode(inside); });
        EXPECT_EQ(test::error_message(raised), "can't serialize");
        if (is_error_object(raised)) {
            EXPECT_EQ(car(test::error_params(raised)), c.obj);
        }
    }
}

// Transform that turns the small integer 1 into 2 and passes every other value through.
Value bump_one(Call& c) {
    static int calls = 0;
    (void)calls;
    return c.arg(1) == Value::fixnum(1) ? Value::fixnum(2) : c.arg(1);
}

// Counts its calls in the global t-transform-calls and returns its argument unchanged.
Value count_calls(Call& c) {
    global_value("t-transform-calls");
    define_global("t-transform-calls",
                  Value::fixnum(global_value("t-transform-calls").fixnum_value() + 1));
    return c.arg(1);
}

TEST(SerialFormat, TransformIsAppliedToEveryValueInBothDirections) {
    Value bump = make_host("t-bump-one", bump_one, 1, 1);
    // Reading: elements and the top object; a back-reference is transformed again.
    Value v = read_hex("23 51 51 5E 0B", bump);
    ASSERT_TRUE(is_vector(v));
    // Both 1s become 2, while 11, read in the 5E form, stays 11.
    EXPECT_EQ(vector_ref(v, 0), Value::fixnum(2));
    EXPECT_EQ(vector_ref(v, 1), Value::fixnum(2));
    EXPECT_EQ(vector_ref(v, 2), Value::fixnum(11));
    // Writing: the transformed objects are written.
    EXPECT_EQ(write_hex(list({Value::fixnum(1), Value::fixnum(3)}), bump), "64 52 64 53 72");

    Value counter = make_host("t-count-calls", count_calls, 1, 1);
    // The counter lives in a global so count_calls can reach it, and it is reset before each read.
    define_global("t-transform-calls", Value::fixnum(0));
    // vector, string, back-reference to the string: three values plus the top object.
    read_hex("22 11 61 81 00", counter);
    EXPECT_EQ(global_value("t-transform-calls"), Value::fixnum(3));
    // A list read with a transform has every pair transformed.
    define_global("t-transform-calls", Value::fixnum(0));
    Value l = read_hex("64 51 64 52 72", counter);
    EXPECT_EQ(list_length(l), 2);
    EXPECT_EQ(global_value("t-transform-calls"), Value::fixnum(5)); // 2 pairs, 2 ints, ()
}

} // namespace
} // namespace rf
