/*
 * Checks the search over the settings index: which entries a query finds, in which order and with
 * which score. A helper pairs each title with its score, so one comparison covers all three. The
 * table holds complete result lists, so a new or renamed entry that matches one of its queries has
 * to be added there too.
 */
#include "Settings/Window/SettingsIndex.h"

#include <gtest/gtest.h>
#include <set>

namespace harbex {
namespace {

std::vector<std::pair<std::string, int>> search(const std::string& query) {
    std::vector<std::pair<std::string, int>> list;
    for (const auto& entry : SettingsIndex::matches(query))
        list.emplace_back(entry.title, entry.score(query));
    return list;
}

TEST(SettingsIndexTests, HoldsFiftyNineUniqueIds) {
    std::set<std::string> ids;
    for (const auto& entry : SettingsIndex::entries())
        ids.insert(entry.id);
    // The set drops duplicates, so equal sizes show that no id is used twice. A new entry has to
    // raise both numbers.
    EXPECT_EQ(SettingsIndex::entries().size(), 59u);
    EXPECT_EQ(ids.size(), 59u);
}

TEST(SettingsIndexTests, ScoresAndOrdersTheResults) {
    using Results = std::vector<std::pair<std::string, int>>;
    // A title equal to the query scores 100, one that begins with it 80 and one that holds it
    // further in 60. The rows with 20 have titles without the query as a whole, such as "Hide
    // Background Apps" for "hide apps". Case and outer spaces do not matter, the no-break and
    // ideographic ones included.
    const std::vector<std::pair<std::string, Results>> cases{
        {" DOCK ",
         {{"Show Tilegrove in the Dock", 60},
          {"Follow Finder's Add to Dock", 60},
          {"Mirror macOS Dock", 60},
          {"Move Beside macOS Dock", 60},
          {"Keep windows clear of the Dock", 60},
          {"Auto Hide Dock", 60},
          {"Keep Dock above other windows", 60},
          {"Add to the Dock", 60}}},
        {"size",
         {{"Size", 100},
          {"Settings Window Size & Place", 60},
          {"Tilegrove grid", 20},
          {"Keep windows clear of the Dock", 20},
          {"Hover Effect", 20},
          {"Search", 20},
          {"Widgets", 20}}},
        {"tilegrove",
         {{"Tilegrove grid", 80},
          {"Show Tilegrove in the Dock", 60},
          {"Keep Tilegrove Open", 60},
          {"Show Profile on the Tilegrove Icon", 60},
          {"Show Profile in Tilegrove", 60},
          {"Profiles in Tilegrove's Menu", 60},
          {"Search This Computer", 20},
          {"Clear All Indicators", 20}}},
        {"hide apps", {{"Hide Background Apps", 20}}},
        {"", {}},
        {" \t ", {}},
        {"auto hide dock", {{"Auto Hide Dock", 100}}},
        {"dock zebra", {}}, // one term nowhere: nothing, though "dock" is in many titles
        {"\u00A0Size\u3000",
         {{"Size", 100},
          {"Settings Window Size & Place", 60},
          {"Tilegrove grid", 20},
          {"Keep windows clear of the Dock", 20},
          {"Hover Effect", 20},
          {"Search", 20},
          {"Widgets", 20}}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(search(query), expected) << "query: \"" << query << "\"";
}

// Without the line break the same word finds seven entries, as the table above shows.
TEST(SettingsIndexTests, ALineBreakIsNotTrimmed) { EXPECT_EQ(SettingsIndex::matches("size\n").size(), 0u); }

TEST(SettingsIndexTests, WidgetKindsAreKeywordsOfTheWidgetRows) {
    const auto found = SettingsIndex::matches("quick toggles");
    // Both entries are read by index below, so the test has to stop here if fewer came back.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "widgets.list");
    EXPECT_EQ(found[1].id, "menuBar.items");
    EXPECT_EQ(SettingsIndex::entry("general.transfer")->tab, SettingsTab::general);
}

} // namespace
} // namespace harbex
