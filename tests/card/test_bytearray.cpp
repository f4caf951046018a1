/*
 * Tests the conversions between list values and native records. It checks list_to_BYTEARRAY's
 * status for each shape of input and the record it leaves, and that BYTEARRAY_to_list reads only
 * the record's count. It also checks that list_to_STRINGS and STRINGS_to_list turn lists of 8-bit
 * texts into null-terminated arrays and back.
 */
#include "card/bytearray.h"
#include "core/list.h"
#include "core/numbers.h"
#include "fake_pcsc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace rf::test {
namespace {

struct ByteListCase {
    const char* name;
    // A builder rather than a value, so each case makes its list fresh, the mutated circular one
    // included.
    std::function<Value()> make;
    ConvStatus status;
    std::vector<int> expected; // the record's bytes when the conversion succeeds
};

Value long_list(int n) {
    ListBuilder b;
    for (int i = 0; i < n; ++i)
        b.push(Value::fixnum(i % 256));
    return b.result();
}

std::vector<int> long_bytes(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i % 256);
    return v;
}

TEST(ListToBytearray, ConvertsProperByteListsAndRefusesEverythingElse) {
    // Where a bad element comes before an improper tail, as with 300 in (300 . 3), the element is
    // met first and BadElement is reported, not Improper.
    const std::vector<ByteListCase> cases = {
        {"empty list", [] { return Nil; }, ConvStatus::Ok, {}},
        {"three bytes",
         [] {
             return bytes({1, 2, 3});
         },
         ConvStatus::Ok,
         {1, 2, 3}},
        {"bounds",
         [] {
             return bytes({0, 255});
         },
         ConvStatus::Ok,
         {0, 255}},
        {"past every growth step", [] { return long_list(1000); }, ConvStatus::Ok,
         long_bytes(1000)},
        {"256",
         [] {
             return bytes({1, 256});
         },
         ConvStatus::BadElement,
         {}},
        {"negative", [] { return bytes({-1}); }, ConvStatus::BadElement, {}},
        {"big integer", [] { return list({make_integer(1LL << 40)}); }, ConvStatus::BadElement, {}},
        {"character", [] { return list({Value::character(U'A')}); }, ConvStatus::BadElement, {}},
        {"real", [] { return list({make_flonum(1.0)}); }, ConvStatus::BadElement, {}},
        {"improper (1 2 . 3)",
         [] { return cons(Value::fixnum(1), cons(Value::fixnum(2), Value::fixnum(3))); },
         ConvStatus::Improper,
         {}},
        {"not a list", [] { return Value::fixnum(7); }, ConvStatus::Improper, {}},
        {"circular",
         [] {
             Value l = bytes({1, 2, 3});
             // The third pair's tail is pointed back at the head, so the list never ends; the
             // conversion must notice the cycle and report Improper rather than loop.
             set_cdr(cdr(cdr(l)), l);
             return l;
         },
         ConvStatus::Improper,
         {}},
        {"bad element before the improper end",
         [] { return cons(Value::fixnum(300), Value::fixnum(3)); },
         ConvStatus::BadElement,
         {}},
    };
    for (const ByteListCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ByteArray rec;
        ASSERT_EQ(list_to_BYTEARRAY(tc.make(), rec), tc.status);
        if (tc.status != ConvStatus::Ok) {
            // A refused conversion must leave the record not valid.
            EXPECT_FALSE(rec.valid());
            continue;
        }
        ASSERT_TRUE(rec.valid());
        ASSERT_EQ(rec.count(), static_cast<int32_t>(tc.expected.size()));
        std::vector<int> got(rec.bytes(), rec.bytes() + rec.count());
        EXPECT_EQ(got, tc.expected);
    }
}

TEST(BytearrayToList, GivesTheCountBytesInOrder) {
    ByteArray rec = ByteArray::with_room(264);
    for (int i = 0; i < 264; ++i)
        rec.bytes()[i] = static_cast<uint8_t>(255 - i % 256);
    rec.set_count(264);
    std::vector<int> all = ints(BYTEARRAY_to_list(rec));
    ASSERT_EQ(all.size(), 264u);
    EXPECT_EQ(all.front(), 255);
    // The bytes run down from 255; the last, at index 263, is 255 - 263 % 256 = 255 - 7 = 248.
    EXPECT_EQ(all.back(), 255 - 263 % 256);

    rec.set_count(2);
    EXPECT_EQ(ints(BYTEARRAY_to_list(rec)), (std::vector<int>{255, 254}));
    // A count of zero or below gives the empty list.
    for (int32_t n : {0, -1, INT32_MIN}) {
        rec.set_count(n);
        EXPECT_TRUE(BYTEARRAY_to_list(rec).is_nil()) << n;
    }
}

TEST(StringArrays, RoundTripThroughEightBitTexts) {
    Value names = list({str("Reader A"), make_string(std::u32string(U"caf\u00e9")), str("")});
    char** array = nullptr;
    ASSERT_EQ(list_to_STRINGS(names, array), ConvStatus::Ok);
    ASSERT_NE(array, nullptr);
    EXPECT_STREQ(array[0], "Reader A");
    // The fourth character is stored as the single byte 0xE9, one byte per character.
    EXPECT_EQ(static_cast<unsigned char>(array[1][3]), 0xE9);
    EXPECT_STREQ(array[2], "");
    // The array ends with a null pointer after the three strings.
    EXPECT_EQ(array[3], nullptr);
    Value back = STRINGS_to_list(array);
    ASSERT_EQ(list_length(back), 3);
    EXPECT_EQ(string_u32(car(cdr(back))), U"caf\u00e9");
    free_strings(array);

    // An array holding only its terminator gives the empty list.
    char* none[] = {nullptr};
    EXPECT_TRUE(STRINGS_to_list(none).is_nil());
}

TEST(StringArrays, ManyStringsGrowTheArray) {
    ListBuilder b;
    // Forty names make the array grow; index 39 holds the last name and index 40 the terminator.
    for (int i = 0; i < 40; ++i) {
        std::string name = "r";
        name += std::to_string(i);
        b.push(str(name));
    }
    char** array = nullptr;
    ASSERT_EQ(list_to_STRINGS(b.result(), array), ConvStatus::Ok);
    EXPECT_STREQ(array[39], "r39");
    EXPECT_EQ(array[40], nullptr);
    free_strings(array);
}

TEST(StringArrays, RefuseWhatCannotBeAnEightBitText) {
    struct Case {
        const char* name;
        Value list;
        ConvStatus status;
    };
    // Code points above 255 and an embedded zero cannot be 8-bit C texts, and a symbol is not a
    // string.
    const std::vector<Case> cases = {
        {"character above 255", list({str("ok"), make_string(std::u32string(U"\u0100"))}),
         ConvStatus::BadElement},
        {"zero character", list({make_string(std::u32string(U"a\0b", 3))}), ConvStatus::BadElement},
        {"not a string", list({str("ok"), sym("reader")}), ConvStatus::BadElement},
        {"improper", cons(str("ok"), str("tail")), ConvStatus::Improper},
    };
    for (const Case& tc : cases) {
        // The pointer is aimed at itself so it starts non-null; a refusal must set it to null.
        char** array = reinterpret_cast<char**>(&array); // must be reset to null
        EXPECT_EQ(list_to_STRINGS(tc.list, array), tc.status) << tc.name;
        EXPECT_EQ(array, nullptr) << tc.name;
    }
}

} // namespace
} // namespace rf::test
