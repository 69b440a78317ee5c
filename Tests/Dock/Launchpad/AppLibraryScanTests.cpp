/*
 * Tests how the library finds app bundles, names and sorts them, and keeps its published list
 * current. The first tests call the scan directly on folders of made-up bundles. The others build
 * a library whose scans queue up in the world until runScan carries one out, so a test decides
 * when and in which order they finish. The clock is moved by hand as well, which makes the quiet
 * time before a rescan exact.
 */
#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Foundation/NotificationCenter.h"
#include "LaunchpadTestWorld.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Keeps the order of the list, so comparing the result checks sorting as well as contents.
std::vector<std::string> names(const std::vector<AppEntry>& apps) {
    std::vector<std::string> result;
    for (const auto& app : apps)
        result.push_back(app.name);
    return result;
}

// Returns the first match as a pointer into the list, or null; it is valid while the list is.
const AppEntry* named(const std::vector<AppEntry>& apps, const std::string& name) {
    for (const auto& app : apps)
        if (app.name == name)
            return &app;
    return nullptr;
}

} // namespace

TEST(AppLibraryScan, ListsCopiesInTwoFoldersByLocation) {
    LaunchpadWorld world;
    world.bundle(world.applications(), "Foo.app", {{"CFBundleIdentifier", "com.foo.Foo"}});
    world.bundle(world.homeApplications(), "Foo.app", {{"CFBundleIdentifier", "com.foo.Foo"}});
    // One identifier in two places stays two entries. As both would be called Foo, each name gets
    // its location in brackets.
    EXPECT_EQ(names(AppLibrary::scan(world.setup())), (std::vector<std::string>{"Foo (Applications)", "Foo (Home)"}));
}

TEST(AppLibraryScan, ListsATopLevelLinkToAListedAppOnce) {
    LaunchpadWorld world;
    const auto real = world.bundle(world.applications(), "Foo.app", {{"CFBundleIdentifier", "com.foo.Foo"}});
    std::filesystem::create_directory_symlink(real, world.homeApplications() + "/Foo.app");
    const auto apps = AppLibrary::scan(world.setup());
    ASSERT_EQ(apps.size(), 1u);
    // The entry carries the real path, not the link's. With a single app left, the name needs no
    // location.
    EXPECT_EQ(apps[0].id, real);
    EXPECT_EQ(apps[0].name, "Foo");
}

TEST(AppLibraryScan, FindsBundlesThreeLevelsDownButNotFour) {
    LaunchpadWorld world;
    world.bundle(world.applications() + "/Utilities/A/B", "Three.app");
    // Below the applications folder, Three.app lies under Utilities, A and B, which is still
    // searched; C is one folder too many.
    world.bundle(world.applications() + "/Utilities/A/B/C", "Four.app");
    world.bundle(world.applications(), "Outer.app");
    world.bundle(world.applications() + "/Outer.app/Contents/Helpers", "Inner.app");
    world.bundle(world.applications(), "Shout.APP");
    world.bundle(world.applications() + "/.Hidden", "Secret.app");
    const auto apps = AppLibrary::scan(world.setup());
    // Missing besides Four are Inner, which lies inside another bundle, Shout, whose extension is
    // in capitals, and Secret, which sits in a hidden folder.
    EXPECT_EQ(names(apps), (std::vector<std::string>{"Outer", "Three"}));
    ASSERT_TRUE(named(apps, "Three"));
    // The folder is the topmost one below the applications folder, not B, which holds the bundle.
    EXPECT_EQ(named(apps, "Three")->folder, std::optional<std::string>("Utilities"));
}

TEST(AppLibraryScan, ReadsEntryFactsAndSortsInFinderOrder) {
    LaunchpadWorld world;
    world.bundle(world.applications(), "App 10.app");
    world.bundle(world.applications(), "App 2.app",
                 {{"CFBundleShortVersionString", "2.1"},
                  {"CFBundleVersion", "210"},
                  {"LSApplicationCategoryType", "public.app-category.developer-tools"}});
    world.bundle(world.applications(), "blank.app", {{"LSApplicationCategoryType", "  "}});
    world.bundle(world.applications(), "Renamed.app", {{"CFBundleDisplayName", "Pretty.app"}});
    const auto apps = AppLibrary::scan(world.setup());
    // Numbers compare by value, so 2 comes before 10, and case is ignored, so blank stands before
    // Pretty. That last name is the display name with its .app ending taken off.
    EXPECT_EQ(names(apps), (std::vector<std::string>{"App 2", "App 10", "blank", "Pretty"}));
    const AppEntry* two = named(apps, "App 2");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->version, std::optional<std::string>("2.1"));
    EXPECT_EQ(two->build, std::optional<std::string>("210"));
    EXPECT_EQ(two->category, std::optional<std::string>("Developer Tools"));
    EXPECT_TRUE(two->updated.has_value());
    EXPECT_FALSE(named(apps, "blank")->category.has_value()) << "a category of spaces is none";
}

TEST(AppLibrary, ABurstOfFolderChangesGivesOneScanTwoSecondsAfterTheLast) {
    LaunchpadWorld world;
    AppLibrary library(world.services());
    world.runScan();
    // Taken after the first scan has run, so the counts below compare with a library at rest.
    const auto started = library.scansStarted();
    library.folderDidChange();
    world.clock.advance(1.5);
    library.folderDidChange();
    world.clock.advance(1.5);
    library.folderDidChange();
    // The changes fall at 0, 1.5 and 3 seconds and each restarts the wait. At 4.99 nothing has
    // begun; the scan starts at 5.00, two seconds after the last change.
    world.clock.advance(1.99);
    EXPECT_EQ(library.scansStarted(), started) << "still waiting for quiet";
    world.clock.advance(0.01);
    EXPECT_EQ(library.scansStarted(), started + 1);
    world.clock.advance(10);
    EXPECT_EQ(library.scansStarted(), started + 1);
}

TEST(AppLibrary, WatchesTheApplicationsFolderForReal) {
    LaunchpadWorld world;
    auto services = world.services();
    services.watchedFolders = {world.applications()};
    AppLibrary library(std::move(services));
    world.runScan();
    world.bundle(world.applications(), "New.app");
    // Waits for the real folder watcher to report the new bundle. Only the delay that follows runs
    // on the simulated clock.
    ASSERT_TRUE(world.clock.runUntil([&] { return library.hasPendingRefresh(); }));
    world.clock.advance(AppLibrary::rescanDelay);
    // The rescan is queued but not carried out yet, so the new app appears after the runScan
    // below.
    ASSERT_EQ(world.scans.size(), 1u);
    world.runScan();
    EXPECT_TRUE(library.entry(world.applications() + "/New.app"));
}

TEST(AppLibrary, AnOlderScanThatFinishesLateIsDropped) {
    LaunchpadWorld world;
    world.bundle(world.applications(), "Old.app");
    AppLibrary library(world.services());
    world.runScan();   // the first scan: Old
    library.refresh(); // scan 2 sees Old only
    std::filesystem::remove_all(world.applications() + "/Old.app");
    world.bundle(world.applications(), "New.app");
    library.refresh(); // scan 3 sees New only
    ASSERT_EQ(world.scans.size(), 2u);
    // Finishes the later scan first, leaving the earlier one to come in behind it.
    world.runScan(/*newest=*/true);
    EXPECT_EQ(names(library.apps.get()), std::vector<std::string>{"New"});
    // The newer scan has already stored its versions. Clearing them makes a write by the late scan
    // visible, since the key would be back.
    world.defaults->remove("appsFolderSeen");
    world.runScan(); // scan 2 finishes last
    EXPECT_EQ(names(library.apps.get()), std::vector<std::string>{"New"}) << "the stale list is not published";
    EXPECT_FALSE(world.defaults->contains("appsFolderSeen")) << "nor written into the seen versions";
}

TEST(AppLibrary, IsLoadingOnlyDuringTheFirstScan) {
    LaunchpadWorld world;
    world.bundle(world.applications(), "One.app");
    AppLibrary library(world.services());
    EXPECT_TRUE(library.isLoading.get());
    // A refresh during the first scan is not queued at all, so the count stays at one.
    library.refresh();
    EXPECT_EQ(world.scans.size(), 1u) << "no second scan while the first runs";
    world.runScan();
    EXPECT_FALSE(library.isLoading.get());
    // The list from the first scan remains usable during this one, so the library doesn't go back
    // to loading.
    library.refresh();
    EXPECT_FALSE(library.isLoading.get());
}

TEST(AppLibrary, EntryForPathFollowsLinks) {
    LaunchpadWorld world;
    const auto real = world.bundle(world.applications(), "Foo.app");
    // The link lies directly in the home folder. Asking for its path gives the entry of the app it
    // leads to, while a path where nothing exists gives no entry.
    std::filesystem::create_directory_symlink(real, world.home / "Foo-link.app");
    AppLibrary library(world.services());
    world.runScan();
    ASSERT_TRUE(library.entry(world.home / "Foo-link.app"));
    EXPECT_EQ(library.entry(world.home / "Foo-link.app")->id, real);
    EXPECT_FALSE(library.entry(world.home / "Nothing.app"));
}

// The icon customizations announce a change with the app's normalized path:
// the library draws that app's icon again, only that one, and tells the views
// that draw icons.
TEST(AppLibrary, ACustomizationChangeDrawsThatAppsIconAgain) {
    LaunchpadWorld world;
    const std::string notes = world.bundle(world.applications(), "Notes.app");
    const std::string maps = world.bundle(world.applications(), "Maps.app");
    auto services = world.services();
    std::map<std::string, int> drawn;
    services.scan.renderIcon = [&drawn](const std::string& path) {
        // The picture's single byte is the number of times this path was drawn. Reading 2 from the
        // library at the end proves that the second drawing replaced the first, not merely that it
        // was made.
        const int times = ++drawn[path];
        return FileIcon{BundleIcon{path, {std::uint8_t(times)}, "png"}, "app"};
    };
    AppLibrary library(std::move(services));
    world.runScan();
    ASSERT_EQ(drawn[notes], 1);
    int announced = 0;
    const Subscription watching = library.iconsChanged.connect([&] { ++announced; });

    NotificationCenter::shared().post(AppIconCustomizations::didChange,
                                      {{"path", std::filesystem::weakly_canonical(notes).string()}});
    // The redraw is checked after due work has run on the clock, and no new scan is carried out
    // for it.
    world.clock.runDue();
    EXPECT_EQ(drawn[notes], 2) << "drawn again with its new look";
    EXPECT_EQ(drawn[maps], 1) << "the others are left alone";
    EXPECT_EQ(announced, 1);
    const auto entry = library.entry(notes);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(library.icon(*entry).image);
    EXPECT_EQ(library.icon(*entry).image->bytes, std::vector<std::uint8_t>{2});
}
