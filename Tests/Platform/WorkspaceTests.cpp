/*
 * Runs the workspace against app bundles and volumes written into a test folder, with app launches
 * that start real processes and a hand-driven clock in place of a run loop. The fixture turns each
 * app notification into a short text such as "DidLaunch:Demo", so a test can compare a whole
 * sequence at once. Launch answers and volume posts arrive from the main queue, so a test makes
 * its request, drives the clock with runDue or runUntil, and then checks. Work that waits on a
 * real process needs runUntil with a limit, while purely queued work is finished by one runDue.
 * Later tests cover volumes, the Trash, icons and the start of a whole demo world.
 */
#include "Foundation/MainQueue.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "PlatformTestSupport.h"

#include <algorithm>
#include <csignal>
#include <regex>

using namespace harbex;
using namespace harbex::testing;

namespace {

// The exec replaces the shell with sleep under the same process id, so a signal sent to the
// launched process reaches the sleep itself and leaves no child behind. The long sleep means a
// test's app ends when it is asked to, not by itself.
const char* stayAliveScript = "#!/bin/sh\nexec sleep 2147483647\n";

} // namespace

// GoogleTest builds a new fixture for each test, so the workspace, the clock and the recorded
// events start fresh. Members are destroyed in reverse order: the subscriptions go first, before
// the events their handlers write to and before the workspace they observe.
class WorkspaceTests : public PlatformFixture {
protected:
    ManualClock clock;
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>();
    std::vector<std::string> events;
    std::vector<Subscription> subscriptions;

    // Demo.app is written for each test, so a test needs makeApp just for further apps. The
    // subscriptions are in place before the test body runs, which lets a test claim that nothing
    // was reported.
    void SetUp() override {
        PlatformFixture::SetUp();
        makeApp("/Applications/Demo.app", "org.example.demo", "Demo");
        for (const char* name :
             {WorkspaceNotification::willLaunchApplication, WorkspaceNotification::didLaunchApplication,
              WorkspaceNotification::didActivateApplication, WorkspaceNotification::didHideApplication,
              WorkspaceNotification::didUnhideApplication, WorkspaceNotification::didTerminateApplication}) {
            // The returned subscription is kept in the fixture, and the handler captures the
            // fixture itself, so neither may outlive the other.
            subscriptions.push_back(workspace->notificationCenter.observe(name, [this](const Notification& note) {
                EXPECT_TRUE(MainQueue::shared().isMainThread());
                auto app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey);
                // A failed ASSERT inside the lambda leaves the handler and not the test; it guards
                // the dereference of the app below.
                ASSERT_TRUE(app && *app);
                // Cuts 11 characters from the front and 23 from the end:
                // "NSWorkspaceDidLaunchApplicationNotification" becomes "DidLaunch". A name added
                // to the list above must have both parts, or the cut goes wrong.
                std::string shortName = note.name.substr(std::string("NSWorkspace").size());
                shortName = shortName.substr(0, shortName.size() - std::string("ApplicationNotification").size());
                events.push_back(shortName + ":" + (*app)->localizedName().value_or("?"));
            }));
        }
    }

    // The apps are real processes that would otherwise go on sleeping after the test. Asking them
    // to end is not enough: the clock has to run until the workspace has noticed each exit and
    // emptied its list.
    void TearDown() override {
        workspace->terminateAllStartedApplications();
        clock.runUntil([&] { return workspace->runningApplications.get().empty(); }, 5);
    }

    // Takes a path as a Mac would write it and resolves it into the test's system root. The name
    // serves as bundle name, as executable name and as the file name under Contents/MacOS, so the
    // three agree. Both texts go into the XML unescaped and must not contain markup characters
    // such as & or <.
    void makeApp(const std::string& macPath, const std::string& identifier, const std::string& name) {
        const std::string app = SystemPaths::resolve(macPath);
        write(app + "/Contents/Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                            "<key>CFBundleIdentifier</key><string>" +
                                                identifier +
                                                "</string>"
                                                "<key>CFBundleName</key><string>" +
                                                name +
                                                "</string>"
                                                "<key>CFBundleExecutable</key><string>" +
                                                name + "</string></dict></plist>");
        // The execute bits are needed because this script is started as a program.
        write(app + "/Contents/MacOS/" + name, stayAliveScript, 0755);
    }
};

TEST_F(WorkspaceTests, OpeningAnAppStartsARealProcessAndReportsItsLifeThroughTheMainQueue) {
    RunningApplicationRef answered;
    std::optional<Error> failure;
    // The callback writes to locals by reference, so the test has to wait for the answer before it
    // leaves this scope.
    workspace->openApplication("/Applications/Demo.app", {.activates = true},
                               [&](RunningApplicationRef app, std::optional<Error> error) {
                                   answered = app;
                                   failure = error;
                               });
    EXPECT_TRUE(events.empty()) << "nothing is reported before the main queue runs";

    // A failed launch would leave the app null and run into the limit of 5; the ASSERT then stops
    // the test before the pointer is used below.
    ASSERT_TRUE(clock.runUntil([&] { return answered != nullptr; }, 5));
    EXPECT_FALSE(failure);
    EXPECT_EQ(events, (std::vector<std::string>{"WillLaunch:Demo", "DidLaunch:Demo", "DidActivate:Demo"}));
    // Signal 0 delivers nothing; kill then just reports whether the process id exists and may be
    // signalled.
    EXPECT_EQ(::kill(answered->processIdentifier(), 0), 0) << "a real process runs";
    // The app was asked for by its Mac path, but it reports the resolved path under the test root.
    EXPECT_EQ(answered->bundlePath(), root + "/Applications/Demo.app");
    EXPECT_EQ(answered->bundleIdentifier(), "org.example.demo");
    // An exact comparison is possible because the launch date is expected to come from the manual
    // clock, not from the system's time.
    EXPECT_EQ(answered->launchDate(), clock.now());
    EXPECT_TRUE(answered->isFinishedLaunching());
    EXPECT_EQ(workspace->frontmostApplication(), answered);
    EXPECT_EQ(workspace->runningApplications.get(), std::vector<RunningApplicationRef>{answered});

    // Opening it again reuses the running instance.
    RunningApplicationRef second;
    // This time the full path under the root is given instead of the Mac path; both spellings have
    // to lead to the same instance.
    workspace->openApplication(root + "/Applications/Demo.app", {},
                               [&](RunningApplicationRef app, std::optional<Error>) { second = app; });
    ASSERT_TRUE(clock.runUntil([&] { return second != nullptr; }, 5));
    EXPECT_EQ(second, answered);

    // Drops the launch events, so the comparison below covers the termination alone.
    events.clear();
    // True means that the request was taken. The end itself shows up later, once the process has
    // exited and the clock has run.
    EXPECT_TRUE(answered->terminate());
    ASSERT_TRUE(clock.runUntil([&] { return answered->isTerminated(); }, 5));
    EXPECT_EQ(events, (std::vector<std::string>{"DidTerminate:Demo"}));
    EXPECT_TRUE(workspace->runningApplications.get().empty());
    EXPECT_EQ(workspace->frontmostApplication(), nullptr);
    EXPECT_FALSE(answered->terminate()) << "a terminated app takes no more requests";
}

// A failed launch must still call back, with a null app and an error, and must not announce even a
// WillLaunch.
TEST_F(WorkspaceTests, AnAppThatCannotStartAnswersWithAnErrorAndReportsNothing) {
    const std::string broken = root + "/Applications/Broken.app";
    // The bundle names an executable called Gone, and no such file is written.
    write(broken + "/Contents/Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                           "<key>CFBundleExecutable</key><string>Gone</string></dict></plist>");
    std::optional<Error> failure;
    // A separate flag is needed because the app is null both before the answer and in a failed
    // one.
    bool answered = false;
    workspace->openApplication(broken, {}, [&](RunningApplicationRef app, std::optional<Error> error) {
        EXPECT_EQ(app, nullptr);
        failure = error;
        answered = true;
    });
    // One run of the due work is enough here, since no process has to start or exit.
    clock.runDue();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->message.find("executable is missing"), std::string::npos);
    EXPECT_TRUE(events.empty());
}

// Follows the order of apps at the front: hiding or ending the front app must bring back the one
// that was there before.
TEST_F(WorkspaceTests, HidingHandsTheFrontBackAndForceQuitEndsTheProcess) {
    makeApp("/Applications/Other.app", "org.example.other", "Other");
    RunningApplicationRef demo, other;
    workspace->openApplication("/Applications/Demo.app", {},
                               [&](RunningApplicationRef app, std::optional<Error>) { demo = app; });
    // Demo has to be up before Other is opened, because the order of the launches decides who
    // stands behind whom.
    ASSERT_TRUE(clock.runUntil([&] { return demo != nullptr; }, 5));
    workspace->openApplication("/Applications/Other.app", {},
                               [&](RunningApplicationRef app, std::optional<Error>) { other = app; });
    ASSERT_TRUE(clock.runUntil([&] { return other != nullptr; }, 5));
    ASSERT_EQ(workspace->frontmostApplication(), other);

    // From here to the comparison of events the clock is not run, so these notifications have to
    // arrive during the calls themselves, unlike those of a launch.
    events.clear();
    EXPECT_TRUE(other->hide());
    EXPECT_TRUE(other->isHidden());
    EXPECT_EQ(workspace->frontmostApplication(), demo);
    // The refused second hide must add no event; the list below holds a single DidHide.
    EXPECT_FALSE(other->hide()) << "hiding twice reports nothing new";
    EXPECT_TRUE(other->activate());
    EXPECT_FALSE(other->isHidden()) << "activating a hidden app shows it";
    // Hiding Other gives the first two events, its own and Demo's move to the front. Activating it
    // gives the last two, with the unhide before the activation.
    EXPECT_EQ(events,
              (std::vector<std::string>{"DidHide:Other", "DidActivate:Demo", "DidUnhide:Other", "DidActivate:Other"}));

    // Other is at the front again at this point, so its end has to hand the front to Demo a second
    // time, now through the exit of a process.
    EXPECT_TRUE(other->forceTerminate());
    ASSERT_TRUE(clock.runUntil([&] { return other->isTerminated(); }, 5));
    EXPECT_EQ(workspace->frontmostApplication(), demo) << "the front goes back to the app before it";
}

// A simulated app has no process behind it, so one runDue after each request is enough for its
// launch and its end.
TEST_F(WorkspaceTests, SimulatedAppsAndSystemEventsGoThroughTheSameNotifications) {
    auto finder = workspace->addSimulatedApplication("/System/Library/CoreServices/Finder.app", true);
    clock.runDue();
    EXPECT_TRUE(finder->isFinishedLaunching());
    // Linux hands out no process id above 4194304, so an id from 5000000 up cannot be that of a
    // real process.
    EXPECT_GE(finder->processIdentifier(), 5'000'000);

    // Stays empty unless the notification carries a path, so a missing value fails the comparison
    // below as a wrong one does.
    std::optional<std::string> volume;
    auto unmount =
        workspace->notificationCenter.observe(WorkspaceNotification::didUnmount, [&](const Notification& note) {
            if (auto path = note.info<std::string>(WorkspaceNotification::volumeURLKey))
                volume = *path;
        });
    workspace->postDidUnmount(root + "/Volumes/Stick");
    clock.runDue();
    EXPECT_EQ(volume, root + "/Volumes/Stick");

    // Ends without a signal or an exit to wait for; the state changes once the queued work has
    // run.
    EXPECT_TRUE(finder->terminate());
    clock.runDue();
    EXPECT_TRUE(finder->isTerminated());
}

// Each successful change is seen twice: at once in the folders and the returned path, and after a
// turn of the main queue in the notification.
TEST_F(WorkspaceTests, MountingAndRenamingVolumesChangeTheFoldersAndPostOnTheMainQueue) {
    std::vector<std::map<std::string, std::string>> posted;
    std::vector<Subscription> volumes;
    for (const char* name : {WorkspaceNotification::didMount, WorkspaceNotification::didRenameVolume}) {
        volumes.push_back(workspace->notificationCenter.observe(name, [&](const Notification& note) {
            EXPECT_TRUE(MainQueue::shared().isMainThread());
            // Collects the values that are present under their own keys and leaves absent ones
            // out. Comparing whole maps therefore also proves that a mount carries no old name or
            // old path.
            std::map<std::string, std::string> values{{"name", note.name}};
            for (const char* key :
                 {WorkspaceNotification::volumeURLKey, WorkspaceNotification::volumeLocalizedNameKey,
                  WorkspaceNotification::volumeOldURLKey, WorkspaceNotification::volumeOldLocalizedNameKey}) {
                if (auto value = note.info<std::string>(key))
                    values[key] = *value;
            }
            posted.push_back(values);
        }));
    }

    // The volume's folder exists with a file in it before the mount, so mounting must take it over
    // and not recreate it.
    write(root + "/Volumes/Stick/Photos/one.jpg", "jpeg");
    auto mounted = workspace->mountVolume("Stick");
    ASSERT_TRUE(mounted) << mounted.error().message;
    EXPECT_EQ(*mounted, root + "/Volumes/Stick");
    EXPECT_TRUE(posted.empty()) << "posted from a turn of the main queue";
    clock.runDue();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (std::map<std::string, std::string>{{"name", "NSWorkspaceDidMountNotification"},
                                                             {"NSWorkspaceVolumeURLKey", root + "/Volumes/Stick"},
                                                             {"NSWorkspaceVolumeLocalizedNameKey", "Stick"}}));
    EXPECT_TRUE(FileSystem::isDirectory(root + "/Volumes/Stick/Photos")) << "what was on the volume stays";

    // No folder was written for this one, so the mount itself has to create it.
    auto fresh = workspace->mountVolume("Backup");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(FileSystem::isDirectory(root + "/Volumes/Backup"));

    auto renamed = workspace->renameVolume("Stick", "Holiday");
    ASSERT_TRUE(renamed) << renamed.error().message;
    EXPECT_EQ(*renamed, root + "/Volumes/Holiday");
    EXPECT_TRUE(FileSystem::isDirectory(root + "/Volumes/Holiday/Photos"));
    EXPECT_FALSE(FileSystem::fileInfo(root + "/Volumes/Stick"));
    clock.runDue();
    // Three posts by now: the mount of Stick, the mount of Backup and the rename. Index 2 is
    // therefore the rename.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[2], (std::map<std::string, std::string>{{"name", "NSWorkspaceDidRenameVolumeNotification"},
                                                             {"NSWorkspaceVolumeURLKey", root + "/Volumes/Holiday"},
                                                             {"NSWorkspaceVolumeLocalizedNameKey", "Holiday"},
                                                             {"NSWorkspaceVolumeOldURLKey", root + "/Volumes/Stick"},
                                                             {"NSWorkspaceVolumeOldLocalizedNameKey", "Stick"}}));

    // Refusals change nothing and post nothing.
    EXPECT_FALSE(workspace->renameVolume("Holiday", "Backup")) << "the new name is taken";
    EXPECT_FALSE(workspace->renameVolume("Gone", "Other")) << "no such volume";
    // None of these is a plain folder name: the empty one and "." would mean the Volumes folder
    // itself, ".." its parent, and the others contain a slash.
    for (const char* name : {"", ".", "..", "../../home", "a/b"}) {
        EXPECT_FALSE(workspace->mountVolume(name)) << name;
        EXPECT_FALSE(workspace->renameVolume("Holiday", name)) << name;
    }
    // Posts are queued, so without this run the count below would stay at 3 even if a refused call
    // had posted something.
    clock.runDue();
    EXPECT_EQ(posted.size(), 3u);
    EXPECT_TRUE(FileSystem::isDirectory(root + "/Volumes/Holiday/Photos"));
    EXPECT_TRUE(FileSystem::isDirectory(root + "/Volumes/Backup"));
    EXPECT_FALSE(FileSystem::fileInfo(root + "/home"));
}

TEST_F(WorkspaceTests, MovingToTheTrashRenamesCollisionsTheWayTheMacDoes) {
    // The time put into a colliding name is local time, so the zone is fixed to make the expected
    // names the same on each machine.
    ScopedEnvironment zone("TZ", "UTC");
    const std::string trash = home + "/.local/share/Trash";
    EXPECT_EQ(SystemPaths::trash(), trash + "/files");
    write(home + "/Desktop/Report.txt", "one");
    auto first = workspace->moveToTrash(home + "/Desktop/Report.txt");
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, trash + "/files/Report.txt");

    // The first report has left the Desktop, so this is a new file at the same path, and its name
    // is now taken in the Trash.
    write(home + "/Desktop/Report.txt", "two");
    write(home + "/Documents/Report.txt", "three");
    write(home + "/Desktop/Folder.d/inside.txt", "four");
    write(home + "/Desktop/Other/Folder.d/inside.txt", "five");
    // The order of these calls decides the names. The second report gets the time before its
    // extension; the third meets that name as well, because the clock has not moved, and gets a 2
    // after the time.
    auto second = workspace->moveToTrash(home + "/Desktop/Report.txt");
    auto third = workspace->moveToTrash(home + "/Documents/Report.txt");
    auto folder = workspace->moveToTrash(home + "/Desktop/Folder.d");
    auto sameFolder = workspace->moveToTrash(home + "/Desktop/Other/Folder.d");
    ASSERT_TRUE(second && third && folder && sameFolder);

    // The clock stands at 2026-12-21 00:00:00 UTC.
    EXPECT_EQ(*second, trash + "/files/Report 12.00.00 AM.txt");
    EXPECT_EQ(*third, trash + "/files/Report 12.00.00 AM 2.txt");
    EXPECT_EQ(*folder, trash + "/files/Folder.d");
    EXPECT_EQ(*sameFolder, trash + "/files/Folder.d 12.00.00 AM") << "a folder's name has no extension to keep";
    // Reading the file back shows that the numbered name belongs to the item from Documents and
    // that no earlier item was overwritten.
    EXPECT_EQ(*FileSystem::readFile(*third), "three");
    EXPECT_FALSE(FileSystem::exists(home + "/Documents/Report.txt"));

    EXPECT_FALSE(workspace->moveToTrash(home + "/Desktop/Report.txt")) << "a missing item is an error";
    EXPECT_FALSE(workspace->moveToTrash(*first)) << "an item in the Trash stays where it is";
}

TEST_F(WorkspaceTests, IconsOfAppsFoldersAndTheTrash) {
    const std::string app = root + "/Applications/Demo.app";
    // Replaces the property list written by SetUp with one that holds nothing but the icon's file
    // name.
    write(app + "/Contents/Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                        "<key>CFBundleIconFile</key><string>Icon.png</string></dict></plist>");
    // The PNG signature followed by filler is no complete picture, so the format has to be found
    // without decoding the image.
    write(app + "/Contents/Resources/Icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    EXPECT_TRUE(FileSystem::createDirectories(SystemPaths::trash()));

    auto appIcon = workspace->icon("/Applications/Demo.app");
    ASSERT_TRUE(appIcon.image);
    EXPECT_EQ(appIcon.image->format, "png");
    EXPECT_EQ(workspace->icon(home).symbol, "folder");
    EXPECT_EQ(workspace->icon(SystemPaths::trash()).symbol, "trash");
    // One item is enough to turn the empty Trash symbol into the full one, so the empty case has
    // to be checked before this write.
    write(SystemPaths::trash() + "/old.txt", "x");
    EXPECT_EQ(workspace->icon(SystemPaths::trash()).symbol, "trash.full");
    EXPECT_EQ(workspace->icon(SystemPaths::trash() + "/old.txt").symbol, "doc");
}

TEST_F(WorkspaceTests, TheDemoWorldStartsItsAppsAsRealProcessesWithItsFrontmostInFront) {
    // Must be set before the world is loaded and its apps are started, so that their paths resolve
    // inside the demo's own root; it lasts to the end of the test body.
    ScopedEnvironment demoRoot("HARBEX_SYSTEM_ROOT", std::string(HARBEX_TEST_DEMO_WORLD) + "/SystemRoot");
    // The world is one shared object, not a member of the fixture, so it is reset before loading
    // and again at the end to keep its content out of other tests.
    auto& world = SimulatedWorld::shared();
    world.reset();
    ASSERT_TRUE(world.load(std::string(HARBEX_TEST_DEMO_WORLD) + "/world.json"));
    const std::vector<std::string> expected = world.runningAtStart();
    ASSERT_FALSE(expected.empty());

    workspace->startWorld();
    // Waits for three things together: the right number of apps, each one finished launching, and
    // one at the front. The count is needed because all_of is true for an empty list.
    ASSERT_TRUE(clock.runUntil(
        [&] {
            const auto& running = workspace->runningApplications.get();
            return running.size() == expected.size() &&
                   std::all_of(running.begin(), running.end(),
                               [](const auto& app) { return app->isFinishedLaunching(); }) &&
                   workspace->frontmostApplication() != nullptr;
        },
        5));
    for (const auto& app : workspace->runningApplications.get()) {
        EXPECT_EQ(::kill(app->processIdentifier(), 0), 0) << *app->bundlePath() << " runs as a real process";
        EXPECT_NE(std::find(expected.begin(), expected.end(), *app->bundlePath()), expected.end())
            << *app->bundlePath();
    }
    EXPECT_EQ(workspace->frontmostApplication()->bundlePath(), world.frontmostAtStart());
    auto helper = workspace->runningApplicationsWithIdentifier("org.harbex.demo.menuhelper");
    // Stops the test before front() is called on an empty result.
    ASSERT_EQ(helper.size(), 1u);
    EXPECT_EQ(helper.front()->activationPolicy(), ActivationPolicy::accessory);

    // TearDown would do this too, but after the demo root has gone out of scope and the world has
    // been reset; here the apps end while both still stand.
    workspace->terminateAllStartedApplications();
    EXPECT_TRUE(clock.runUntil([&] { return workspace->runningApplications.get().empty(); }, 5));
    world.reset();
}
