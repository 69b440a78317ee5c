/*
 * Checks how apps sharing a name are told apart in the Apps folder, and how the facts behind that
 * choice are read from an Info.plist. AppsFolderDuplicates::resolve takes candidates and returns a
 * map from app id to shown name; a candidate whose id is missing from the map has been dropped.
 * The duplicate tests build candidates by hand, while AppCandidate::make and infoPlistFlag are
 * tested on small property lists. The last test covers the titles derived from category
 * identifiers.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppsFolderDuplicates.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// The trait flags keep their defaults, which score a neutral 9 in primacy().
AppCandidate app(std::string id, std::string name, std::string fileName, std::optional<std::string> bundleID,
                 std::string location) {
    AppCandidate c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.fileName = std::move(fileName);
    c.bundleID = std::move(bundleID);
    c.location = std::move(location);
    return c;
}

// Takes the candidate by value and returns the changed copy, so it can wrap app() inside a table
// row; withInterface() works the same way.
AppCandidate agent(AppCandidate c) {
    c.isAgent = true;
    return c;
}

AppCandidate withInterface(AppCandidate c) {
    c.hasInterface = true;
    return c;
}

} // namespace

// The rows show two ways to separate namesakes: a file name that differs from the shared name
// (Xcode-beta, SyncAgent), or else the location in brackets, as in Foo (Home). Xcode keeps its
// plain name beside a beta with the same bundle identifier, while Sync gets its location beside
// SyncAgent, whose identifier is another.
TEST(AppsFolderDuplicates, ResolvesNamesTheWayEachCaseNeeds) {
    using Expected = std::map<std::string, std::string>;
    // An agent is dropped only for a namesake of the same vendor: com.vendor.helper and
    // com.vendor.sync share their first two parts, org.other.helper does not, and without an
    // identifier there is nothing to compare. In the last row full case folding turns "ß" into
    // "ss", so Straße meets STRASSE; plain lowercasing would leave two groups.
    struct Case {
        const char* what;
        std::vector<AppCandidate> candidates;
        Expected expected;
    } cases[] = {
        {"copies in two folders get their location",
         {app("/Applications/Foo.app", "Foo", "Foo", "com.foo.Foo", "Applications"),
          app("/Users/u/Applications/Foo.app", "Foo", "Foo", "com.foo.Foo", "Home")},
         {{"/Applications/Foo.app", "Foo (Applications)"}, {"/Users/u/Applications/Foo.app", "Foo (Home)"}}},
        {"a beta keeps its file name",
         {app("/Applications/Xcode.app", "Xcode", "Xcode", "com.apple.dt.Xcode", "Applications"),
          app("/Applications/Xcode-beta.app", "Xcode", "Xcode-beta", "com.apple.dt.Xcode", "Applications")},
         {{"/Applications/Xcode.app", "Xcode"}, {"/Applications/Xcode-beta.app", "Xcode-beta"}}},
        {"an agent of the same vendor is dropped",
         {agent(app("/Applications/Helper/Sync.app", "Sync", "Sync", "com.vendor.helper", "Helper")),
          withInterface(app("/Applications/Sync.app", "Sync", "Sync", "com.vendor.sync", "Applications"))},
         {{"/Applications/Sync.app", "Sync"}}},
        {"an agent of another vendor stays",
         {agent(app("/Applications/Helper/Sync.app", "Sync", "SyncAgent", "org.other.helper", "Helper")),
          withInterface(app("/Applications/Sync.app", "Sync", "Sync", "com.vendor.sync", "Applications"))},
         {{"/Applications/Helper/Sync.app", "SyncAgent"}, {"/Applications/Sync.app", "Sync (Applications)"}}},
        {"an agent without an identifier stays",
         {agent(app("/a/Sync.app", "Sync", "Sync", std::nullopt, "Applications")),
          withInterface(app("/b/Sync.app", "Sync", "Sync", "com.vendor.sync", "Home"))},
         {{"/a/Sync.app", "Sync (Applications)"}, {"/b/Sync.app", "Sync (Home)"}}},
        {"names differing in case form one group (and fold the Unicode way)",
         {app("/a/STRASSE.app", "STRASSE", "STRASSE", "com.x.a", "Applications"),
          app("/b/Straße.app", "Straße", "Straße", "com.x.b", "Home")},
         {{"/a/STRASSE.app", "STRASSE (Applications)"}, {"/b/Straße.app", "Straße (Home)"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppsFolderDuplicates::resolve(c.candidates), c.expected) << c.what;
        // The result must not depend on the order in which the bundles are found, so each case
        // runs again with its candidates reversed.
        auto reversed = c.candidates;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(AppsFolderDuplicates::resolve(reversed), c.expected) << c.what << " (reversed)";
    }
}

// From the neutral 9, the four favourable traits together add 8 and the three unfavourable ones
// take away 9, which gives the ends 17 and 0. The test fixes these sums, not each trait's share.
TEST(AppsFolderDuplicates, PrimacyRunsFromZeroToSeventeen) {
    AppCandidate none;
    EXPECT_EQ(AppsFolderDuplicates::primacy(none), 9);
    AppCandidate all;
    all.hasInterface = all.opensDocuments = all.handlesURLs = all.hasCategory = true;
    EXPECT_EQ(AppsFolderDuplicates::primacy(all), 17);
    AppCandidate worst;
    worst.isAgent = worst.isBackgroundOnly = worst.isSystemHidden = true;
    EXPECT_EQ(AppsFolderDuplicates::primacy(worst), 0);
}

// Texts count as words, in capitals or mixed case: "YES" and "True" are true, while "2" is false
// although the number 1 is true. A value of an unsuitable type, such as a date, reads as false
// instead of failing.
TEST(InfoPlistFlag, ReadsBooleansNumbersAndTexts) {
    struct Case {
        PlistValue value;
        bool expected;
    } cases[] = {
        {PlistValue("YES"), true}, {PlistValue("no"), false}, {PlistValue("2"), false},   {PlistValue(1), true},
        {PlistValue(0), false},    {PlistValue(true), true},  {PlistValue("True"), true}, {PlistValue(Date(5)), false},
    };
    for (const auto& c : cases) {
        PlistValue::Dictionary info{{"LSUIElement", c.value}};
        EXPECT_EQ(infoPlistFlag(PlistValue(info), "LSUIElement"), c.expected) << writeXMLPropertyList(c.value);
    }
    EXPECT_FALSE(infoPlistFlag(PlistValue(PlistValue::Dictionary{}), "LSUIElement")) << "missing is false";
}

TEST(AppCandidate, ReadsPresenceAndListsFromTheInfoPlist) {
    AppEntry entry;
    entry.id = entry.url = "/Applications/Tool.app";
    entry.name = "Tool";
    // The nib name and the category count by being present, even as empty text. The document and
    // URL types must be arrays, but the element "x" shows that their contents are not checked.
    PlistValue::Dictionary info{
        {"NSMainNibFile", PlistValue("")},
        {"CFBundleDocumentTypes", PlistValue(PlistValue::Dictionary{})},
        {"CFBundleURLTypes", PlistValue(PlistValue::Array{PlistValue("x")})},
        {"LSApplicationCategoryType", PlistValue("")},
    };
    const AppCandidate c = AppCandidate::make(entry, "Applications", PlistValue(info));
    EXPECT_TRUE(c.hasInterface) << "an empty nib name still counts";
    EXPECT_FALSE(c.opensDocuments) << "a dictionary is not a list";
    EXPECT_TRUE(c.handlesURLs);
    EXPECT_TRUE(c.hasCategory);
    EXPECT_EQ(c.fileName, "Tool");
}

TEST(AppLibraryCategoryTitle, UsesTheTableThenTheWords) {
    // The ampersand cannot come from the identifier's words, so this title has to come from a
    // table. The next two lines show different kinds of games sharing one title.
    EXPECT_EQ(AppLibrary::categoryTitle("public.app-category.graphics-design"), "Graphics & Design");
    EXPECT_EQ(AppLibrary::categoryTitle("public.app-category.action-games"), "Games");
    EXPECT_EQ(AppLibrary::categoryTitle("kids-games"), "Games");
    EXPECT_EQ(AppLibrary::categoryTitle("food-and-drink"), "Food And Drink");
    // The part up to the dot is dropped, the empty piece between the two hyphens is skipped, and
    // each word left gets one capital: FOOD becomes Food.
    EXPECT_EQ(AppLibrary::categoryTitle("x.FOOD--drink"), "Food Drink");
}
