/*
 * Drives a ScreenshotStore through an environment whose scan, trash and background runner are
 * supplied by the fixture, with a temporary folder as the home. A reload hands a scan to the
 * runner, and its result shows in the store's observable values once the manual clock has run what
 * is due, so the tests pair each change with a step of the clock. Which folder is scanned follows
 * from the defaults, the capture preferences and the platform kind, which the tests set. Two plain
 * tests check the sort order and the error codes without a store.
 */
#include "Foundation/UserDefaults.h"
#include "Platform/PlatformWorld.h"
#include "Platform/PreferencesDomains.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Screenshots/ScreenshotStore.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace harbex {
namespace {

using Paths = std::vector<std::string>;

// The store is given a raw pointer to `preferences`, so it is declared after it and destroyed
// before it.
class ScreenshotStoreTest : public ::testing::Test {
protected:
    ManualClock clock;
    testing::TemporaryFolder home;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("screenshots");
    PreferencesDomains preferences{home / "Library/Preferences"};
    std::vector<std::function<void()>> scans; // held back when `holdScans` is on
    bool holdScans = false;
    std::unique_ptr<ScreenshotStore> store;
    std::optional<ScreenshotScan::Result> cannedScan;

    void SetUp() override {
        std::filesystem::create_directories(home / "Desktop");
        ScreenshotStore::Environment environment;
        environment.defaults = defaults;
        environment.preferences = &preferences;
        environment.home = home.path;
        // Work normally runs inline, so a scan is done before `reload` returns. Held back, it
        // waits in `scans`, and a test can finish the scans in an order of its own.
        environment.runInBackground = [this](std::function<void()> work) {
            if (holdScans)
                scans.push_back(std::move(work));
            else
                work();
        };
        // `cannedScan` is looked up at each call, so a test can set or clear it between two
        // reloads of the same store.
        environment.scan = [this](const std::string& folder, bool only, const std::vector<std::string>& prefixes) {
            return cannedScan ? *cannedScan : ScreenshotScan::scan(folder, only, prefixes);
        };
        // A failed rename throws, so true is returned only after the file has really moved.
        environment.trash = [this](const std::string& path) {
            std::filesystem::create_directories(home / ".Trash");
            std::filesystem::rename(path, home / (".Trash/" + std::filesystem::path(path).filename().string()));
            return true;
        };
        store = std::make_unique<ScreenshotStore>(environment);
    }

    // One byte is enough even for a .png: the scan lists files without decoding them. Missing
    // parent folders are created on the way.
    std::string file(const std::string& relative) {
        auto path = home / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    // The reload alone is not enough: the result reaches `items` only when the clock runs what the
    // scan left due.
    void reloadNow() {
        store->reload();
        clock.runDue();
    }
};

TEST_F(ScreenshotStoreTest, TheFolderIsTheSettingThenTheSystemLocationThenTheDesktop) {
    EXPECT_EQ(store->folder(), home / "Desktop");
    std::filesystem::create_directories(home / "Pictures/Shots");
    // Nothing is reloaded in this test: `folder()` works out its answer at each call. The system's
    // location has its tilde expanded against the environment's home.
    preferences.setValue(ScreenshotStore::captureDomain, "location", PlistValue("~/Pictures/Shots"));
    EXPECT_EQ(store->folder(), home / "Pictures/Shots");
    // A system location that does not exist is passed over for the desktop, while a chosen folder
    // is kept even when it is missing.
    preferences.setValue(ScreenshotStore::captureDomain, "location", PlistValue("~/Pictures/Gone"));
    EXPECT_EQ(store->folder(), home / "Desktop");
    defaults->set(WidgetSettings::screenshotsFolder.name, PlistValue(""));
    EXPECT_EQ(store->folder(), home / "Desktop");
    defaults->set(WidgetSettings::screenshotsFolder.name, PlistValue("~/Elsewhere"));
    EXPECT_EQ(store->folder(), "~/Elsewhere"); // taken as written
}

// On the user's desktop the default is where its screenshot tool saves: GNOME
// and KDE in "Screenshots" of the pictures folder (as user-dirs.dirs names
// it), the other desktops in the pictures folder itself; never ~/Desktop.
TEST_F(ScreenshotStoreTest, OnTheDesktopTheFolderIsWhereItsScreenshotToolSaves) {
    struct Case {
        std::optional<std::string> desktop;
        std::optional<std::string> userDirs; // the pictures line of user-dirs.dirs
        std::string folder;                  // in the home
    };
    // In "ubuntu:GNOME", a list split by colons, GNOME is still found; $HOME/Bilder then replaces
    // Pictures, and GNOME's own subfolder gives Bilder/Screenshots. XFCE adds no subfolder, so
    // $HOME/Images stays Images. The folders are not created, so here the default need not exist.
    const Case cases[] = {
        {"GNOME", std::nullopt, "Pictures/Screenshots"},
        {"ubuntu:GNOME", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Bilder/Screenshots"},
        {"KDE", std::nullopt, "Pictures/Screenshots"},
        {"XFCE", "XDG_PICTURES_DIR=\"$HOME/Images\"", "Images"},
        {std::nullopt, std::nullopt, "Pictures"},
    };
    // With the variable unset, user-dirs.dirs is looked for in .config of the test's home, not in
    // a folder set on the machine running the tests.
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop.value_or("no desktop"));
        testing::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", c.desktop);
        // Without this the KDE row would still read the Bilder line written for the row before it.
        std::filesystem::remove(home / ".config/user-dirs.dirs");
        if (c.userDirs)
            home.file(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n" + *c.userDirs + "\n");
        EXPECT_EQ(store->folder(), home / c.folder);
    }
    // The kind is shared by the whole process, so it is put back for the tests that follow.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
}

TEST_F(ScreenshotStoreTest, ADeletedChosenFolderGivesAnEmptyLoadedListWithoutAccessDenied) {
    defaults->set(WidgetSettings::screenshotsFolder.name, PlistValue(home / "deleted"));
    reloadNow();
    // `hasLoaded` tells a folder that was looked at and gave nothing from one not looked at yet.
    EXPECT_TRUE(store->hasLoaded.get());
    EXPECT_FALSE(store->accessDenied.get());
    EXPECT_TRUE(store->items->empty());
}

TEST_F(ScreenshotStoreTest, OnlyVisibleRegularPicturesAndMoviesAreListed) {
    // With the name filter off, what is left out below is left out for being hidden, of another
    // type or a folder, not for its name.
    defaults->set(WidgetSettings::screenshotsOnly.name, PlistValue(false));
    auto png = file("Desktop/photo.png"), mov = file("Desktop/clip.mov");
    file("Desktop/.Screenshot hidden.png");
    file("Desktop/Screenshot notes.pdf");
    file("Desktop/Screenshot.txt");
    std::filesystem::create_directories(home / "Desktop/Screenshot folder.png");
    reloadNow();
    Paths listed = store->items.get();
    // Files made within one clock tick can share a creation time, so the listing's own order is
    // not relied on; by path, clip.mov comes before photo.png.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Paths{mov, png}));
}

TEST_F(ScreenshotStoreTest, ScreenshotsOnlyGoesByTheMarkOrAnAnchoredNamePrefix) {
    auto recording = file("Desktop/Screen Recording 2026.mov");
    auto lower = file("Desktop/screenshot 3.png");
    auto custom = file("Desktop/Grab 1.png");
    auto marked = file("Desktop/photo.jpg");
    file("Desktop/My Screenshot.png");
    file("Desktop/unmarked.jpg");
    auto falseMark = file("Desktop/false.jpg");
    ASSERT_EQ(::setxattr(marked.c_str(), ScreenshotScan::captureAttribute, "1", 1, 0), 0);
    // The attribute's value counts, not its mere presence: "0" leaves false.jpg out, while "1"
    // lets photo.jpg in without a matching name.
    ASSERT_EQ(::setxattr(falseMark.c_str(), ScreenshotScan::captureAttribute, "0", 1, 0), 0);
    // The custom name adds a prefix and replaces none: "Screen Recording" and "screenshot", the
    // latter in any case, still match. "My Screenshot.png" does not, as a prefix has to start the
    // name.
    preferences.setValue(ScreenshotStore::captureDomain, "name", PlistValue("Grab"));
    defaults->set(WidgetSettings::screenshotsOnly.name, PlistValue("no")); // not a Boolean: treated as on
    reloadNow();
    Paths listed = store->items.get();
    std::sort(listed.begin(), listed.end());
    // Byte order puts capitals first: Grab, Screen Recording, photo, screenshot.
    EXPECT_EQ(listed, (Paths{custom, recording, marked, lower}));
}

TEST(ScreenshotScanOrder, NewestFirstStableWithUndatedLast) {
    std::vector<ScreenshotScan::Entry> entries = {
        {"undated-1", std::nullopt}, {"old", Date(10)},   {"tie-a", Date(20)},
        {"undated-2", std::nullopt}, {"tie-b", Date(20)}, {"new", Date(30)},
    };
    // The two entries dated 20 tie and keep their order from the input, as do the two undated
    // ones, which go after even the oldest date.
    ScreenshotScan::sortNewestFirst(entries);
    Paths order;
    for (const auto& e : entries)
        order.push_back(e.path);
    EXPECT_EQ(order, (Paths{"new", "tie-a", "tie-b", "old", "undated-1", "undated-2"}));
}

TEST_F(ScreenshotStoreTest, ThirtyScreenshotsListTheTwentyFourNewest) {
    Paths made;
    for (int i = 0; i < 30; ++i) {
        // The kernel's clock for file times is coarse: files made within one tick share a
        // creation time. Each is made again until its time is past the one made before.
        const std::string name = "Desktop/Screenshot " + std::to_string(i) + ".png";
        const auto before = made.empty() ? std::nullopt : ScreenshotScan::creationDate(made.back());
        std::string path = file(name);
        // The loop also ends when a creation date can't be read, so a file system that keeps none
        // does not hang the test.
        while (before && ScreenshotScan::creationDate(path) && *ScreenshotScan::creationDate(path) <= *before) {
            std::filesystem::remove(path);
            path = file(name);
        }
        made.push_back(path);
    }
    reloadNow();
    ASSERT_EQ(store->items->size(), 24u);
    // Made one after another, so their creation times run in the same order.
    EXPECT_EQ(store->items->front(), made.back());
    // Of the indices 0 to 29 the newest 24 are 6 to 29, so the last one listed is made[6].
    EXPECT_EQ(store->items->back(), made[6]);
}

TEST(ScreenshotScanErrors, OnlyAPermissionRefusalCountsAsAccessDenied) {
    EXPECT_TRUE(ScreenshotScan::isAccessDenied(EACCES));
    // A missing folder is no refusal, which is why a deleted folder shows as empty rather than as
    // denied.
    EXPECT_FALSE(ScreenshotScan::isAccessDenied(ENOENT));
    EXPECT_FALSE(ScreenshotScan::isAccessDenied(ENOTDIR));
}

TEST_F(ScreenshotStoreTest, AnUnreadableFolderSetsAccessDeniedUntilAScanSucceeds) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "The superuser reads every folder.";
    // The file has to exist before the folder is locked; afterwards it could not be created there.
    file("Locked/Screenshot 1.png");
    std::filesystem::permissions(home / "Locked", std::filesystem::perms::none);
    defaults->set(WidgetSettings::screenshotsFolder.name, PlistValue(home / "Locked"));
    reloadNow();
    EXPECT_TRUE(store->accessDenied.get());
    std::filesystem::permissions(home / "Locked", std::filesystem::perms::owner_all);
    reloadNow();
    EXPECT_FALSE(store->accessDenied.get());
    EXPECT_EQ(store->items->size(), 1u);
}

TEST_F(ScreenshotStoreTest, ARefusedScanEmptiesTheListAndTheNextSuccessClearsTheRefusal) {
    file("Desktop/Screenshot 1.png");
    reloadNow();
    ASSERT_EQ(store->items->size(), 1u);
    // The file stays on the desktop throughout. Only the scan's answer changes, so the real scan
    // finds it again once the canned one is cleared.
    cannedScan = ScreenshotScan::Result{{}, true};
    reloadNow();
    EXPECT_TRUE(store->accessDenied.get());
    EXPECT_TRUE(store->items->empty());
    EXPECT_TRUE(store->hasLoaded.get());
    cannedScan.reset();
    reloadNow();
    EXPECT_FALSE(store->accessDenied.get());
    EXPECT_EQ(store->items->size(), 1u);
}

TEST_F(ScreenshotStoreTest, ASlowScanOfTheOldFolderDoesNotOverwriteTheNewList) {
    auto old = file("Desktop/Screenshot old.png");
    auto fresh = file("New/Screenshot new.png");
    holdScans = true;
    store->reload();
    defaults->set(WidgetSettings::screenshotsFolder.name, PlistValue(home / "New"));
    // A folder change starts its own scan though the first is still out: scans[0] belongs to
    // Desktop, scans[1] to New.
    store->folderChanged();
    ASSERT_EQ(scans.size(), 2u);
    scans[1]();
    clock.runDue();
    EXPECT_EQ(store->items.get(), (Paths{fresh}));
    // The result arrives after the newer one and has to be dropped, or the list would show the
    // folder just left.
    scans[0](); // the old folder's scan finishes last
    clock.runDue();
    EXPECT_EQ(store->items.get(), (Paths{fresh}));
    EXPECT_TRUE(store->hasLoaded.get());
}

TEST_F(ScreenshotStoreTest, ABurstOfFolderEventsLeadsToOneScanAfterTheLast) {
    store->startWatching();
    clock.runDue();
    EXPECT_EQ(store->scansStarted(), 1u);
    store->scheduleReload();
    clock.advance(0.2);
    store->scheduleReload();
    clock.advance(0.2);
    store->scheduleReload();
    // The events fall at 0, 0.2 and 0.4 seconds, and this step ends at 0.99. If each event kept
    // its own delay of about 0.6, the first two would have scanned by now; the next step passes
    // 0.6 after the last event.
    clock.advance(0.59);
    EXPECT_EQ(store->scansStarted(), 1u);
    clock.advance(0.02);
    EXPECT_EQ(store->scansStarted(), 2u);
    clock.advance(5);
    EXPECT_EQ(store->scansStarted(), 2u);
}

TEST_F(ScreenshotStoreTest, AFileAddedToTheWatchedFolderIsListedAfterTheDelay) {
    store->startWatching();
    clock.runDue();
    ASSERT_TRUE(store->isWatchingFolder());
    auto shot = file("Desktop/Screenshot live.png");
    // The event comes from the real file system in its own time, so the test waits until a reload
    // is pending before it moves the clock.
    ASSERT_TRUE(clock.runUntil([&] { return store->hasPendingReload(); }));
    clock.advance(ScreenshotStore::reloadDelay);
    EXPECT_EQ(store->items.get(), (Paths{shot}));
}

TEST_F(ScreenshotStoreTest, WatchersAreCountedAndNeverGoNegative) {
    store->startWatching();
    store->startWatching();
    store->stopWatching();
    EXPECT_TRUE(store->isWatchingFolder());
    store->stopWatching();
    EXPECT_FALSE(store->isWatchingFolder());
    store->stopWatching();
    EXPECT_EQ(store->watcherCount(), 0);
    // The second watcher joined without a scan of its own, and the surplus stop left the count at
    // zero.
    EXPECT_EQ(store->scansStarted(), 1u);
}

TEST_F(ScreenshotStoreTest, TrashingRescans) {
    auto shot = file("Desktop/Screenshot 1.png");
    reloadNow();
    ASSERT_EQ(store->items->size(), 1u);
    store->trash(shot);
    // The test never calls `reload` here: `trash` asks for the new scan itself.
    clock.runDue();
    EXPECT_TRUE(store->items->empty());
    EXPECT_TRUE(std::filesystem::exists(home / ".Trash/Screenshot 1.png"));
}

} // namespace
} // namespace harbex
