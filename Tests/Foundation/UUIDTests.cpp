/*
 * Checks UUID generation, parsing, printing, hashing and ordering, using text as the common form:
 * random values must survive a round trip through it, and malformed text must give no value.
 */
#include "Foundation/UUID.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace harbex;

// In the canonical text, position 14 holds the version digit. Position 19 holds the variant, whose
// top two bits are 10, leaving 8, 9, A or B as its digit.
TEST(UUID, RandomIdentifiersAreVersion4InCanonicalUpperCase) {
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 200; ++i) {
        const UUID uuid;
        const std::string text = uuid.uuidString();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << text;
        EXPECT_EQ(UUID::parse(text), uuid);
        seen.insert(uuid);
    }
    // The set drops equal values, so 200 entries mean that no identifier came up twice.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UUID, ParsesEitherCaseAndPrintsUpperCase) {
    const auto upper = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(upper->bytes()[0], 0xE6);
    EXPECT_EQ(upper->bytes()[15], 0x5F);
    // Equal values must hash alike, or a set could hold the same identifier twice.
    EXPECT_EQ(std::hash<UUID>()(*upper), std::hash<UUID>()(*lower));
    // These differ in the last byte alone, so the ordering has to take in the whole value.
    EXPECT_LT(*UUID::parse("00000000-0000-0000-0000-000000000001"),
              *UUID::parse("00000000-0000-0000-0000-000000000002"));
}

TEST(UUID, RejectsAnythingButEightFourFourFourTwelveHex) {
    // Several of these have the right length of 36 and fail on one detail: a hyphen one place
    // early, an underscore for a hyphen, a G, or a space in place of the last digit.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
                            "E621E1F-8C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", " E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5 "}) {
        EXPECT_FALSE(UUID::parse(bad)) << bad;
    }
}
