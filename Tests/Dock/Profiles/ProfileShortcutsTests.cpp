/*
 * Checks how a hot key or the query items of a URL lead to a profile, using plain values in place
 * of registered keys and a profile store.
 */
#include "Dock/Profiles/ProfileShortcuts.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

TEST(ProfileShortcutsTests, HotKeysNeedOurSignatureAndAnExistingProfile) {
    EXPECT_EQ(ProfileShortcuts::hotKeyNumber(ProfileShortcuts::signature, 3), 3);
    // Four characters packed into one number, the first in the highest byte; a key with another
    // signature yields no number.
    EXPECT_EQ(ProfileShortcuts::hotKeyNumber('A' << 24 | 'B' << 16 | 'C' << 8 | 'D', 3), std::nullopt);
    const std::vector<UUID> five(5, UUID::random());
    EXPECT_TRUE(ProfileShortcuts::profileForNumber(5, five));
    EXPECT_FALSE(ProfileShortcuts::profileForNumber(7, five)); // the caller beeps
    // Numbers start at 1, so 0 must be refused and not turned into an index.
    EXPECT_FALSE(ProfileShortcuts::profileForNumber(0, five));
}

TEST(ProfileShortcutsTests, TheURLPrefersTheIdAndMatchesNamesLoosely) {
    const UUID work = UUID::random(), home = UUID::random(), homeToo = UUID::random();
    const std::vector<std::pair<UUID, std::string>> profiles{{work, "Work"}, {home, "Home"}, {homeToo, "HOME"}};
    using Items = std::vector<std::pair<std::string, std::optional<std::string>>>;
    EXPECT_EQ(ProfileShortcuts::profileForURL(Items{{"name", "Home"}, {"id", work.uuidString()}}, profiles), work);
    // Both "Home" and "HOME" match after trimming; the first in the list wins.
    EXPECT_EQ(ProfileShortcuts::profileForURL(Items{{"name", " \thome\u00A0"}}, profiles), home);
    // An ID that fits no profile does not end the search: the name is tried next.
    EXPECT_EQ(ProfileShortcuts::profileForURL(Items{{"id", UUID::random().uuidString()}, {"name", "work"}}, profiles),
              work);
    EXPECT_EQ(ProfileShortcuts::profileForURL(Items{{"ID", work.uuidString()}}, profiles), std::nullopt);
    EXPECT_EQ(ProfileShortcuts::profileForURL(Items{{"name", "Nowhere"}}, profiles), std::nullopt);
    EXPECT_EQ(ProfileShortcuts::profileForURL(Items{{"name", std::nullopt}}, profiles), std::nullopt);
}

} // namespace
} // namespace harbex
