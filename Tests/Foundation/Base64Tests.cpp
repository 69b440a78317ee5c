/*
 * Checks that Base64 text decodes back to the bytes it was made from and that malformed text is
 * refused.
 */
#include "Foundation/Base64.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace harbex;
using namespace std::string_literals;

TEST(Base64, RoundTripsAnyBytesAndRejectsMalformedText) {
    // The s suffix keeps the zero byte, where a plain C string would end.
    for (const std::string& text : {""s, "a"s, "ab"s, "abc"s, "abcd"s, "\xff\x00\x10"s}) {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        EXPECT_EQ(Base64::decode(Base64::encode(bytes)), bytes);
    }
    EXPECT_EQ(Base64::encode({'M', 'a'}), "TWE=");
    EXPECT_EQ(Base64::encode({0xff, 0x00, 0x10}), "/wAQ");
    for (const char* malformed : {"TWE", "T=E=", "TW!=", "TWE=TWE="})
        EXPECT_FALSE(Base64::decode(malformed)) << malformed;
}
