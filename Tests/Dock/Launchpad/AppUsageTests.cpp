/*
 * Checks how uses of apps become suggestions. The rules take records, a time and a calendar as
 * arguments: one adds a use to a record, another ranks the records for a mode. AppUsage holds the
 * records, fed by direct calls or by workspace activations, and writes them to the defaults after
 * a delay. AppLibrary turns the ranking into entries and leaves out pinned apps. The last tests
 * also cover which defaults keys trigger a new read and how damaged stored records are treated.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "LaunchpadTestWorld.h"

#include <functional>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Day names are cut in this calendar. In the machine's own time zone the same instant could fall
// on another day, and the expected texts would vary.
const Calendar utc(TimeZone::utc());
// Noon leaves twelve hours on either side, so adding 60 s stays within the day, and whole
// multiples of 86,400 s land on noon of another day.
const Date noon(1'797'854'400); // 2026-12-21 12:00 UTC
constexpr double day = 86'400;

// Days are offsets counted back from noon, kept in the order given: {0, 1} gives 2026-12-21 and
// then 2026-12-20. The last use is passed separately and need not agree with them, so a test can
// set one sort key against the other.
AppUsageRecord usedOn(std::initializer_list<int> daysAgo, Date last) {
    AppUsageRecord record{last, {}};
    for (int d : daysAgo)
        record.days.push_back(AppUsageRules::day(noon - d * day, utc));
    return record;
}

} // namespace

TEST(AppUsageRules, RecordingKeepsADayOnceAndTheLatestTime) {
    auto first = AppUsageRules::recording(std::nullopt, noon, utc);
    EXPECT_EQ(first.days, std::vector<std::string>{"2026-12-21"});
    auto again = AppUsageRules::recording(first, noon + 60, utc);
    EXPECT_EQ(again.days, std::vector<std::string>{"2026-12-21"});
    EXPECT_EQ(again.last, noon + 60);
    auto earlier = AppUsageRules::recording(usedOn({0, 1}, noon), noon - day, utc);
    EXPECT_EQ(earlier.last, noon) << "an earlier use does not move last back";
    EXPECT_EQ(earlier.days.back(), "2026-12-20");
    // Recording also trims old days: thirty days on, 2026-12-21 has left the window, and only the
    // new day, 2027-01-20, remains.
    auto later = AppUsageRules::recording(first, noon + 30 * day, utc);
    EXPECT_EQ(later.days, std::vector<std::string>{"2027-01-20"});
}

// Five days beat two although the last use was a day earlier. The tie apps share one day and one
// last time, so the path decides. The stale app's days are 30 and 31 back, so none of them counts
// and it is left out, even with a last use at noon.
TEST(AppUsageRules, FrequentRanksDaysThenLastThenPath) {
    std::map<std::string, AppUsageRecord> records{
        {"/two-days.app", usedOn({0, 1}, noon)},     {"/five-days.app", usedOn({1, 2, 3, 4, 5}, noon - day)},
        {"/b-tie.app", usedOn({3}, noon - 3 * day)}, {"/a-tie.app", usedOn({3}, noon - 3 * day)},
        {"/stale.app", usedOn({30, 31}, noon)},
    };
    EXPECT_EQ(AppUsageRules::ranked(records, LauncherSuggestions::frequent, noon, utc),
              (std::vector<std::string>{"/five-days.app", "/two-days.app", "/a-tie.app", "/b-tie.app"}));
    // Two apps were last used at noon, /stale.app and /two-days.app; "s" sorts before "t", so the
    // stale one leads.
    EXPECT_EQ(AppUsageRules::ranked(records, LauncherSuggestions::recent, noon, utc).front(), "/stale.app")
        << "recent leaves nothing out for its age (ties by path)";
    EXPECT_TRUE(AppUsageRules::ranked(records, LauncherSuggestions::off, noon, utc).empty());
}

// With today as day 0, offsets 0 to 29 make a window of thirty days. Both records have the same
// last use, so only the listed days can separate them.
TEST(AppUsageRules, FrequentIgnoresDaysOlderThanTwentyNine) {
    std::map<std::string, AppUsageRecord> records{{"/edge.app", usedOn({29}, noon)}, {"/old.app", usedOn({30}, noon)}};
    EXPECT_EQ(AppUsageRules::ranked(records, LauncherSuggestions::frequent, noon, utc),
              std::vector<std::string>{"/edge.app"});
}

TEST(AppUsageRules, PathsCompareInCanonicalForm) {
    // "é" composed and decomposed are the same path; the tie goes on to "b".
    std::map<std::string, AppUsageRecord> records{{"/caf\u00e9/b.app", {noon, {}}}, {"/cafe\u0301/a.app", {noon, {}}}};
    EXPECT_EQ(AppUsageRules::ranked(records, LauncherSuggestions::recent, noon, utc).front(), "/cafe\u0301/a.app");
}

TEST(AppUsage, PrunesRecordsOverNinetyDaysAndSavesTwoSecondsLater) {
    ManualClock clock(noon);
    auto defaults = UserDefaults::inMemory("QZ.Harbex");
    // Without a workspace the records come only from the calls to used() below.
    AppUsage usage({defaults, nullptr, utc, 0});
    usage.used("/ninety.app", noon - 90 * day);
    usage.used("/ninety-one.app", noon - 91 * day);
    usage.used("/now.app", noon);
    EXPECT_TRUE(usage.records().contains("/ninety.app")) << "exactly 90 days is kept";
    EXPECT_FALSE(usage.records().contains("/ninety-one.app"));
    // 1.9 s and 0.1 s bracket the two-second delay: nothing is stored before it ends, and then one
    // value holds the records left after pruning.
    clock.advance(1.9);
    EXPECT_FALSE(defaults->contains("launcherAppUsage"));
    clock.advance(0.1);
    ASSERT_TRUE(defaults->data("launcherAppUsage"));
    EXPECT_EQ(AppUsage::decode(*defaults->data("launcherAppUsage")), usage.records());

    usage.used("/later.app", noon);
    // A save from the line above is still pending here, and an earlier one has already stored the
    // key. clear() has to undo both; five seconds go well past the time at which the pending save
    // was due.
    usage.clear();
    clock.advance(5);
    EXPECT_FALSE(defaults->contains("launcherAppUsage")) << "a pending save does not bring the records back";
}

TEST(AppUsage, RecordsRegularActivationsButNotOurOwn) {
    LaunchpadWorld world;
    world.bundle(world.applications(), "Mail.app", {{"CFBundleIdentifier", "com.x.mail"}});
    // LSUIElement makes this an agent rather than a regular application, so its activation must
    // leave no record.
    world.bundle(world.applications(), "Agent.app", {{"LSUIElement", true}});
    Workspace workspace;
    AppUsage usage({world.defaults, &workspace, utc, 0});
    auto mail = workspace.addSimulatedApplication(world.applications() + "/Mail.app", true);
    auto agent = workspace.addSimulatedApplication(world.applications() + "/Agent.app", true);
    world.clock.advance(1);
    EXPECT_TRUE(usage.records().contains(world.applications() + "/Mail.app"));
    EXPECT_FALSE(usage.records().contains(world.applications() + "/Agent.app"));
}

TEST(AppLibrarySuggestions, SkipPinnedAppsAndKeepFillingTheLimit) {
    LaunchpadWorld world;
    for (const char* name : {"A.app", "B.app", "C.app"})
        world.bundle(world.applications(), name);
    // Declared before the library, which gets a pointer to it through the services, and so
    // destroyed after it.
    AppUsage usage({world.defaults, nullptr, utc, 0});
    auto services = world.services();
    services.usage = &usage;
    AppLibrary library(std::move(services));
    world.runScan();
    const Date now = world.clock.now();
    usage.used(world.applications() + "/A.app", now - 1);
    usage.used(world.applications() + "/B.app", now - 2);
    usage.used(world.applications() + "/C.app", now - 3);
    // The most recent use belongs to an app that has no bundle and thus no entry in the library.
    // It must be passed over without taking up a place.
    usage.used(world.home / "Gone.app", now);
    // With A pinned, the ranking is Gone, A, B, C. A limit of 2 must still give B and C; cutting
    // the ranking to two before filtering would leave nothing.
    library.setPinned(true, *library.entry(world.applications() + "/A.app"));
    auto names = [](const std::vector<AppEntry>& apps) {
        std::vector<std::string> n;
        for (const auto& a : apps)
            n.push_back(a.name);
        return n;
    };
    EXPECT_EQ(names(library.suggestedApps(LauncherSuggestions::recent, 2)), (std::vector<std::string>{"B", "C"}));
    EXPECT_TRUE(library.suggestedApps(LauncherSuggestions::recent, 0).empty());
    EXPECT_TRUE(library.suggestedApps(LauncherSuggestions::off, 3).empty());
}

// The library and the usage each hear their own key and a reload of the file
// another program changed: the pinned row and the suggestions' mode are read
// again only then, never for another key's write.
TEST(AppLibrarySuggestions, ThePinnedRowAndTheModeAreReadAgainOnlyForTheirKeys) {
    LaunchpadWorld world;
    // Two stores over one file: the library and the usage listen to mine, while other plays the
    // second program. The last case writes through other and then reloads mine.
    auto mine = UserDefaults::persistent("QZ.Harbex", world.home / "QZ.Harbex.plist");
    auto other = UserDefaults::persistent("QZ.Harbex", world.home / "QZ.Harbex.plist");
    AppUsage usage({mine, nullptr, utc, 0});
    auto services = world.services();
    services.defaults = mine;
    services.usage = &usage;
    AppLibrary library(std::move(services));
    using Ids = std::vector<std::string>;
    // The cases run in order on one library, so pinned and revision give the state after all the
    // cases so far. The row {"a", "b"} set by the second case still stands in the third, and the
    // revision goes 0, 0, 1, 2. Moving a case means changing the expected values of others.
    struct Case {
        const char* what;
        std::function<void()> write;
        bool pinnedRead, modeRead;
        Ids pinned;
        int revision;
    };
    const Case cases[] = {
        {"another key", [&] { mine->set("settingsTab", std::string("dock")); }, false, false, {}, 0},
        {"the pinned row",
         [&] {
             LauncherSettings::appsFolderPinned.set(*mine, Ids{"a", "b"});
         },
         true,
         false,
         {"a", "b"},
         0},
        {"the suggestions",
         [&] { LauncherSettings::launcherSuggestions.set(*mine, std::string("frequent")); },
         false,
         true,
         {"a", "b"},
         1},
        {"a reload",
         [&] {
             LauncherSettings::appsFolderPinned.set(*other, Ids{"c"});
             LauncherSettings::launcherSuggestions.set(*other, std::string("off"));
             mine->reload();
         },
         true,
         true,
         {"c"},
         2},
    };
    for (const auto& c : cases) {
        // Collects the keys read during its lifetime. A new one for each case, made before the
        // write, keeps one case's reads out of the next.
        UserDefaults::ReadKeys read;
        c.write();
        // Lets change handlers queued on the clock run before the reads are checked.
        world.clock.runDue();
        EXPECT_EQ(read.keys().count(LauncherSettings::appsFolderPinned.name) != 0, c.pinnedRead) << c.what;
        EXPECT_EQ(read.keys().count(LauncherSettings::launcherSuggestions.name) != 0, c.modeRead) << c.what;
        EXPECT_EQ(library.pinned.get(), c.pinned) << c.what;
        EXPECT_EQ(usage.revision.get(), c.revision) << c.what;
    }
}

TEST(AppUsage, OneUnreadableRecordCostsOnlyItsOwnHistory) {
    ManualClock clock(noon);
    auto defaults = UserDefaults::inMemory("QZ.Harbex");
    // Only the first record is whole; the others lack days, hold a number as a day, or have text
    // as their last use. Dates count seconds from 2001: 819,547,200 + 978,307,200 is the noon
    // defined above, so the good record is too young to be pruned.
    const std::string stored = R"({"/good.app":{"last":819547200,"days":["2026-12-20"]},"/no-days.app":{"last":5},)"
                               R"("/bad-day.app":{"last":5,"days":[3]},"/bad-last.app":{"last":"x","days":[]}})";
    defaults->set("launcherAppUsage", PlistValue::Data(stored.begin(), stored.end()));
    AppUsage usage({defaults, nullptr, utc, 0});
    ASSERT_EQ(usage.records().size(), 1u);
    EXPECT_EQ(usage.records().at("/good.app").days, std::vector<std::string>{"2026-12-20"});
    // The next save keeps the readable history instead of starting over.
    usage.used("/new.app", noon);
    // Uses the class's own constant, so this test follows a change of the delay; the pruning test
    // above is the one that fixes it at two seconds.
    clock.advance(AppUsage::saveDelay);
    const auto saved = AppUsage::decode(*defaults->data("launcherAppUsage"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains("/good.app"));
    EXPECT_TRUE(saved->contains("/new.app"));
}
