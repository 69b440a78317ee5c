/*
 * Checks how the launcher turns a list of entries into what it shows. Blank search text leads to
 * the category filter and the chosen sort, while real text searches the entries and sets its own
 * order. The category key used for searching falls back to Other, and the category list puts Other
 * at the end. The helpers build entries with few fields set and reduce results to names, so an
 * expected order reads as a plain list.
 */
#include "Dock/Launchpad/LauncherResults.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace launcherresultstests {

AppEntry app(std::string name, std::optional<std::string> category = std::nullopt,
             std::optional<Date> used = std::nullopt) {
    AppEntry e;
    // The id is built before the name is moved out below; swapping the two would build it from a
    // moved-from string.
    e.id = "/Applications/" + name + ".app";
    e.url = e.id;
    e.name = std::move(name);
    e.category = std::move(category);
    e.lastUsed = used;
    return e;
}

std::vector<std::string> names(const std::vector<AppEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

using Names = std::vector<std::string>;

TEST(LauncherResults, SpacesAloneAreNoSearchAndSurroundingBlanksAreIgnored) {
    const std::vector<AppEntry> entries{app("Mail", "Productivity"), app("Maps", "Travel"),
                                        app("Notes", "Productivity")};
    // Three spaces count as no text, so the Productivity filter applies and Maps drops out.
    EXPECT_EQ(names(LauncherResults::results(entries, "   ", "Productivity", LaunchpadSort::name)),
              (Names{"Mail", "Notes"}));
    EXPECT_EQ(LauncherResults::results(entries, " \tma\t ", std::nullopt, LaunchpadSort::name),
              LauncherResults::results(entries, "ma", std::nullopt, LaunchpadSort::name));
    // Line breaks are not trimmed.
    EXPECT_EQ(LauncherResults::trimmed("\nma "), "\nma");
}

TEST(LauncherResults, NamesStartingWithTheTextComeFirstThenFinderOrder) {
    const std::vector<AppEntry> entries{app("Amazing Maps"), app("Zmail"), app("Mail"), app("Maps 10"), app("Maps 2")};
    // Case is ignored, and so are the category and the recent sort while there is text. Mail, Maps
    // 2 and Maps 10 start with it and come first, with 2 before 10 by value; the names that merely
    // contain it follow.
    EXPECT_EQ(names(LauncherResults::results(entries, "MA", "Ignored", LaunchpadSort::recent)),
              (Names{"Mail", "Maps 2", "Maps 10", "Amazing Maps", "Zmail"}));
}

TEST(LauncherResults, TheCategoryKeyIsSearchedSoOthFindsOther) {
    AppEntry folder = app("Tools");
    folder.id = "lfolder:E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    AppEntry inFolder = app("Helper");
    inFolder.folder = "Utilities";
    const std::vector<AppEntry> entries{app("Notes", "Productivity"), folder, app("Bother"), inFolder};
    // Tools has no category and no "oth" in its name, so it can match only through the key Other.
    // Helper takes its key from its folder, Utilities, and stays out.
    EXPECT_EQ(names(LauncherResults::results(entries, "Oth", std::nullopt, LaunchpadSort::name)),
              (Names{"Bother", "Tools"}));
    EXPECT_EQ(LauncherResults::categoryKey(inFolder), "Utilities");
}

TEST(LauncherResults, DatedSortsPutUndatedEntriesLastInTheirOrder) {
    const std::vector<AppEntry> entries{app("A"), app("B", std::nullopt, Date(100)), app("C"),
                                        app("D", std::nullopt, Date(300)), app("E")};
    // Newest date first: 300, then 100. The undated A, C and E keep the order they came in, so the
    // sort must not reshuffle equal entries.
    EXPECT_EQ(names(LauncherResults::results(entries, "", std::nullopt, LaunchpadSort::recent)),
              (Names{"D", "B", "A", "C", "E"}));
    // Nothing used yet: the grid order stays.
    const std::vector<AppEntry> unused{app("B"), app("A")};
    EXPECT_EQ(names(LauncherResults::results(unused, "", std::nullopt, LaunchpadSort::recent)), (Names{"B", "A"}));
    EXPECT_TRUE(LauncherResults::results(unused, "", "Gone", LaunchpadSort::name).empty());
}

TEST(LauncherResults, OtherSortsLastAndNumbersCompareByValue) {
    const std::vector<AppEntry> entries{app("a", "Zoo"), app("b", "Other"), app("c", "tools 10"), app("d", "Tools 2"),
                                        app("e", "Other")};
    // Case is ignored here as well, otherwise "tools 10" would land after Zoo. Other goes last
    // against the alphabet, and its two entries are counted together.
    const auto counts = LauncherResults::categoryCounts(entries);
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[0].first, "Tools 2");
    EXPECT_EQ(counts[1].first, "tools 10");
    EXPECT_EQ(counts[2].first, "Zoo");
    EXPECT_EQ(counts[3], (std::pair<std::string, int>{"Other", 2}));
}

TEST(LaunchpadModes, UnknownRawValuesReadAsGridAndName) {
    EXPECT_EQ(LaunchpadModes::named("compact"), LaunchpadMode::compact);
    // An unknown stored word and a missing one both fall back to the grid, so a bad setting still
    // gives a usable mode.
    EXPECT_EQ(LaunchpadModes::named("tiles"), LaunchpadMode::grid);
    EXPECT_EQ(LaunchpadModes::named(std::nullopt), LaunchpadMode::grid);
    EXPECT_EQ(LaunchpadSorts::named("updated"), LaunchpadSort::updated);
    EXPECT_EQ(LaunchpadSorts::named("size"), LaunchpadSort::name);
    EXPECT_STREQ(LaunchpadSorts::title(LaunchpadSort::installed), "Recently Installed");
    EXPECT_STREQ(LaunchpadModes::symbol(LaunchpadMode::categories), "rectangle.grid.1x2");
}

} // namespace launcherresultstests
