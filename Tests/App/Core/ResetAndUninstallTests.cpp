/*
 * Runs uninstall, reset and the setup assistant prompt against a temporary home and compares the
 * whole file tree before and after. The fixture mixes Harbex's files and keychain items with those
 * of other programs, so deleting too much fails as surely as deleting too little. System actions
 * are hooks that add their name to a list, and commands meant to run after quitting are recorded
 * as requests. Both uninstall and reset work as a series of named steps whose report tells which
 * ran and which failed. The confirming variants put an alert in front, whose answer must be queued
 * first.
 */
#include "App/AppShellFixture.h"
#include "App/Core/ResetAndUninstall.h"
#include "Foundation/Log.h"
#include "Platform/DesktopIntegration.h"
#include "Platform/Keychain.h"
#include "Platform/LoginItems.h"

#include <filesystem>
#include <set>

using namespace harbex;
using namespace harbex::testing;

namespace {

// A home with Harbex's files and keys among other programs' ones.
class ResetAndUninstallTests : public AppShellFixture {
protected:
    // Hook names in the order they ran; several tests rely on the first and last entry as well as
    // on the whole list.
    std::vector<std::string> calls;
    // The tester's own XDG_CONFIG_HOME, empty if it wasn't set, so that TearDown can tell the two
    // apart.
    std::optional<std::string> savedConfig;

    void SetUp() override {
        AppShellFixture::SetUp();
        // With this variable set, the login item would be written outside the temporary home.
        // Without it the usual .config folder under the home is used, which is where the tests
        // look. The value is copied first, because the pointer from getenv may not survive the
        // change.
        if (const char* config = std::getenv("XDG_CONFIG_HOME"))
            savedConfig = config;
        ::unsetenv("XDG_CONFIG_HOME");
        changeServices([this](ScriptedShellServices::Hooks& services) {
            services.activateApplication = [this] { calls.push_back("activate"); };
            services.terminate = [this] { calls.push_back("terminate"); };
            services.restoreMacDockForQuit = [this] {
                calls.push_back("restoreMacDockForQuit");
                return Status();
            };
            services.restoreMacDockBackup = [this] {
                calls.push_back("restoreMacDockBackup");
                return Status();
            };
            // One hook serves both directions, so the argument is turned into two different names.
            services.setDockBouncingSuppressed = [this](bool suppressed) {
                calls.push_back(suppressed ? "suppressBouncing" : "allowBouncing");
                return Status();
            };
            services.showSetupAssistant = [this] { calls.push_back("showSetupAssistant"); };
        });
        // Comes last, since it needs the home, defaults and bundle that the base class has set up.
        layOutHome();
    }
    void TearDown() override {
        // If the variable wasn't set before, it is simply left unset.
        if (savedConfig)
            ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
        AppShellFixture::TearDown();
    }

    // Puts the home in its starting state. It can be called again within a test to bring back what
    // an uninstall removed. A failed assertion in here ends only this function, not the test that
    // uses it.
    void layOutHome() {
        for (const char* file : {
                 "Library/Caches/QZ.Harbex/Cache.db",
                 "Library/HTTPStorages/QZ.Harbex/httpstorages.sqlite",
                 "Library/HTTPStorages/QZ.Harbex.binarycookies",
                 "Library/Saved Application State/QZ.Harbex.savedState/data.data",
                 "Library/WebKit/QZ.Harbex/WebsiteData/x",
                 "Library/Application Support/Harbex/AI Usage.sqlite",
                 "Library/Application Support/Harbex/AI Usage/helper-status.json",
                 "Library/Application Support/Harbex/restore-dock.sh",
                 "Library/LaunchAgents/QZ.Harbex.restore-dock.plist",
                 "Library/LaunchAgents/QZ.Harbex.ai-usage-helper.plist",
                 // Other programs' files, and our name inside theirs: all of these stay.
                 "Library/Caches/QZ.Harbex.other/keep",
                 "Library/Caches/com.example.app/keep",
                 "Library/WebKit/com.example.app/keep",
                 "Library/Application Support/Other/keep",
                 "Library/LaunchAgents/com.example.agent.plist",
                 "Library/Preferences/com.example.app.plist",
                 ".config/autostart/other.desktop",
                 "Documents/Harbex Settings.plist",
             })
            home.file(file);
        defaults->set("onboardingCompleted", true);
        defaults->set("dockPlacement", "bottom");
        // Creates .config/autostart/QZ.Harbex.desktop, which uninstall and reset are both expected
        // to remove.
        ASSERT_TRUE(MainAppLoginItem::registerItem());
        ASSERT_TRUE(Keychain::user().setGenericPassword(FeedbackKeychainItem::service, FeedbackKeychainItem::account,
                                                        {1, 2, 3}));
        // Another program's secret in the same keychain, which has to survive everything Harbex
        // removes.
        ASSERT_TRUE(Keychain::user().setGenericPassword("Claude Code-credentials", "me", {4}));
    }

    // Every file and folder under the home, as paths relative to it.
    std::set<std::string> everything() const {
        // Folders are listed too, so an empty folder left behind or newly created shows up in a
        // comparison.
        std::set<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path))
            paths.insert(std::filesystem::relative(entry.path(), home.path).string());
        return paths;
    }

    // Paths in a that are missing from b. Called with before and after it gives what was deleted;
    // with the arguments swapped, what was created.
    static std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
        std::set<std::string> result;
        for (const auto& path : a)
            if (!b.count(path))
                result.insert(path);
        return result;
    }

    bool hasFeedbackIdentity() const {
        // Two questions in one: whether the keychain could be read, and whether it holds the item.
        // A failed read counts as having no identity.
        auto secret = Keychain::user().genericPassword(FeedbackKeychainItem::service, FeedbackKeychainItem::account);
        return secret && *secret;
    }
};

TEST_F(ResetAndUninstallTests, UninstallRemovesExactlyHarbexsFilesAndKeys) {
    const auto before = everything();
    const auto report = HarbexUninstall::uninstall();

    // Compared for equality, so this is both the least and the most that may disappear. Folders of
    // our own are listed along with their contents, while shared parents such as Library/Caches
    // must stay. The bundle is in the list because it leaves its place, though it is moved and not
    // deleted.
    const std::set<std::string> gone{
        "Applications/Harbex.app",
        "Applications/Harbex.app/Contents",
        "Applications/Harbex.app/Contents/Info.plist",
        "Applications/Harbex.app/Contents/MacOS",
        "Applications/Harbex.app/Contents/MacOS/harbex",
        "Applications/Harbex.app/Contents/Resources",
        "Library/Caches/QZ.Harbex",
        "Library/Caches/QZ.Harbex/Cache.db",
        "Library/HTTPStorages/QZ.Harbex",
        "Library/HTTPStorages/QZ.Harbex/httpstorages.sqlite",
        "Library/HTTPStorages/QZ.Harbex.binarycookies",
        "Library/Saved Application State/QZ.Harbex.savedState",
        "Library/Saved Application State/QZ.Harbex.savedState/data.data",
        "Library/WebKit/QZ.Harbex",
        "Library/WebKit/QZ.Harbex/WebsiteData",
        "Library/WebKit/QZ.Harbex/WebsiteData/x",
        "Library/Application Support/Harbex",
        "Library/Application Support/Harbex/AI Usage.sqlite",
        "Library/Application Support/Harbex/AI Usage",
        "Library/Application Support/Harbex/AI Usage/helper-status.json",
        "Library/Application Support/Harbex/restore-dock.sh",
        "Library/LaunchAgents/QZ.Harbex.restore-dock.plist",
        ".config/autostart/QZ.Harbex.desktop",
    };
    const auto after = everything();
    EXPECT_EQ(minus(before, after), gone);
    // The bundle went to the Trash; nothing else is new.
    const std::string trash = ".local/share/Trash";
    // The Trash has a files folder with the moved bundle and an info folder with a matching
    // .trashinfo record, as the desktop's Trash specification lays it out. The parent folders are
    // new as well, because the home had no .local before.
    EXPECT_EQ(
        minus(after, before),
        (std::set<std::string>{
            ".local", ".local/share", trash, trash + "/files", trash + "/files/Harbex.app",
            trash + "/files/Harbex.app/Contents", trash + "/files/Harbex.app/Contents/Info.plist",
            trash + "/files/Harbex.app/Contents/MacOS", trash + "/files/Harbex.app/Contents/MacOS/harbex",
            trash + "/files/Harbex.app/Contents/Resources", trash + "/info", trash + "/info/Harbex.app.trashinfo"}));
    // The settings are empty now; the file itself goes once we have quit.
    EXPECT_TRUE(defaults->storedKeys().empty());
    // One command is left for after quitting. It names the preferences file, which has to wait
    // because a running program could write its settings again.
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0].arguments, (std::vector<std::string>{"1.5", home / "Library/Preferences/QZ.Harbex.plist"}));
    EXPECT_TRUE(Keychain::user().genericPassword("Claude Code-credentials", "me")->has_value());
    // The macOS Dock is brought back first and quitting comes last, as nothing could run after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"restoreMacDockForQuit", "allowBouncing", "terminate"}));
    EXPECT_TRUE(report.failures().empty());
}

// What the desktop was told at the install goes with the app: the link handler, the scheme's
// default and the file managers' command would otherwise run a program in the Trash.
TEST_F(ResetAndUninstallTests, UninstallTakesBackTheDesktopsLinksAndFileManagerCommands) {
    // Lets the data folder fall back to .local/share under the temporary home, and points the
    // system-wide configuration at a folder that doesn't exist, so the machine's own settings stay
    // out of the test.
    ScopedEnvironment dataHome{"XDG_DATA_HOME", std::nullopt};
    ScopedEnvironment configDirs{"XDG_CONFIG_DIRS", std::string(home / "none")};
    const std::string finder = home / "Applications/Harbex.app/Contents/PlugIns/HarbexFinder";
    ASSERT_TRUE(DesktopIntegration::install(finder));
    const std::string handler = home / ".local/share/applications/harbex-url-handler.desktop";
    const std::string mimeList = home / ".config/mimeapps.list";
    // Makes sure the install really wrote its files; otherwise the checks for their absence below
    // would pass without testing anything.
    ASSERT_TRUE(FileSystem::exists(handler));
    ASSERT_NE(FileSystem::readFile(mimeList).valueOr("").find("x-scheme-handler/harbex="), std::string::npos);

    const auto report = HarbexUninstall::uninstall();
    EXPECT_TRUE(report.failures().empty());
    for (const std::string& path :
         {handler, std::string(home / ".local/share/file-manager/actions/harbex-add-to-dock.desktop"),
          std::string(home / ".local/share/nautilus/scripts/Add to Harbex"),
          std::string(home / ".local/share/kio/servicemenus/harbex-add-to-dock.desktop")})
        EXPECT_FALSE(FileSystem::exists(path)) << path;
    // The list belongs to the user and may hold other programs' entries, so the check is for our
    // name in it and not for the file being gone. A missing file reads as empty and passes too.
    EXPECT_EQ(FileSystem::readFile(mimeList).valueOr("").find("harbex"), std::string::npos);
    EXPECT_EQ(FileSystem::readFile(std::string(home / ".config/Thunar/uca.xml")).valueOr("").find("harbex"),
              std::string::npos);
}

TEST_F(ResetAndUninstallTests, ConfirmedUninstallForgetsTheFeedbackIdentityFirst) {
    answer(0);
    // No window is given, so the alert stands alone.
    HarbexUninstall::confirmAndUninstall(nullptr);
    EXPECT_FALSE(hasFeedbackIdentity());
    EXPECT_TRUE(Keychain::user().genericPassword("Claude Code-credentials", "me")->has_value());
    EXPECT_EQ(calls.front(), "activate"); // without a window the application comes forward first
    EXPECT_EQ(calls.back(), "terminate");
    const auto& alert = alerts().shown().at(0);
    EXPECT_EQ(alert.messageText, "Uninstall Harbex?");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Uninstall", "Cancel"}));
    // Uninstall, at index 0, is marked as destructive, while the default button below is index 1,
    // Cancel.
    EXPECT_EQ(alert.destructiveButtons, std::vector<int>{0});
    EXPECT_EQ(alert.returnButton, 1);
}

TEST_F(ResetAndUninstallTests, CancellingChangesNothing) {
    const auto before = everything();
    // Index 1 is Cancel in both alerts. Each answer is queued just before the alert that uses it.
    answer(1);
    HarbexUninstall::confirmAndUninstall(nullptr);
    answer(1);
    HarbexReset::confirmAndReset(nullptr);
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(defaults->boolValue("onboardingCompleted"));
    EXPECT_TRUE(hasFeedbackIdentity());
    // The single entry comes from the uninstall question; the reset question doesn't bring the
    // application forward.
    EXPECT_EQ(calls, std::vector<std::string>{"activate"});
    EXPECT_TRUE(shells.empty());
}

TEST_F(ResetAndUninstallTests, WhileTheDockIsStillHiddenTheSafetyNetStays) {
    // This file marks the macOS Dock as still hidden. The hook for restoring it reports success
    // but leaves the file in place, so uninstall has to go by the file. The script and launch
    // agent that can bring the Dock back must then stay, and with them the whole support folder.
    // The caches have no part in this and still go.
    home.file("Library/Application Support/Harbex/dock-hidden");
    HarbexUninstall::uninstall();
    for (const char* kept :
         {"Library/Application Support/Harbex/dock-hidden", "Library/Application Support/Harbex/restore-dock.sh",
          "Library/Application Support/Harbex/AI Usage.sqlite", "Library/LaunchAgents/QZ.Harbex.restore-dock.plist"})
        EXPECT_TRUE(FileSystem::exists(home / kept)) << kept;
    EXPECT_FALSE(FileSystem::exists(home / "Library/Caches/QZ.Harbex"));
}

TEST_F(ResetAndUninstallTests, ACopyThatIsNoAppBundleQuitsWithoutMovingAnything) {
    const std::string copy = home / "Applications/Harbex";
    // Takes the .app ending off the bundle's folder. The path has to be set again afterwards,
    // since the main bundle would otherwise still point at the old name.
    std::filesystem::rename(bundle, copy);
    MainBundle::setPathForTesting(copy);
    HarbexUninstall::uninstall();
    EXPECT_TRUE(FileSystem::exists(copy));
    EXPECT_FALSE(FileSystem::exists(home / ".Trash"));
    EXPECT_EQ(calls.back(), "terminate");
}

TEST_F(ResetAndUninstallTests, ResetErasesTheSettingsAndComesBackWithoutTouchingCaches) {
    // A stored backup of the Dock's apps, for the restoreMacDockBackup step expected below.
    defaults->set("macDockPersistentAppsBackup", PlistValue::Array{"a"});
    const auto before = everything();
    answer(0);
    HarbexReset::confirmAndReset(nullptr);

    EXPECT_TRUE(defaults->storedKeys().empty());
    // Only the login item's file disappears. Caches, support files and the bundle stay, which is
    // what separates a reset from an uninstall.
    EXPECT_EQ(minus(before, everything()), std::set<std::string>{".config/autostart/QZ.Harbex.desktop"});
    EXPECT_FALSE(hasFeedbackIdentity());
    // Reset also restores the backup, a step the uninstall's list doesn't have. It has to come
    // before the settings are erased, because the backup is one of them.
    EXPECT_EQ(calls, (std::vector<std::string>{"restoreMacDockForQuit", "restoreMacDockBackup", "allowBouncing",
                                               "terminate"}));
    ASSERT_EQ(shells.size(), 1u);
    // Here the command names the executable, so that the application opens again after it has
    // quit.
    EXPECT_EQ(shells[0].arguments, (std::vector<std::string>{"1.5", bundle + "/Contents/MacOS/harbex"}));
    const auto& alert = alerts().shown().at(0);
    EXPECT_EQ(alert.messageText, "Reset Harbex?");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Reset", "Cancel"}));
    EXPECT_EQ(alert.returnButton, 1);
    EXPECT_EQ(alert.sheetWindow, nullptr);
}

TEST_F(ResetAndUninstallTests, AFailingStepIsReportedAndTheRestStillRuns) {
    // Replaces this one hook and leaves the others from SetUp, so the later steps still add to the
    // list.
    changeServices([](ScriptedShellServices::Hooks& services) {
        services.restoreMacDockForQuit = [] { return Status(makeError("The macOS Dock didn’t answer.")); };
    });
    // Each command meant for after quitting now fails. That affects both runs below: reopening for
    // the reset, and deleting the preferences file for the uninstall.
    AfterQuitShell::setRunnerForTesting([](const AfterQuitShell::Request&) { return Status(makeError("No shell.")); });
    // Has to be in place before the reset, or its messages would be missed.
    auto capture = Log::captureForTesting();

    const auto reset = HarbexReset::reset();
    // Failures are listed in the order of the steps. The first failing step does not stop the last
    // one, Quit, from running.
    EXPECT_EQ(reset.failures(), (std::vector<std::string>{"Restore the macOS Dock", "Reopen after quitting"}));
    EXPECT_TRUE(reset.ran("Remove the login item"));
    EXPECT_TRUE(reset.ran("Remove the settings"));
    EXPECT_TRUE(reset.ran("Quit"));
    EXPECT_TRUE(defaults->storedKeys().empty());
    EXPECT_TRUE(capture.contains("Restore the macOS Dock failed: The macOS Dock didn’t answer."));
    EXPECT_TRUE(capture.contains("Reopen after quitting failed: No shell."));

    // Runs on the home the reset has just changed. The login item and the settings are already
    // gone, and the expected list shows that finding nothing to remove is no failure.
    const auto uninstall = HarbexUninstall::uninstall();
    EXPECT_EQ(uninstall.failures(),
              (std::vector<std::string>{"Restore the macOS Dock", "Delete the preferences file after quitting"}));
    EXPECT_TRUE(uninstall.ran("Move to the Trash"));
    EXPECT_FALSE(FileSystem::exists(home / "Library/Caches/QZ.Harbex"));
    EXPECT_EQ(calls.back(), "terminate");
}

TEST_F(ResetAndUninstallTests, MissingServicesAreSkipped) {
    // Swaps the recording hooks for the plain defaults, which provide no action for these steps.
    AppShellServices::install(AppShellServices::defaults());
    const auto report = HarbexUninstall::uninstall();
    // A step without a service counts neither as run nor as failed, so the report stays free of
    // failures.
    EXPECT_FALSE(report.ran("Restore the macOS Dock"));
    EXPECT_FALSE(report.ran("Quit"));
    EXPECT_TRUE(report.ran("Remove the settings"));
    EXPECT_TRUE(report.failures().empty());
}

// An identifier that would aim the deletions at whole folders is refused:
// only our own identifier's files go.
TEST_F(ResetAndUninstallTests, AnOddBundleIdentifierNeverWidensTheDeletions) {
    // Each value would make a path such as Library/Caches plus the identifier mean something else:
    // an empty one or "." the whole Caches folder, ".." the Library folder, "../.." the home
    // itself, and "a/b" a folder of someone else's.
    for (const char* odd : {"", "/", "..", "a/b", "../..", "."}) {
        // The previous round moved the bundle to the Trash, so it is written again. The home is
        // laid out under the usual identifier, and only then is the odd one put in.
        writeBundle({});
        layOutHome();
        home.file("Library/Caches/a/b/keep");
        writeBundle({{"CFBundleIdentifier", PlistValue(odd)}});
        // Taken after all the preparations, so the difference holds only what the uninstall did.
        const auto before = everything();
        HarbexUninstall::uninstall();
        const auto removed = minus(before, everything());
        // Each removed path must belong to the application, carry our own identifier or lie in our
        // support folder.
        for (const auto& path : removed)
            EXPECT_TRUE(path.starts_with("Applications") || path.find("QZ.Harbex") != std::string::npos ||
                        path.starts_with("Library/Application Support/Harbex"))
                << "identifier “" << odd << "” removed " << path;
        EXPECT_TRUE(FileSystem::exists(home / "Library/Caches/a/b/keep")) << odd;
        EXPECT_TRUE(FileSystem::exists(home / "Library/Caches/com.example.app/keep")) << odd;
        // The odd identifier is replaced by our own when the preferences file is named. Requests
        // pile up over the rounds, so the last one is the current.
        EXPECT_EQ(shells.back().arguments.back(), home / "Library/Preferences/QZ.Harbex.plist") << odd;
        std::filesystem::remove_all(home / ".Trash");
    }
}

TEST_F(ResetAndUninstallTests, TheSetupAssistantPromptRunsItOnItsDefaultButton) {
    // Cancelling comes first, so the empty list afterwards shows that the prompt itself calls no
    // service.
    answer(1);
    SetupAssistantPrompt::confirmAndRun(nullptr);
    EXPECT_TRUE(calls.empty());
    answer(0);
    SetupAssistantPrompt::confirmAndRun(nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"showSetupAssistant"});
    const auto& alert = alerts().shown().at(0);
    EXPECT_EQ(alert.messageText, "Run the Setup Assistant?");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Run Setup Assistant", "Cancel"}));
    // Index 0 runs the assistant. Nothing is lost by it, so unlike the reset and uninstall alerts
    // the default button is the one that goes ahead, and none is marked destructive.
    EXPECT_EQ(alert.returnButton, 0);
    EXPECT_TRUE(alert.destructiveButtons.empty());
}

} // namespace
