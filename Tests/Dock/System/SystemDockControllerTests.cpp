/*
 * Tests how the macOS Dock is hidden and brought back. apply() follows the dock mode: for
 * "replace" it arms the safety net, saves the user's values in our settings and writes the hiding
 * ones; for another mode it writes the saved values back. Backup and net go only after the Dock's
 * settings have been read back twice and agree, so a failed restore can still be repeated. Tests
 * replace the "defaults" tool to disturb those readings, and use simulated processes and virtual
 * time for Dock restarts and for quitting.
 */
#include "Dock/Core/DockMode.h"
#include "Dock/System/DockRestoreSafetyNet.h"
#include "Dock/System/SystemDockController.h"
#include "DockSystemTestSupport.h"
#include "Foundation/Log.h"
#include "Platform/PlatformWorld.h"

#include <sys/stat.h>

using namespace harbex;
using namespace harbex::testing;

namespace {
// The whole contents of the Dock's file while it is hidden at the bottom. Tests compare the
// complete dictionary, so a leftover or additional key fails as well.
const PlistValue::Dictionary hiddenAtTheBottom{
    {"autohide", true},    {"autohide-delay", 1000.0}, {"autohide-time-modifier", 0.0},
    {"no-bouncing", true}, {"orientation", "bottom"},  {"tilesize", 16.0},
};
} // namespace

class SystemDockControllerTests : public DockSystemFixture {
protected:
    // Declared before the controller, which holds a plain pointer to it. Members are destroyed in
    // reverse order, so the net outlives its user.
    std::unique_ptr<DockRestoreSafetyNet> net;
    std::unique_ptr<SystemDockController> controller;
    // This and the next field are read through callbacks at the time of use, so changing them
    // affects the next call without a new controller.
    DockPlacement placement = DockPlacement::bottom;
    bool floats = false;

    void SetUp() override {
        DockSystemFixture::SetUp();
        // Both folders lie in the test's home: one for the marker and the script, the other for
        // the launch agent.
        net = std::make_unique<DockRestoreSafetyNet>(home + "/Library/Application Support/Harbex",
                                                     home + "/Library/LaunchAgents");
        controller = makeController();
        // The user's own Dock: some keys set, the others never touched.
        setSystemDock("autohide", false);
        // Three keys get a value and the other three stay missing, so one hide and restore covers
        // both putting a value back and removing a key.
        setSystemDock("tilesize", 48.0);
        setSystemDock("orientation", "left");
        defaults->set("onboardingCompleted", true);
        // With this mode the first apply() hides the Dock. Tests that want it shown switch to
        // "alongside" or "widgetsOnly".
        defaults->set("dockMode", "replace");
    }
    void TearDown() override {
        controller.reset();
        // Many tests end with the net armed. Disarming stops its watcher process and removes its
        // files before the test's folders go.
        EXPECT_TRUE(net->disarm());
        DockSystemFixture::TearDown();
    }

    // Also used for a second controller over the same net and settings, which is how a test plays
    // the next run of the application.
    std::unique_ptr<SystemDockController> makeController() {
        return std::make_unique<SystemDockController>(SystemDockServices{
            .workspace = workspace.get(),
            .safetyNet = net.get(),
            .placement = [this] { return placement; },
            .floats = [this] { return floats; },
        });
    }
    std::optional<PlistValue::Dictionary> backup() { return defaults->dictionary(DockSettings::systemDockBackup.name); }
};

TEST_F(SystemDockControllerTests, HidingSavesTheUsersValuesAndRestoringRemovesTheKeysThatHadNone) {
    controller->apply();
    // "__unset__" marks a key that had no value. Without the mark a restore could not tell a key
    // it has to remove from one that was never saved.
    const PlistValue::Dictionary saved{
        {"autohide", false},          {"autohide-delay", "__unset__"}, {"autohide-time-modifier", "__unset__"},
        {"no-bouncing", "__unset__"}, {"orientation", "left"},         {"tilesize", 48.0},
    };
    EXPECT_EQ(backup(), saved);
    auto hidden = hiddenAtTheBottom;
    EXPECT_EQ(dockFile(), hidden);
    EXPECT_EQ(dockRestarts(), 1);
    EXPECT_TRUE(net->isArmed());
    // While the Dock is hidden, the system must not end the process without notice, as it would
    // then have no chance to bring the Dock back.
    EXPECT_FALSE(ProcessTermination::shared().suddenTerminationAllowed());
    EXPECT_EQ(ProcessTermination::shared().automaticTerminationReasons().count("Harbex has the macOS Dock hidden"), 1u);
    // The file says "bottom" at this moment; the answer comes from the backup. A key marked as
    // unset is reported as having no value, and the mark itself doesn't show.
    EXPECT_EQ(SystemDockController::userValue("orientation"), PlistValue("left")) << "the user's value, though hidden";
    EXPECT_EQ(SystemDockController::userValue("no-bouncing"), std::nullopt);

    defaults->set("dockMode", "alongside");
    controller->apply();
    EXPECT_EQ(dockFile(), (PlistValue::Dictionary{{"autohide", false}, {"orientation", "left"}, {"tilesize", 48.0}}))
        << "keys that had no value are removed again, not emptied";
    EXPECT_EQ(dockRestarts(), 2);
    EXPECT_FALSE(backup());
    // A finished restore takes the whole net down: marker, script and launch agent. One left
    // behind could act on a Dock that is the user's again.
    EXPECT_FALSE(net->isArmed());
    EXPECT_FALSE(FileSystem::exists(net->markerPath()));
    EXPECT_FALSE(FileSystem::exists(net->scriptPath()));
    EXPECT_FALSE(FileSystem::exists(net->launchAgentPath));
    EXPECT_TRUE(ProcessTermination::shared().suddenTerminationAllowed());
    EXPECT_TRUE(ProcessTermination::shared().automaticTerminationAllowed());
}

TEST_F(SystemDockControllerTests, ASecondHideSavesNothingAndRestartsNothing) {
    controller->apply();
    const auto saved = backup();
    // Remembered to show that further hides keep the same watcher and don't start another.
    const auto watcher = net->watcherProcess();
    ASSERT_TRUE(watcher);

    controller->apply();
    controller->apply();
    EXPECT_EQ(backup(), saved);
    EXPECT_EQ(dockRestarts(), 1);
    EXPECT_EQ(net->watcherProcess(), watcher) << "an armed net is not armed again";
    EXPECT_FALSE(ProcessTermination::shared().suddenTerminationAllowed());

    // Someone changed a hidden value: the next hide puts it back and restarts, but saves nothing new.
    setSystemDock("tilesize", 70.0);
    // The 70 is overwritten with 16 and doesn't get into the backup. As one exists already, the
    // values now in the Dock are not taken for the user's, and 48 stays saved.
    controller->apply();
    EXPECT_EQ(backup(), saved);
    EXPECT_EQ(systemDock("tilesize"), PlistValue(16.0));
    EXPECT_EQ(dockRestarts(), 2);
}

TEST_F(SystemDockControllerTests, RestoreWithoutABackupDoesNothing) {
    defaults->set("dockMode", "widgetsOnly");
    // Having nothing to restore is the normal case at many starts, so it must not even write a
    // line to the log.
    auto capture = Log::captureForTesting();
    const auto before = dockFile();
    controller->apply();
    controller->restore();
    EXPECT_EQ(dockFile(), before);
    EXPECT_EQ(dockRestarts(), 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(SystemDockControllerTests, TheHiddenEdgeFollowsTheDockUnlessItFloats) {
    struct Case {
        DockPlacement placement;
        bool floats;
        const char* orientation;
    };
    // The macOS Dock knows left, bottom and right but no top, so top becomes bottom. A floating
    // dock is bound to no edge and gives bottom even when placed left or right.
    for (const Case& c : {Case{DockPlacement::left, false, "left"}, Case{DockPlacement::right, false, "right"},
                          Case{DockPlacement::top, false, "bottom"}, Case{DockPlacement::bottom, false, "bottom"},
                          Case{DockPlacement::left, true, "bottom"}, Case{DockPlacement::right, true, "bottom"}}) {
        placement = c.placement;
        floats = c.floats;
        EXPECT_EQ(controller->hiddenValues().at("orientation"), PlistValue(c.orientation))
            << rawValue(c.placement) << (c.floats ? " floating" : "");
    }
}

TEST_F(SystemDockControllerTests, AFailedVerificationKeepsTheBackupAndTheNetAndBlocksTheAutomaticRestore) {
    controller->apply();
    const auto saved = backup();
    // The preferences service can't be asked: nothing proves the originals are back.
    SystemTools::shared().setHandler("/usr/bin/defaults", [](const ToolRun&) { return ToolResult{1, "", "", false}; });
    // Begins after the hide, so the lines searched below come from the restore.
    auto capture = Log::captureForTesting();
    defaults->set("dockMode", "alongside");
    // The originals are written back, but the reading that should confirm it fails. An unconfirmed
    // restore counts as failed, and what is needed for another attempt is kept.
    controller->apply();
    EXPECT_TRUE(controller->restoreFailed);
    EXPECT_TRUE(capture.contains("Couldn't verify the Dock restore (the Dock's settings didn't read back as the saved "
                                 "originals); leaving the safety net armed"));
    EXPECT_EQ(backup(), saved);
    EXPECT_TRUE(net->isArmed());
    EXPECT_FALSE(ProcessTermination::shared().suddenTerminationAllowed());
    // Counted after the failed attempt, which may have restarted the Dock itself. What matters is
    // that nothing is added from here on.
    const int restarts = dockRestarts();

    controller->apply();
    controller->apply();
    EXPECT_EQ(dockRestarts(), restarts) << "no automatic retry";

    // Back to replacing: the Dock is hidden again, the user's originals still saved.
    SystemTools::shared().removeHandler("/usr/bin/defaults");
    defaults->set("dockMode", "replace");
    // Hiding clears the failure, which also allows the next automatic restore. The backup is kept
    // as it is and not taken again from the Dock.
    controller->apply();
    EXPECT_FALSE(controller->restoreFailed);
    EXPECT_EQ(backup(), saved);
    defaults->set("dockMode", "alongside");
    // With the tool answering again the readings agree, and this restore runs to its end with the
    // originals saved at the first hide.
    controller->apply();
    EXPECT_FALSE(backup());
    EXPECT_EQ(dockFile(), (PlistValue::Dictionary{{"autohide", false}, {"orientation", "left"}, {"tilesize", 48.0}}));
}

TEST_F(SystemDockControllerTests, TheBackupStaysUntilTheSecondReadingAgrees) {
    controller->apply();
    const auto saved = backup();
    // The first reading agrees; before the second, the Dock is hidden again behind our back.
    int exports = 0;
    // Stands in for the tool's export, with the domain as argument 1 and the file to write as
    // argument 2.
    SystemTools::shared().setHandler("/usr/bin/defaults", [&](const ToolRun& run) {
        const std::string& domain = run.arguments.at(1);
        // Exports of our own settings go through this handler too and must not be counted. The &&
        // leaves the counter alone for them, so 2 is really the second reading of the Dock.
        if (domain == "com.apple.dock" && ++exports == 2)
            PreferencesDomains::shared().setValue("com.apple.dock", "autohide", true);
        // Exports after the change above, so the second reading already shows a hidden Dock.
        EXPECT_TRUE(writeXMLPropertyListFile(run.arguments.at(2),
                                             PlistValue(PreferencesDomains::shared().exportDomain(domain))));
        return ToolResult{0, "", "", false};
    });
    auto capture = Log::captureForTesting();
    defaults->set("dockMode", "alongside");
    controller->apply();
    EXPECT_TRUE(controller->restoreFailed);
    EXPECT_TRUE(capture.contains("(the backup was still there, or the Dock was hidden again)"));
    EXPECT_EQ(backup(), saved) << "a later hide must still find the user's originals";
    EXPECT_TRUE(net->isArmed());

    // Hiding again saves nothing of the values now in the Dock.
    defaults->set("dockMode", "replace");
    // The Dock's values now are a mixture of the user's and ours. The backup that was kept is what
    // stops them from being saved as originals.
    controller->apply();
    EXPECT_EQ(backup(), saved);
}

TEST_F(SystemDockControllerTests, ValuesThatHideTheDockAreNeverBackedUpAsTheUsers) {
    // A run whose backup was lost left the Dock hidden at the left.
    placement = DockPlacement::left;
    // Writes all hiding values without a backup, as if the settings had been lost while the Dock
    // was hidden.
    for (const auto& [key, value] : controller->hiddenValues())
        setSystemDock(key, value);
    // A value equal to the hiding one is saved as unset. Saved as it stands, the restore would put
    // back autohide with its delay of 1000, and the Dock would stay out of sight.
    controller->apply();
    EXPECT_EQ(backup(), (PlistValue::Dictionary{{"autohide", "__unset__"},
                                                {"autohide-delay", "__unset__"},
                                                {"autohide-time-modifier", "__unset__"},
                                                {"no-bouncing", "__unset__"},
                                                {"orientation", "left"},
                                                {"tilesize", "__unset__"}}))
        << "the edge may well be the user's own and hides nothing";

    // Five keys are removed and the edge stays at the left, so the macOS Dock falls back on its
    // defaults for the rest.
    defaults->set("dockMode", "alongside");
    controller->apply();
    EXPECT_EQ(dockFile(), (PlistValue::Dictionary{{"orientation", "left"}}))
        << "the Dock shows again, with its defaults";
}

TEST_F(SystemDockControllerTests, TheDocksSettingsAreReadThroughAPrivateFileOfOurOwn) {
    controller->apply();
    std::vector<std::string> checked;
    // Looks at the file at the moment the tool would write it, since it is gone again when apply()
    // returns.
    SystemTools::shared().setHandler("/usr/bin/defaults", [&](const ToolRun& run) {
        const std::string& file = run.arguments.at(2);
        struct stat folder {};
        struct stat made {};
        const std::string parent = FileSystem::deletingLastPathComponent(file);
        EXPECT_EQ(::lstat(parent.c_str(), &folder), 0);
        // The mask 07777 takes in the set-id and sticky bits as well, so the mode has to be
        // exactly 0700. No other ordinary user can then list or replace what lies inside.
        EXPECT_EQ(folder.st_mode & 07777, 0700u) << parent;
        // If the tool had to create the file, its mode would depend on the umask. Made beforehand,
        // it is 0600 from the start.
        EXPECT_EQ(::lstat(file.c_str(), &made), 0) << "the file exists before the tool writes it";
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_mode & 07777, 0600u);
        EXPECT_TRUE(FileSystem::lastPathComponent(file).starts_with("Harbex-"));
        checked.push_back(file);
        EXPECT_TRUE(
            writeXMLPropertyListFile(file, PlistValue(PreferencesDomains::shared().exportDomain(run.arguments.at(1)))));
        return ToolResult{0, "", "", false};
    });
    defaults->set("dockMode", "alongside");
    controller->apply();
    ASSERT_EQ(checked.size(), 3u) << "two readings of the Dock and one of our own settings";
    EXPECT_FALSE(controller->restoreFailed);
    // The second reading gets a file of its own, so the result of the first can't pass for it.
    EXPECT_NE(checked[0], checked[1]);
    for (const auto& file : checked)
        EXPECT_FALSE(FileSystem::exists(FileSystem::deletingLastPathComponent(file))) << "removed afterwards";
}

TEST_F(SystemDockControllerTests, ARestartOfTheDockReappliesOneSecondLater) {
    // Hides the Dock at once and remembers the id of its process, by which a later start is
    // recognised.
    controller->start();
    EXPECT_EQ(dockRestarts(), 1);
    ASSERT_EQ(controller->dockProcess, dock->processIdentifier());

    // The Dock starts again with a new process and the user's autohide turned off by someone.
    setSystemDock("autohide", false);
    workspace->forceTerminate(dock);
    // Ends are reported through the queue, so the controller learns of this one only when the
    // queue runs.
    clock.runDue();
    EXPECT_FALSE(controller->dockProcess) << "gone: only the remembered id is cleared";
    auto newDock = workspace->addSimulatedApplication(resolved("/System/Library/CoreServices/Dock.app"));
    clock.runDue();
    EXPECT_EQ(controller->dockProcess, newDock->processIdentifier());
    // The pause counts from the new process: nothing at 0.9 s, and the values are back at 1.0 s.
    clock.advance(0.9);
    EXPECT_EQ(systemDock("autohide"), PlistValue(false));
    clock.advance(0.1);
    EXPECT_EQ(systemDock("autohide"), PlistValue(true));
    EXPECT_EQ(dockRestarts(), 2);

    // Other apps coming and going, with the same Dock, change nothing.
    setSystemDock("autohide", false);
    makeApp("Mail");
    workspace->addSimulatedApplication(resolved("/Applications/Mail.app"));
    // Well over the one second. The Dock's process id is the same as before, so the app's launch
    // schedules nothing and the changed autohide stays.
    clock.advance(5);
    EXPECT_EQ(systemDock("autohide"), PlistValue(false));
}

TEST_F(SystemDockControllerTests, LoggingOutWhileWeOpenAtLoginLeavesTheDockHiddenForTheNextLogin) {
    // Leaving the Dock hidden needs both an application that opens at login and a log-out under
    // way. This is the first of the two.
    MainAppLoginItem::setStatusProvider([] { return true; });
    controller->start();
    workspace->postWillPowerOff();
    clock.runDue();
    ASSERT_TRUE(controller->loggingOutSince);
    // 30 s after the notice still counts as logging out; the next test shows that 121 s no longer
    // does.
    clock.advance(30);
    controller->restoreForQuit();
    EXPECT_TRUE(controller->isQuitting);
    EXPECT_TRUE(backup());
    EXPECT_EQ(systemDock("autohide"), PlistValue(true));
    // The marker's text tells the net's script why the Dock was left hidden.
    EXPECT_EQ(FileSystem::readFile(net->markerPath()).valueOr(""), "opens-at-login");
    EXPECT_FALSE(net->watcherProcess()) << "the script waits for us at login instead";

    // The mode is still "replace", but a controller that is quitting must not change the Dock any
    // more.
    controller->apply();
    EXPECT_EQ(systemDock("autohide"), PlistValue(true)) << "after quitting nothing applies by itself";
}

TEST_F(SystemDockControllerTests, QuittingOtherwiseRestoresTheDock) {
    struct Case {
        const char* name;
        bool loginItem;
        double sincePowerOff; // seconds; negative: no will-power-off
    };
    // Each row lacks one condition for leaving the Dock hidden: no log-out at all, one 121 s ago
    // and so too old, or an application that doesn't open at login although the log-out was only
    // 10 s ago.
    for (const Case& c :
         {Case{"a plain quit", true, -1}, Case{"a log-out long ago", true, 121}, Case{"no login item", false, 10}}) {
        // A controller that has quit no longer applies anything, so each row needs a new one.
        controller = makeController();
        // The flag is captured by value, because the provider stays installed after this round of
        // the loop is over.
        MainAppLoginItem::setStatusProvider([login = c.loginItem] { return login; });
        controller->start();
        ASSERT_TRUE(backup()) << c.name;
        if (c.sincePowerOff >= 0) {
            workspace->postWillPowerOff();
            clock.runDue();
            clock.advance(c.sincePowerOff);
        }
        controller->restoreForQuit();
        EXPECT_FALSE(backup()) << c.name;
        EXPECT_EQ(systemDock("autohide"), PlistValue(false)) << c.name;
        EXPECT_FALSE(FileSystem::exists(net->markerPath())) << c.name;
    }
}

TEST_F(SystemDockControllerTests, ObjectsCompareAsThePreferencesDo) {
    // Numbers are equal by value, whether whole or not, and true equals 1. A string never equals a
    // number, even if it reads the same. Two missing values are equal, a missing and a present one
    // are not.
    EXPECT_TRUE(SystemDockController::sameObject(PlistValue(16), PlistValue(16.0)));
    EXPECT_TRUE(SystemDockController::sameObject(PlistValue(true), PlistValue(1)));
    EXPECT_FALSE(SystemDockController::sameObject(PlistValue("1"), PlistValue(1)));
    EXPECT_FALSE(SystemDockController::sameObject(PlistValue(16.0), std::nullopt));
    EXPECT_TRUE(SystemDockController::sameObject(std::nullopt, std::nullopt));
    EXPECT_TRUE(SystemDockController::sameObject(PlistValue("bottom"), PlistValue("bottom")));
}

// Where the safety net can't be armed, the macOS Dock is not hidden, the
// controller says why, and once the place can be written again it hides.
TEST_F(SystemDockControllerTests, WithoutAnArmedSafetyNetTheDockStaysAndSaysWhy) {
    struct Case {
        const char* name;
        std::string blocked; // made a plain file where a folder belongs
    };
    // The net writes in two places, and being unable to write in either must be enough to leave
    // the Dock alone.
    for (const Case& c : {Case{"the data folder is a file", net->folder},
                          Case{"the launch agents folder is a file", home + "/Library/LaunchAgents"}}) {
        SCOPED_TRACE(c.name);
        const auto before = dockFile();
        // The second round starts with the restarts of the first already counted, so only the
        // difference says anything.
        const int restarts = dockRestarts();
        std::filesystem::remove_all(c.blocked);
        // With a plain file in the folder's place nothing can be created below it, whichever user
        // runs the test.
        write(c.blocked, "not a folder");

        controller->apply();
        EXPECT_EQ(dockFile(), before) << "nothing of the Dock's changed";
        EXPECT_EQ(dockRestarts(), restarts);
        EXPECT_FALSE(backup()) << "no backup is kept for a hide that didn't happen";
        // The files are needed first: a watcher without them would have nothing to restore with.
        EXPECT_FALSE(net->watcherProcess()) << "no watcher runs for a net without its files";
        EXPECT_FALSE(FileSystem::exists(net->markerPath()));
        EXPECT_TRUE(ProcessTermination::shared().suddenTerminationAllowed());
        ASSERT_TRUE(controller->staysReason);
        EXPECT_TRUE(controller->staysReason->starts_with("The macOS Dock stays: ")) << *controller->staysReason;

        std::filesystem::remove(c.blocked);
        // The same controller tries again and hides the Dock, so a failure is not remembered
        // beyond the next apply().
        controller->apply();
        EXPECT_TRUE(net->isArmed());
        EXPECT_EQ(dockFile(), hiddenAtTheBottom);
        EXPECT_FALSE(controller->staysReason);

        // Brings the user's values back, so the second round begins with the same Dock as the
        // first.
        defaults->set("dockMode", "alongside");
        controller->apply();
        EXPECT_FALSE(backup());
        defaults->set("dockMode", "replace");
    }
}

// A Dock an earlier run hid comes back when this run can't arm the net.
TEST_F(SystemDockControllerTests, ADockHiddenEarlierComesBackWhenTheNetCantBeArmed) {
    controller->apply();
    ASSERT_EQ(dockFile(), hiddenAtTheBottom);
    // Dropping the controller restores nothing. Together with disarming the net by hand, this
    // leaves a hidden Dock and a backup, but no net.
    controller.reset();
    EXPECT_TRUE(net->disarm());
    std::filesystem::remove_all(net->folder);
    write(net->folder, "not a folder");

    controller = makeController();
    // The mode still asks for hiding, but without a net the Dock may not stay hidden, so the
    // controller restores from the backup.
    controller->apply();
    EXPECT_EQ(dockFile(), (PlistValue::Dictionary{{"autohide", false}, {"orientation", "left"}, {"tilesize", 48.0}}));
    EXPECT_FALSE(backup());
    EXPECT_FALSE(net->watcherProcess());
    EXPECT_TRUE(controller->staysReason);
}

// On the user's own desktop there is no macOS Dock: a replacing dock hides
// nothing, arms no net and starts no watcher, and quitting restores nothing.
TEST_F(SystemDockControllerTests, OnTheDesktopNothingOfTheMacDocksRuns) {
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    const auto before = dockFile();
    controller->start();
    controller->apply();
    // Stored but not followed here: the setting keeps "alongside" while the current mode is
    // reported as the full dock.
    defaults->set("dockMode", "alongside");
    EXPECT_EQ(DockModes::current(), DockMode::replace) << "beside no macOS Dock, alongside is the full dock";
    controller->apply();
    controller->restoreForQuit();
    EXPECT_EQ(dockFile(), before);
    EXPECT_EQ(dockRestarts(), 0);
    EXPECT_FALSE(backup());
    EXPECT_FALSE(net->watcherProcess());
    // The script is asked for by its place in the net's folder, to show that arming was not even
    // begun.
    EXPECT_FALSE(FileSystem::exists(net->folder + "/" + DockRestoreSafetyNet::scriptName));
    EXPECT_TRUE(ProcessTermination::shared().suddenTerminationAllowed());
    EXPECT_EQ(DockModes::offered(), (std::vector<DockMode>{DockMode::widgetsOnly, DockMode::replace}));
    EXPECT_EQ(DockModes::title(DockMode::replace), "Full Dock");
    // The kind of world is kept for the whole process and has to be set back for later tests. The
    // "alongside" stored above now takes effect, so the desktop only overrode the setting and
    // didn't rewrite it.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    EXPECT_EQ(DockModes::current(), DockMode::alongside);
    EXPECT_EQ(DockModes::title(DockMode::replace), "Replace macOS Dock");
}
