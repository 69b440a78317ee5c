/*
 * Tests the launcher's library when its apps come from desktop entries rather than bundles. The
 * world lays out a user and a system data folder, points the XDG variables at them and sets a
 * German locale; entries are then written as plain files. Some tests call the scan directly,
 * others build a library, let its first scan finish, change the files and wait for the watcher. A
 * change first becomes a pending refresh, and the rescan follows once the clock has passed the
 * delay.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "LaunchpadTestWorld.h"
#include "Platform/DesktopApps.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>
#include <sys/time.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// A launcher library over desktop entries in a temporary XDG data folder.
class DesktopLibraryWorld : public LaunchpadWorld {
public:
    // This folder is not made by the constructor, unlike the system one. It appears with the first
    // entry written to it, which lets a test begin without it.
    std::string userApps = home / "data-home/applications";
    std::string systemApps = home / "data-system/applications";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", home / "data-home"};
    ScopedEnvironment dataDirs{"XDG_DATA_DIRS", home / "data-system"};
    // Makes the scan prefer Name[de] over the plain Name.
    ScopedEnvironment locale{"LC_ALL", std::string("de_DE.UTF-8")};

    DesktopLibraryWorld() { EXPECT_TRUE(FileSystem::createDirectories(systemApps)); }
    // A scan also fills the process-wide catalogue, which would otherwise carry this world's
    // entries into the next test.
    ~DesktopLibraryWorld() { DesktopApps::forgetShared(); }

    // Supplies the header and the keys shared by the test entries, so callers pass just the lines
    // that differ. Writing the same file name again replaces the entry.
    void entry(const std::string& folder, const std::string& file, const std::string& lines) {
        EXPECT_TRUE(FileSystem::createDirectories(folder));
        EXPECT_TRUE(
            FileSystem::writeAtomically(folder + "/" + file, "[Desktop Entry]\nType=Application\nExec=true\n" + lines));
    }
    AppLibrary::Services desktopServices() {
        auto s = services();
        // The user's folder stands first, and its entry wins when both folders hold the same file
        // name.
        s.scan.desktopFolders = {userApps, systemApps};
        s.watchedFolders = s.scan.desktopFolders;
        return s;
    }
};

// The id of a desktop app is its file name, such as player.desktop. The result points into the
// given list, so that list must outlive it; an unknown id gives null.
const AppEntry* withID(const std::vector<AppEntry>& apps, const std::string& id) {
    for (const auto& app : apps)
        if (app.bundleID == id)
            return &app;
    return nullptr;
}

} // namespace

TEST(AppLibraryDesktop, DesktopEntriesAreTheAppsWithLocalisedNamesAndCategories) {
    DesktopLibraryWorld world;
    // GTK leads to no title, so the category comes from Utility further along the list.
    world.entry(world.systemApps, "org.example.Files.desktop",
                "Name=Files\nName[de]=Dateien\nCategories=GTK;Utility;FileManager;\n");
    world.entry(world.systemApps, "player.desktop", "Name=Player\nCategories=AudioVideo;Audio;Player;\n");
    world.entry(world.systemApps, "helper.desktop", "Name=Helper\nNoDisplay=true\n");
    world.entry(world.systemApps, "plain.desktop", "Name=Plain\n");
    world.entry(world.userApps, "player.desktop", "Name=My Player\nCategories=AudioVideo;Video;\n");

    const auto apps = AppLibrary::scan(world.desktopServices().scan);
    // Five files make three apps: the two player.desktop entries share an id and count once, and
    // NoDisplay keeps the helper out.
    ASSERT_EQ(apps.size(), 3u);
    const AppEntry* files = withID(apps, "org.example.Files.desktop");
    ASSERT_TRUE(files);
    EXPECT_EQ(files->name, "Dateien");
    EXPECT_EQ(files->id, world.systemApps + "/org.example.Files.desktop");
    EXPECT_EQ(files->category, "Utilities");
    const AppEntry* player = withID(apps, "player.desktop");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->name, "My Player") << "the user's entry stands for the id";
    EXPECT_EQ(player->category, "Video");
    EXPECT_EQ(withID(apps, "plain.desktop")->category, std::nullopt);
    EXPECT_FALSE(withID(apps, "helper.desktop"));
    EXPECT_TRUE(DesktopApps::shared()->app("helper.desktop")) << "the scan is the shared catalogue too";
}

// A more telling category beats the broad one before it: Graphics alone would not explain
// Photography, and AudioVideo gives Entertainment by itself but Music together with Audio. Lists
// with no known category, and empty ones, give no title.
TEST(AppLibraryDesktop, CategoriesMapOntoTheLaunchersTitles) {
    struct Case {
        std::vector<std::string> categories;
        std::optional<std::string> title;
    } cases[] = {
        {{"Development", "IDE"}, "Developer Tools"},
        {{"Game", "ArcadeGame"}, "Games"},
        {{"Graphics", "Photography"}, "Photography"},
        {{"Graphics", "VectorGraphics"}, "Graphics & Design"},
        {{"AudioVideo", "Audio", "Player"}, "Music"},
        {{"AudioVideo"}, "Entertainment"},
        {{"Network", "InstantMessaging"}, "Social Networking"},
        {{"Network", "WebBrowser"}, "Productivity"},
        {{"Office", "Spreadsheet"}, "Productivity"},
        {{"System", "TerminalEmulator"}, "Utilities"},
        {{"Education", "Science", "Math"}, "Education"},
        {{"GTK", "Qt"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLibrary::desktopCategoryTitle(c.categories), c.title)
            << (c.categories.empty() ? "" : c.categories[0]);
}

TEST(AppLibraryDesktop, NewAndRemovedEntriesAreSeenWhileRunning) {
    DesktopLibraryWorld world;
    world.entry(world.systemApps, "one.desktop", "Name=One\n");
    auto services = world.desktopServices();
    // Runs the scan on the calling thread, so its work is finished as soon as this call returns
    // and no test step races with it.
    services.runInBackground = [](std::function<void()> work) { work(); };
    AppLibrary library(services);
    world.clock.runDue();
    ASSERT_EQ(library.apps->size(), 1u);

    // The user's folder did not exist at start: it is watched for all the same.
    world.entry(world.userApps, "two.desktop", "Name=Two\n");
    // The file change is noticed through the real file system, so the test waits for it here; the
    // delay after it is simulated time.
    ASSERT_TRUE(world.clock.runUntil([&] { return library.hasPendingRefresh(); }));
    world.clock.advance(AppLibrary::rescanDelay + 0.1);
    EXPECT_EQ(library.apps->size(), 2u);

    // Removal takes the same path as arrival: a notice, the delay, then a scan that no longer
    // lists the app.
    EXPECT_TRUE(FileSystem::removeItem(world.systemApps + "/one.desktop"));
    ASSERT_TRUE(world.clock.runUntil([&] { return library.hasPendingRefresh(); }));
    world.clock.advance(AppLibrary::rescanDelay + 0.1);
    ASSERT_EQ(library.apps->size(), 1u);
    EXPECT_EQ(library.apps->front().name, "Two");
}

// A package that installs another version of an app writes its entry anew:
// the launcher marks the app updated.
TEST(AppLibraryDesktop, AnEntryWrittenAnewMarksItsAppUpdated) {
    DesktopLibraryWorld world;
    world.entry(world.systemApps, "org.example.viewer.desktop", "Name=Viewer\n");
    world.entry(world.systemApps, "org.example.other.desktop", "Name=Other\n");
    const std::string viewer = world.systemApps + "/org.example.viewer.desktop";
    // Sets fixed dates, so the outcome doesn't depend on how fast the test runs. ASSERT needs a
    // function returning void and, on failure, leaves just this lambda, not the test.
    const auto stamp = [](const std::string& path, std::time_t seconds) {
        const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
    };
    stamp(viewer, 1'800'000'000);
    stamp(world.systemApps + "/org.example.other.desktop", 1'800'000'000);
    auto services = world.desktopServices();
    services.runInBackground = [](std::function<void()> work) { work(); };
    AppLibrary library(services);
    world.clock.runDue();
    const AppEntry* first = withID(library.apps.get(), "org.example.viewer.desktop");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(library.status(*first), AppStatus::normal) << "the first scan ever marks nothing";

    world.entry(world.systemApps, "org.example.viewer.desktop", "Name=Viewer\nComment=Version 2\n");
    // Has to follow the write, which gives the file a fresh date of its own. The new stamp is
    // 86,400 seconds, one day, after the first.
    stamp(viewer, 1'800'086'400);
    ASSERT_TRUE(world.clock.runUntil([&] { return library.hasPendingRefresh(); }));
    world.clock.advance(AppLibrary::rescanDelay + 0.1);
    // Looked up again because the rescan publishes a new list; the entry found before it is not
    // used any further.
    const AppEntry* updated = withID(library.apps.get(), "org.example.viewer.desktop");
    const AppEntry* other = withID(library.apps.get(), "org.example.other.desktop");
    ASSERT_NE(updated, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(library.status(*updated), AppStatus::recentlyUpdated);
    EXPECT_EQ(library.status(*other), AppStatus::normal) << "an entry left alone is no news";
}
