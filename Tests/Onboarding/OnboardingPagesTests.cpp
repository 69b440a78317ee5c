/*
 * Checks the rules behind the apps, profile and permissions pages as plain functions, with no
 * window, scene or stored settings. A dock's contents are a list of strings in which paths of apps
 * and folders stand beside tagged entries such as "separator:A" and "item:launcher". The apps
 * tests belong together: the Finder goes first in a copied list, has no tile and is left out of
 * the count, so the number agrees with the ticks on show. The permissions test sends hand-made
 * sections through the filter that picks and orders the rows.
 */
#include "Dock/Core/DockProfile.h"
#include "Dock/System/MacDockMirror.h"
#include "Onboarding/OnboardingPages.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace harbex;

namespace {

using Status = PermissionRow::Status;

// The id and url are the same path, built from the name: app("Mail") gets /Applications/Mail.app.
// The Finder's test overwrites both afterwards, because its path lies elsewhere.
AppEntry app(const std::string& name) {
    AppEntry entry;
    entry.id = "/Applications/" + name + ".app";
    entry.url = entry.id;
    entry.name = name;
    return entry;
}

TEST(AppsPageRulesTests, TheCountLeavesOutTheFinderAndSeparatorsButCountsOtherEntries) {
    struct Case {
        std::vector<std::string> pinned;
        std::string text;
    };
    const std::string finder = MacDockMirror::finderPath;
    // In the last row four entries go in, the Finder and the separator drop out, and the folder
    // and the launcher item give 2. The second row holds the singular form, and the third a dock
    // with nothing but the Finder.
    for (const Case& c : std::vector<Case>{
             {{finder, "/Applications/Mail.app", "/Applications/Notes.app"}, "2 apps selected"},
             {{finder, "/Applications/Mail.app"}, "1 app selected"},
             {{finder}, "0 apps selected"},
             {{finder, "separator:A", "/Users/me/Documents", "item:launcher"}, "2 apps selected"},
         })
        EXPECT_EQ(AppsPageRules::countText(AppsPageRules::count(c.pinned)), c.text);
}

TEST(AppsPageRulesTests, ClickingASelectedAppRemovesEveryOccurrenceAndANewOneGoesLast) {
    std::vector<std::string> pinned{"/Applications/Mail.app", "item:launcher", "/Applications/Mail.app"};
    // The last argument is the app's state before the click, so true removes it. Both copies of
    // Mail go, at index 0 and 2; a single leftover would keep the app in the dock.
    AppsPageRules::toggle(pinned, "/Applications/Mail.app", true);
    EXPECT_EQ(pinned, std::vector<std::string>{"item:launcher"});
    AppsPageRules::toggle(pinned, "/Applications/Notes.app", false);
    EXPECT_EQ(pinned, (std::vector<std::string>{"item:launcher", "/Applications/Notes.app"}));
}

TEST(AppsPageRulesTests, SearchIgnoresCaseAndAnEmptySearchShowsEveryApp) {
    const std::vector<AppEntry> apps{app("FaceTime"), app("Mail"), app("Pixelmator Pro")};
    // A part of the name is enough: FACET is found at the start of FaceTime once case is ignored.
    const auto found = AppsPageRules::matching(apps, "FACET");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "FaceTime");
    EXPECT_EQ(AppsPageRules::matching(apps, "").size(), 3u);
    EXPECT_TRUE(AppsPageRules::matching(apps, "zzz").empty());
}

// "Copy My macOS Dock" puts the Finder first, once, whatever place the dock's
// list gives it (last, as the macOS Dock's own list has it, or among the apps).
TEST(AppsPageRulesTests, ACopiedDockHasTheFinderFirst) {
    const std::string finder = DockProfile::finderPath(), mail = "/Applications/Mail.app",
                      notes = "/Applications/Notes.app";
    struct Case {
        std::vector<std::string> copied, taken;
    };
    // The rows have the Finder last, in the middle, already first and missing. Only the missing
    // one grows, from two entries to three; the others keep their length, and the remaining
    // entries keep their order.
    for (const Case& c : std::vector<Case>{
             {{mail, "separator:A", notes, finder}, {finder, mail, "separator:A", notes}},
             {{mail, finder, notes}, {finder, mail, notes}},
             {{finder, mail}, {finder, mail}},
             {{mail, notes}, {finder, mail, notes}},
         })
        EXPECT_EQ(AppsPageRules::finderFirst(c.copied), c.taken);
}

// The file manager is always in the dock and the count leaves it out: a tile
// of its own would show a tick the count does not add up to.
TEST(AppsPageRulesTests, TheFileManagerHasNoTile) {
    AppEntry manager = app("Finder");
    manager.id = manager.url = DockProfile::finderPath();
    const std::vector<AppEntry> apps{app("Mail"), manager, app("Notes")};
    // An empty query lists everything, "fin" fits the Finder's name alone, and "i" fits both
    // Finder and Mail, so the entry must stay out of searches as well as the full list.
    for (const char* query : {"", "fin", "i"}) {
        const auto shown = AppsPageRules::matching(apps, query);
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [&](const AppEntry& a) { return a.id == manager.id; }))
            << "searching \"" << query << "\"";
    }
    EXPECT_EQ(AppsPageRules::matching(apps, "").size(), 2u);
}

TEST(ProfilePageRulesTests, EightSuggestionsInTwoRowsAndTwentyFourSymbolsInTwoRows) {
    const auto suggestions = ProfilePageRules::suggestions();
    ASSERT_EQ(suggestions.size(), 8u);
    EXPECT_EQ(suggestions[0].name, "Personal");
    EXPECT_EQ(suggestions[1].name, "Work");
    EXPECT_EQ(suggestions[7].name, "Travel");
    // With 4 to a row, index 4 of the suggestions becomes the first of the second row.
    const auto rows = ProfilePageRules::rows(suggestions, 4);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].name, "Creative");
    const auto symbols = ProfilePageRules::symbols();
    ASSERT_EQ(symbols.size(), 24u);
    EXPECT_EQ(symbols.front(), "house.fill");
    EXPECT_EQ(symbols.back(), "person.2.fill");
    // Five items in rows of 2 leave a last row of one, neither padded nor dropped.
    EXPECT_EQ(ProfilePageRules::rows(std::vector<int>{1, 2, 3, 4, 5}, 2),
              (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
}

TEST(ProfilePageRulesTests, ASuggestionSetsNameSymbolAndColourAndLightsByTheExactNameOnly) {
    DockProfile profile{UUID::random(), "Personal", "house.fill", ProfileColor::blue, {}};
    const auto suggestions = ProfilePageRules::suggestions();
    EXPECT_TRUE(ProfilePageRules::isLit(profile, suggestions[0]));
    ProfilePageRules::apply(profile, suggestions[1]);
    EXPECT_EQ(profile.name, "Work");
    EXPECT_EQ(profile.symbol, "briefcase.fill");
    EXPECT_EQ(profile.color, ProfileColor::blue);
    EXPECT_FALSE(ProfilePageRules::isLit(profile, suggestions[0]));
    profile.color = ProfileColor::red; // the highlight depends on the name alone
    EXPECT_TRUE(ProfilePageRules::isLit(profile, suggestions[1]));
    // A lower-case letter or a trailing space already makes it another name.
    for (const std::string name : {"work", "Work "}) {
        profile.name = name;
        EXPECT_FALSE(ProfilePageRules::isLit(profile, suggestions[1])) << name;
    }
    EXPECT_EQ(ProfilePageRules::colorTooltip(ProfileColor::graphite), "Graphite");
}

TEST(PermissionsPageRulesTests, OnlyTheTablesRowsInItsOrderWithoutInapplicableAutomation) {
    auto row = [](std::string id, Status status) {
        PermissionRow r;
        r.id = std::move(id);
        r.title = r.id;
        r.status = std::move(status);
        return r;
    };
    const std::vector<PermissionSection> sections{
        {"Apps",
         "",
         {row("automation.com.spotify.client", Status::notApplicable("Not installed")),
          row("automation.com.apple.Music", Status::notAllowed("Not allowed")),
          row("automation.com.apple.finder", Status::allowed("Allowed"))}},
        {"System",
         "",
         {row("fullDisk", Status::allowed("Allowed")), row("notifications", Status::checking()),
          row("bluetooth", Status::notApplicable("No Bluetooth")), row("location", Status::allowed("On")),
          row("screen", Status::notAllowed("Off")), row("accessibility", Status::allowed("On"))}},
    };
    // Nine rows go in and seven come out. The Spotify row goes because it is not applicable and
    // fullDisk because the page has no line for it. Bluetooth is not applicable either but stays,
    // so that status hides automation rows only.
    const auto lines = PermissionsPageRules::lines(sections);
    std::vector<std::string> ids;
    for (const auto& line : lines)
        ids.push_back(line.row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"accessibility", "screen", "location", "bluetooth", "notifications",
                                             "automation.com.apple.finder", "automation.com.apple.Music"}));
    EXPECT_EQ(lines[4].row.status.shown(), "Checking…");
    EXPECT_EQ(lines[5].why, "Empty Trash from the Trash’s menu.");
}

} // namespace
