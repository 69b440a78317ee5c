/*
 * Tests the marks that show an app as newly installed or recently updated. AppsFolderMarks::update
 * compares the versions a scan found with those seen before, and returns the new marks together
 * with the versions to remember; the time is an argument, so ages are exact. Other tests cover
 * acknowledging marks when the launcher closes and their stored form. The library tests then run
 * real scans, with the marks and the seen versions kept in the user defaults between them.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppsFolderMarks.h"
#include "LaunchpadTestWorld.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

const Date t0(1'800'000'000);
using Pairs = std::vector<std::pair<std::string, std::string>>;

} // namespace

// A missing seen map means there was no earlier scan. Every app would look new then, so nothing is
// marked and even the old mark goes. The versions are still returned, or the next scan would have
// nothing to compare with.
TEST(AppsFolderMarks, TheFirstScanMarksNothingAndDropsOldMarks) {
    AppsFolderMarkMap old{{"/Applications/A.app", {AppStatus::newlyInstalled, t0}}};
    auto result = AppsFolderMarks::update({{"/Applications/A.app", "1|1"}}, std::nullopt, old, t0);
    EXPECT_TRUE(result.marks.empty());
    EXPECT_EQ(result.seen, (SeenVersions{{"/Applications/A.app", "1|1"}}));
}

TEST(AppsFolderMarks, MarksNewAndUpdatedApps) {
    const SeenVersions seen{{"/Applications/A.app", "1|100"}};
    // A changes only after the bar, from 100 to 101, and that is enough for an update. B is absent
    // from the seen map and so is new, even with both halves of its version empty.
    auto result =
        AppsFolderMarks::update({{"/Applications/A.app", "1|101"}, {"/Applications/B.app", "|"}}, seen, {}, t0);
    EXPECT_EQ(result.marks, (AppsFolderMarkMap{{"/Applications/A.app", {AppStatus::recentlyUpdated, t0}},
                                               {"/Applications/B.app", {AppStatus::newlyInstalled, t0}}}));
    auto empty = AppsFolderMarks::update({{"/Applications/A.app", "1|1"}}, SeenVersions{}, {}, t0);
    EXPECT_EQ(empty.marks.at("/Applications/A.app").status, AppStatus::newlyInstalled)
        << "an empty seen map is not none";
}

// A version seen where none was known before (a desktop entry read by an
// earlier build) is no update; a change from a known one is.
TEST(AppsFolderMarks, AVersionWhereNoneWasKnownIsNoUpdate) {
    const SeenVersions seen{{"a.desktop", "|"}, {"b.desktop", "|1800000000"}};
    auto result = AppsFolderMarks::update({{"a.desktop", "|1800000000"}, {"b.desktop", "|1800086400"}}, seen, {}, t0);
    EXPECT_EQ(result.marks, (AppsFolderMarkMap{{"b.desktop", {AppStatus::recentlyUpdated, t0}}}));
    EXPECT_EQ(result.seen.at("a.desktop"), "|1800000000") << "and it is remembered for the next scan";
}

TEST(AppsFolderMarks, AMarkExactlySevenDaysOldIsDroppedOneSecondYoungerStays) {
    const SeenVersions seen{{"a", "1|1"}, {"b", "1|1"}};
    const AppsFolderMarkMap marks{{"a", {AppStatus::newlyInstalled, t0}}, {"b", {AppStatus::newlyInstalled, t0 + 1}}};
    // 604,800 s is 7 × 86,400. At this moment a has reached the limit, while b is 604,799 s old.
    // The versions match the seen ones, so age alone decides.
    auto result = AppsFolderMarks::update({{"a", "1|1"}, {"b", "1|1"}}, seen, marks, t0 + 604'800);
    EXPECT_EQ(result.marks, (AppsFolderMarkMap{{"b", {AppStatus::newlyInstalled, t0 + 1}}}));
}

// Both apps go from 1|1 to 2|2. a keeps its status and its date, so an update does not lengthen
// its week as a new app; b's date moves to t0 + 60 and its seven days start again.
TEST(AppsFolderMarks, NewlyInstalledSurvivesAnUpdateAndUpdatedIsRenewed) {
    const SeenVersions seen{{"a", "1|1"}, {"b", "1|1"}};
    const AppsFolderMarkMap marks{{"a", {AppStatus::newlyInstalled, t0}}, {"b", {AppStatus::recentlyUpdated, t0}}};
    auto result = AppsFolderMarks::update({{"a", "2|2"}, {"b", "2|2"}}, seen, marks, t0 + 60);
    EXPECT_EQ(result.marks.at("a"), (AppsFolderMark{AppStatus::newlyInstalled, t0}));
    EXPECT_EQ(result.marks.at("b"), (AppsFolderMark{AppStatus::recentlyUpdated, t0 + 60}));
}

TEST(AppsFolderMarks, UpdatesUnderSystemGetNoMarkButNewSystemAppsDo) {
    // Moves the system root, so that paths under /tmp/harbex-root/System count as part of the
    // system. Maps goes from 1|1 to 2|2, which would earn a mark elsewhere; Fresh has never been
    // seen and is marked like any new app.
    ScopedEnvironment root("HARBEX_SYSTEM_ROOT", "/tmp/harbex-root");
    const std::string system = "/tmp/harbex-root/System/Applications/Maps.app";
    const std::string fresh = "/tmp/harbex-root/System/Applications/Fresh.app";
    auto result = AppsFolderMarks::update({{system, "2|2"}, {fresh, "1|1"}}, SeenVersions{{system, "1|1"}}, {}, t0);
    EXPECT_FALSE(result.marks.contains(system));
    EXPECT_EQ(result.marks.at(fresh).status, AppStatus::newlyInstalled);
}

TEST(AppsFolderMarks, ClosingTheLauncherAcknowledgesMarksUpToThreeSecondsAfterItOpened) {
    const AppsFolderMarkMap marks{{"before", {AppStatus::newlyInstalled, t0 - 5}},
                                  {"at3", {AppStatus::newlyInstalled, t0 + 3}},
                                  {"at4", {AppStatus::newlyInstalled, t0 + 4}}};
    // t0 is the time the launcher opened. at3 lies exactly on the limit and is acknowledged with
    // the older mark; at4 came later and stays.
    EXPECT_EQ(AppsFolderMarks::acknowledging(marks, t0),
              (AppsFolderMarkMap{{"at4", {AppStatus::newlyInstalled, t0 + 4}}}));
}

TEST(AppsFolderMarks, StoredFormRoundTripsWithDatesSince2001) {
    const AppsFolderMarkMap marks{{"/A.app", {AppStatus::recentlyUpdated, Date::fromReferenceDate(1.5)}}};
    const auto data = AppsFolderMarks::encode(marks);
    // Compares the exact text, so a changed key, status word or date base shows up here. since
    // counts seconds from the start of 2001, not from 1970.
    EXPECT_EQ(std::string(data.begin(), data.end()), R"({"/A.app":{"status":"recentlyUpdated","since":1.5}})");
    EXPECT_EQ(AppsFolderMarks::decode(data), marks);
    const std::string bad = R"({"/A.app":{"status":"sparkly","since":1}})";
    EXPECT_EQ(AppsFolderMarks::decode(PlistValue::Data(bad.begin(), bad.end())), AppsFolderMarkMap{})
        << "an unreadable mark is skipped, not the whole value";
}

TEST(AppLibraryMarks, AMovedAppIsJudgedByItsBundleVersion) {
    LaunchpadWorld world;
    world.bundle(world.applications(), "Mover.app", {{"CFBundleIdentifier", "com.x.mover"}, {"CFBundleVersion", "1"}});
    AppLibrary library(world.services());
    world.runScan();
    EXPECT_TRUE(library.marks->empty());
    // The first scan marks nothing but must store what it saw, since later scans are judged
    // against it.
    EXPECT_TRUE(world.defaults->contains("appsFolderSeen"));

    std::filesystem::rename(world.applications() + "/Mover.app", world.homeApplications() + "/Mover.app");
    // refresh() asks for another scan and runScan() carries it through; the marks mean nothing
    // until both are done.
    library.refresh();
    world.runScan();
    EXPECT_TRUE(library.marks->empty()) << "same version at a new path";

    std::filesystem::rename(world.homeApplications() + "/Mover.app", world.applications() + "/Mover.app");
    world.bundle(world.applications(), "Mover.app", {{"CFBundleIdentifier", "com.x.mover"}, {"CFBundleVersion", "2"}});
    // Replaces the seen map with an unrelated path, so by its path alone the app would count as
    // newly installed. The expected result is an update from version 1 to 2, so the earlier
    // version has to be known from something other than this map.
    world.defaults->set("appsFolderSeen", PlistValue::Dictionary{{"/elsewhere", "x"}});
    library.refresh();
    world.runScan();
    EXPECT_EQ(library.status(*library.entry(world.applications() + "/Mover.app")), AppStatus::recentlyUpdated);

    library.clearMark(world.applications() + "/Mover.app");
    EXPECT_TRUE(library.marks->empty());
    // Reads the defaults rather than the library's own copy, which shows that clearing a mark
    // saves without waiting for another scan.
    const auto stored = AppLibrary::loadMarks(*world.defaults);
    EXPECT_TRUE(stored.empty()) << "the cleared marks are saved";
}

TEST(AppsFolderMarks, OneUnreadableMarkCostsOnlyItself) {
    LaunchpadWorld world;
    // B has an unknown status, C has none and D has text for a date. A and E stand on either side
    // of them, so decoding must carry on past a bad mark.
    const std::string stored = R"({"/A.app":{"status":"newlyInstalled","since":10},)"
                               R"("/B.app":{"status":"shiny","since":10},"/C.app":{"since":10},)"
                               R"("/D.app":{"status":"recentlyUpdated","since":"soon"},)"
                               R"("/E.app":{"status":"recentlyUpdated","since":20}})";
    world.defaults->set("appsFolderMarks", PlistValue::Data(stored.begin(), stored.end()));
    const auto marks = AppLibrary::loadMarks(*world.defaults);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks.at("/A.app").status, AppStatus::newlyInstalled);
    EXPECT_EQ(marks.at("/E.app").since, Date::fromReferenceDate(20));
    // An array holds no marks to pick from, so decode returns no value at all, unlike an object of
    // bad marks, which gives an empty map.
    const std::string notAnObject = "[1]";
    EXPECT_FALSE(AppsFolderMarks::decode(PlistValue::Data(notAnObject.begin(), notAnObject.end())));
}
