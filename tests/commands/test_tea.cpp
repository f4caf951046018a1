/*
 * Tests the TEA block encryption procedures TEAEncrypt and TEAEncryptAll as called from the
 * language, and the native TEAEncrypt routine directly. Keys and blocks are given as 32-bit word
 * values and turned by le_words into the byte lists the procedures take. Results come back as byte
 * lists and are compared in the same packing. The remaining tests cover bytes outside 0..255,
 * short or improper lists, lengths TEAEncryptAll refuses and wrong argument counts.
 */
#include "commands/fakes.h"
#include "commands/tea.h"

#include "core/failures.h"
#include "core/list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace rf::test {
namespace {

// Bytes of 32-bit words, each least significant byte first (the routine's packing).
std::vector<int> le_words(std::initializer_list<uint32_t> words) {
    std::vector<int> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<int>((w >> (8 * i)) & 255));
    return out;
}

// One test vector: four key words, plus the two plaintext and two ciphertext words of one 8-byte
// block.
struct Vector {
    std::array<uint32_t, 4> key;
    std::array<uint32_t, 2> plain;
    std::array<uint32_t, 2> cipher;
};

// Published TEA vectors, given as word values.
const std::vector<Vector> kVectors = {
    {{0, 0, 0, 0}, {0, 0}, {0x41EA3A0A, 0x94BAA940}},
    {{0, 0, 0, 0}, {0x01020304, 0x05060708}, {0x6A2F9CF3, 0xFCCF3C55}},
    {{0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF},
     {0x01020304, 0x05060708},
     {0xDEB1C0A2, 0x7E745DB3}},
    {{0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF},
     {0x01234567, 0x89ABCDEF},
     {0x126C6B92, 0xC0653A3E}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789A},
     {0x00000000, 0x00000000},
     {0x34E943B0, 0x900F5DCB}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789A},
     {0x01020304, 0x05060708},
     {0x773DC179, 0x878A81C0}},
};

TEST(TeaRoutine, PublishedVectors) {
    for (const Vector& v : kVectors) {
        std::vector<int> key = le_words({v.key[0], v.key[1], v.key[2], v.key[3]});
        std::vector<int> plain = le_words({v.plain[0], v.plain[1]});
        // The block comes first and the key second; the result is the 8 cipher bytes.
        Value out = call_global("TEAEncrypt", {bytes(plain), bytes(key)});
        EXPECT_EQ(ints(out), le_words({v.cipher[0], v.cipher[1]}))
            << std::hex << v.plain[0] << " " << v.plain[1];
    }
}

TEST(TeaRoutine, NativeRoutineMatchesTheZeroVector) {
    const uint8_t zero[16] = {};
    uint8_t out[8];
    // One 16-byte zero buffer serves for both inputs; out receives 8 bytes, which are compared
    // with the first table row's cipher words.
    TEAEncrypt(zero, out, zero);
    std::vector<int> got(out, out + 8);
    EXPECT_EQ(got, le_words({0x41EA3A0A, 0x94BAA940}));
}

// Key and blocks from two table rows, reused below so that the expected ciphers come straight from
// the vectors.
const std::vector<int> kKey = le_words({0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF});
const std::vector<int> kBlockA = le_words({0x01020304, 0x05060708});
const std::vector<int> kCipherA = le_words({0xDEB1C0A2, 0x7E745DB3});
const std::vector<int> kBlockB = le_words({0x01234567, 0x89ABCDEF});
const std::vector<int> kCipherB = le_words({0x126C6B92, 0xC0653A3E});

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Tea, ElementsBeyondTheBlockAndKeyAreIgnoredButMustBeBytes) {
    std::vector<int> block9 = join({kBlockA, {99}});
    std::vector<int> key17 = join({kKey, {1}});
    // A ninth block byte and a seventeenth key byte leave the cipher of block A unchanged.
    EXPECT_EQ(ints(call_global("TEAEncrypt", {bytes(block9), bytes(key17)})), kCipherA);

    struct Bad {
        std::vector<int> block, key;
        int arg;
    };
    // Field 2 of the conversion failure is the argument number: 1 for a bad block byte and 2 for a
    // bad key byte. This holds even when the bad byte lies beyond the 8 or 16 bytes that are used.
    for (const Bad& b : {Bad{join({kBlockA, {256}}), kKey, 1}, Bad{kBlockA, join({kKey, {-1}}), 2},
                         Bad{{1, 2, 300, 4, 5, 6, 7, 8}, kKey, 1}}) {
        Value raised = raised_by([&] {
            call_global("TEAEncrypt", {bytes(b.block), bytes(b.key)});
        });
        ASSERT_TRUE(is_failure(raised, FailureKind::Conversion));
        EXPECT_EQ(failure_field(raised, 2), Value::fixnum(b.arg));
    }
}

TEST(Tea, ImproperListsAndNonListsAreConversionFailuresOfTheirArgument) {
    // Both a pair ending in 2 and a bare fixnum fail as conversion failures rather than type
    // failures, with field 3 holding the text "Unknown error".
    Value improper = cons(Value::fixnum(1), Value::fixnum(2));
    Value raised = raised_by([&] { call_global("TEAEncrypt", {improper, bytes(kKey)}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::Conversion));
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(1));
    EXPECT_EQ(string_latin1(failure_field(raised, 3)), "Unknown error");
    raised = raised_by([&] { call_global("TEAEncrypt", {bytes(kBlockA), Value::fixnum(7)}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::Conversion));
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(2));
    EXPECT_EQ(string_latin1(failure_field(raised, 3)), "Unknown error");
}

TEST(Tea, ABlockOrKeyTooShortIsRefusedNotReadPast) {
    // Seven block bytes or fifteen key bytes give an improper-length failure naming the argument.
    // With two empty lists, only the failure kind is checked.
    std::vector<int> block7(kBlockA.begin(), kBlockA.end() - 1);
    std::vector<int> key15(kKey.begin(), kKey.end() - 1);
    Value raised = raised_by([&] { call_global("TEAEncrypt", {bytes(block7), bytes(kKey)}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::ImproperLength));
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(1));
    raised = raised_by([&] { call_global("TEAEncrypt", {bytes(kBlockA), bytes(key15)}); });
    ASSERT_TRUE(is_failure(raised, FailureKind::ImproperLength));
    EXPECT_EQ(failure_field(raised, 2), Value::fixnum(2));
    raised = raised_by([&] { call_global("TEAEncrypt", {Nil, Nil}); });
    EXPECT_TRUE(is_failure(raised, FailureKind::ImproperLength));
}

TEST(Tea, EncryptAllEncryptsEachBlockOnItsOwnInOrder) {
    // Block A at positions one and three encrypts to the same cipher both times, so nothing
    // carries over from block to block.
    Value out =
        call_global("TEAEncryptAll", {bytes(join({kBlockA, kBlockB, kBlockA})), bytes(kKey)});
    EXPECT_EQ(ints(out), join({kCipherA, kCipherB, kCipherA}));
}

TEST(Tea, EncryptAllOfNothingIsEmptyWhateverTheKey) {
    // With no blocks the key is never checked, so a fixnum key still yields the empty list.
    EXPECT_EQ(call_global("TEAEncryptAll", {Nil, Value::fixnum(5)}), Nil);
}

TEST(Tea, EncryptAllRefusesALengthThatIsNotAMultipleOfEight) {
    // The single parameter is the length received, e.g. 12 for the first case.
    for (int n : {12, 7, 1, 17}) {
        Value raised = raised_by([&] {
            call_global("TEAEncryptAll", {bytes(std::vector<int>(n, 0)), bytes(kKey)});
        });
        EXPECT_EQ(error_message(raised), "TEAEncryptAll::not *8");
        Value params = error_params(raised);
        ASSERT_EQ(list_length(params), 1);
        EXPECT_EQ(car(params), Value::fixnum(n));
    }
}

TEST(Tea, EncryptAllFailsWholeOnABadByteInALaterBlock) {
    // Block A is valid but the second block's last byte is 256, so the whole call raises and
    // returns no partial result.
    std::vector<int> data = join({kBlockA, {1, 2, 3, 4, 5, 6, 7, 256}});
    Value raised = raised_by([&] { call_global("TEAEncryptAll", {bytes(data), bytes(kKey)}); });
    EXPECT_TRUE(is_failure(raised, FailureKind::Conversion));
}

TEST(Tea, EncryptAllOfAnImproperListIsATypeError) {
    Value improper = cons(Value::fixnum(1), Value::fixnum(2));
    // Unlike TEAEncrypt, an improper list here is a type failure, not a conversion failure.
    Value raised = raised_by([&] { call_global("TEAEncryptAll", {improper, bytes(kKey)}); });
    EXPECT_TRUE(is_failure(raised, FailureKind::Type));
}

TEST(Tea, BothProceduresTakeExactlyTwoArguments) {
    for (const char* name : {"TEAEncrypt", "TEAEncryptAll"}) {
        Value raised = raised_by([&] { call_global(name, {Nil}); });
        EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments)) << name;
        raised = raised_by([&] { call_global(name, {Nil, Nil, Nil}); });
        EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments)) << name;
    }
}

} // namespace
} // namespace rf::test
