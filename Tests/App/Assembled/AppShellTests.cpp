#include "App/Core/SettingsSaveNotice.h"
#include "App/Core/Updater.h"
#include "App/Dock/AppSettingsWindow.h"
#include "App/Dock/HarbexStatusMenu.h"
#include "App/Views/WhatsNew.h"
#include "AssembledApp.h"
#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockNotices.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/System/MacDockMirror.h"
#include "Dock/System/SystemDockController.h"
#include "Feedback/FeedbackConversations.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Foundation/FileSystem.h"
#include "Onboarding/OnboardingFlow.h"
#include "Onboarding/Views/SetupAssistant.h"
#include "Platform/AfterQuitShell.h"
#include "Platform/PreferencesDomains.h"
#include "Settings/Window/Views/SettingsWindowController.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace harbex::testing {

namespace {

std::optional<PlistValue> macDock(const std::string& key) {
    return PreferencesDomains::shared().copyValue("com.apple.dock", key);
}

bool menuHas(const std::vector<ui::MenuItem>& items, const std::string& title) {
    return std::any_of(items.begin(), items.end(), [&](const ui::MenuItem& item) { return item.title == title; });
}

} // namespace

// The launch runs its later steps once the dock is up. (That every part is
// linked is the compiler's to check now.)
TEST_F(AssembledApp, LeavesNoHookEmpty) { ASSERT_TRUE(app->laterStepsDone()); }

// The About page, each button clicked with the mouse.
class AboutPage : public AssembledApp {
public:
    void SetUp() override {
        AssembledApp::SetUp();
        AppSettingsWindow::open("about");
        settle(0.5);
        ASSERT_TRUE(SettingsWindowController::isOpen());
    }
};

TEST_F(AboutPage, ShowsTheBundlesVersionAndBuild) {
    EXPECT_TRUE(pointOf("Version 1.0.0 (Build 100)")) << "the Info.plist's version, not a placeholder";
}

TEST_F(AboutPage, ChangelogOpensWhatsNewOverTheReleaseNotes) {
    clickOn("Changelog");
    ASSERT_NE(WhatsNew::window(), nullptr);
    EXPECT_TRUE(WhatsNew::window()->isVisible());
}

TEST_F(AboutPage, CheckForUpdateAnswersAndTheUpdatesSwitchesWrite) {
    ASSERT_TRUE(Updater::shared().canCheckForUpdates.get()) << "the button is enabled once the updater runs";
    clickOn("Check for Update");
    settle(0.5);
    ASSERT_FALSE(alerts().shown().empty()) << "a check on request always answers";

    const bool automatic = Updater::shared().updater->automaticallyChecksForUpdates();
    EXPECT_TRUE(automatic) << "the switch shows what the updater does";
    clickOn(ui::TestId{"about.automatic"});
    EXPECT_EQ(Updater::shared().updater->automaticallyChecksForUpdates(), !automatic);
    clickOn(ui::TestId{"about.beta"});
    EXPECT_TRUE(settings()->boolValue("betaUpdates"));
}

TEST_F(AboutPage, FeedbackAndTicketsOpenTheirWindows) {
    clickOn("Feedback");
    EXPECT_TRUE(FeedbackWindow::isOpen());
    // The form opens in the middle of the screen, over the page: out of the way first.
    FeedbackWindow::close();
    settle(0.2);
    clickOn(ui::TestId{"about.tickets"});
    EXPECT_TRUE(FeedbackConversationsWindow::isOpen());
}

TEST_F(AboutPage, RunSetupAssistantAsksThenOpensIt) {
    alerts().enqueue({0});
    clickOn("Run Setup Assistant");
    ASSERT_FALSE(alerts().shown().empty());
    EXPECT_EQ(alerts().shown().back().messageText, "Run the Setup Assistant?");
    settle(0.5);
    EXPECT_TRUE(SetupAssistant::isOpen());
}

TEST_F(AboutPage, ResetAndUninstallAskAndACancelChangesNothing) {
    for (const std::string button : {"Reset…", "Uninstall…"}) {
        alerts().enqueue({1});
        clickOn(button);
        ASSERT_FALSE(alerts().shown().empty()) << button;
        EXPECT_EQ(quits, 0) << button;
    }
    EXPECT_EQ(alerts().shown().at(0).messageText, "Reset Harbex?");
    EXPECT_EQ(alerts().shown().at(1).messageText, "Uninstall Harbex?");
    EXPECT_TRUE(settings()->boolValue("onboardingCompleted"));
}

// Reset gives the macOS Dock back its own settings and apps before the
// settings that remember them are erased, then quits to come back fresh.
TEST_F(AboutPage, ResetGivesTheMacDockBackBeforeForgettingIt) {
    std::vector<AfterQuitShell::Request> afterQuit;
    AfterQuitShell::setRunnerForTesting([&](const AfterQuitShell::Request& request) {
        afterQuit.push_back(request);
        return Status();
    });
    ASSERT_EQ(macDock("autohide"), PlistValue(true)) << "the launch hid the macOS Dock";
    ASSERT_TRUE(settings()->object(DockSettings::systemDockBackup.name)) << "and kept the user's values";
    const PlistValue ownApps = PlistValue(PlistValue::Array{PlistValue(std::string("the user's own list"))});
    settings()->set(DockSettings::macDockPersistentAppsBackup.name, ownApps);

    alerts().enqueue({0});
    clickOn("Reset…");
    settle(1);
    EXPECT_NE(macDock("autohide"), PlistValue(true)) << "the macOS Dock shows again";
    EXPECT_EQ(macDock("persistent-apps"), ownApps) << "with its own apps";
    EXPECT_FALSE(settings()->object("onboardingCompleted")) << "Harbex's settings are erased after that";
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(afterQuit.empty()) << "it comes back after quitting";
    AfterQuitShell::setRunnerForTesting(nullptr);
}

// The Dock page's mirror rows: switching mirroring on asks first, and once it is
// off again "Restore Its Previous Apps" gives the macOS Dock its own list back.
TEST_F(AssembledApp, TheMirrorRowsAskAndRestoreTheMacDocksApps) {
    AppSettingsWindow::open("dock");
    settle(0.5);
    alerts().enqueue({0});
    clickOn(ui::TestId{"dock.mirror"});
    ASSERT_FALSE(alerts().shown().empty());
    EXPECT_EQ(alerts().shown().back().messageText, "Mirror the macOS Dock?");
    EXPECT_TRUE(settings()->boolValue("mirrorMacDock"));

    settings()->set("mirrorMacDock", false);
    const PlistValue ownApps = PlistValue(PlistValue::Array{PlistValue(std::string("the user's own list"))});
    settings()->set(DockSettings::macDockPersistentAppsBackup.name, ownApps);
    settle(0.5);
    clickOn("Restore Its Previous Apps");
    EXPECT_EQ(macDock("persistent-apps"), ownApps);
    EXPECT_FALSE(settings()->object(DockSettings::macDockPersistentAppsBackup.name));
}

// The macOS Dock, hidden while Harbex replaces it, stands on the edge Harbex
// uses: it comes back there without a jump.
TEST_F(AssembledApp, TheHiddenMacDockFollowsTheDocksEdge) {
    EXPECT_EQ(macDock("orientation"), PlistValue(std::string("bottom")));
    DockPositions::setCurrent(DockPosition::left);
    settle(1);
    EXPECT_EQ(macDock("orientation"), PlistValue(std::string("left")));
}

// The macOS Dock follows the mode too: beside a strip of widgets alone it shows,
// and it hides again once Harbex replaces it.
TEST_F(AssembledApp, TheMacDockFollowsTheMode) {
    ASSERT_EQ(macDock("autohide"), PlistValue(true)) << "the launch hid the macOS Dock";
    DockModes::setCurrent(DockMode::widgetsOnly);
    settle(1);
    EXPECT_NE(macDock("autohide"), PlistValue(true));
    DockModes::setCurrent(DockMode::replace);
    settle(1);
    EXPECT_EQ(macDock("autohide"), PlistValue(true));
}

// With the settings window open, a right click on the dock shows the dock's
// menu, its rows answer, and the window the user works in stays where it is.
TEST_F(AssembledApp, WithSettingsOpenTheDocksMenuWorksAndTheWindowStays) {
    AppSettingsWindow::open("dock");
    settle(0.5);
    QWidget* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    const QRect before = window->geometry();
    rightClick(barPoint());
    ASSERT_TRUE(pointOf("Turn Hiding On")) << "the bar's menu shows";
    EXPECT_EQ(window->geometry(), before) << "a menu is no popup the window steps aside for";
    clickOn("Turn Hiding On");
    EXPECT_TRUE(settings()->boolValue("autoHide"));
}

// A widget's popup over an open settings window: the window steps aside to the
// top-left, above the dock and clear of it, and comes back when the popup closes.
TEST_F(AssembledApp, ThePopupsSettingsWindowStaysClearOfTheDock) {
    AppSettingsWindow::open("dock");
    settle(0.5);
    QWidget* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    const QRect before = window->geometry();
    std::optional<DockSlot> clock;
    for (const DockSlot& slot : dock().feed().bar().slots())
        if (slot.content.kind() == DockSlotContent::Kind::widget &&
            slot.content.widget()->kind == DockWidgetKind::clock)
            clock = slot;
    ASSERT_TRUE(clock);
    const Rect tile = dock().flipped(*dock().popupAnchor(clock->id));
    click(QPoint(int(tile.midX()), int(tile.midY())));
    settle(1);
    ASSERT_TRUE(dock().hasOpenPopup());
    const Rect panel = dock().panel().frame();
    const DockMetrics& metrics = dock().state().metrics.get();
    const double barTop = panel.maxY() - metrics.edgeGap() - metrics.iconSize - 2 * metrics.barPadding();
    EXPECT_LE(window->geometry().bottom(), barTop) << "the window does not cover the dock";
    dock().closePopups();
    settle(1);
    EXPECT_EQ(window->geometry(), before);
}

// The application's menu offers the conversations once there is one, and its
// count of unread replies.
TEST_F(AssembledApp, TheApplicationMenuListsTicketsOnceThereIsAConversation) {
    EXPECT_FALSE(menuHas(app->statusMenu().items(), "Tickets…"));
    FeedbackThread thread;
    thread.id = "thread-1";
    thread.kind = "bug";
    thread.kindTitle = "Bug";
    FeedbackConversations::shared().threads.set({thread});
    EXPECT_TRUE(menuHas(app->statusMenu().items(), "Tickets…"));
}

// The toasts the dock is asked to show, from the start on.
class SettingsTrouble : public AssembledApp {
public:
    std::vector<std::string> toasts;
    Subscription collecting =
        DockNotices::posted().connect([this](const DockNotice& notice) { toasts.push_back(notice.text); });
    std::size_t toastsSaying(const std::string& start) const {
        return std::count_if(toasts.begin(), toasts.end(),
                             [&](const std::string& text) { return text.starts_with(start); });
    }
    std::optional<std::string> firstRow() {
        const auto items = app->statusMenu().items();
        return items.empty() ? std::nullopt : std::optional<std::string>(items.front().title);
    }
};

TEST_F(SettingsTrouble, SavesThatFailSayWhyOnceAndTheMenuSaysItUntilTheyWork) {
    EXPECT_EQ(firstRow(), "Profiles") << "nothing to tell while saving works";
    {
        // Root ignores file modes but not a file-size limit: no file of ours grows past a few bytes.
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit full = before;
        full.rlim_cur = 16;
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &full);
        settings()->set("iconSize", 60);
        settle(0.1);
        settings()->set("iconSize", 61);
        settle(UserDefaults::saveRetryDelay * 2);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(toastsSaying(SettingsSaveNotice::cannotSavePrefix), 1u) << "one notice, however many saves fail";
    EXPECT_EQ(firstRow(), "Settings can't be saved: File too large");
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Settings can't be saved: File too large"), toasts.end());

    // Room again: the next try saves, and the menu has nothing more to say.
    settle(UserDefaults::saveRetryDelay + 1);
    EXPECT_EQ(firstRow(), "Profiles");
    EXPECT_EQ(readPropertyListFile(home + "/Library/Preferences/QZ.Harbex.plist")->find("iconSize")->asInteger(), 61);
}

TEST_F(SettingsTrouble, TheMenuNamesThePlaceAsTheUserKnowsIt) {
    const std::string preferences = home + "/Library/Preferences";
    std::filesystem::rename(preferences, preferences + ".moved");
    folder.file("home/Library/Preferences", "a file where the folder goes");
    settings()->set("iconSize", 60);
    settle(0.5);
    EXPECT_EQ(firstRow(), "Settings can't be saved: “~/Library/Preferences” is not a folder");
    std::filesystem::remove(preferences);
    std::filesystem::rename(preferences + ".moved", preferences);
}

// A settings file that can't be read is a returning user's: no setup assistant,
// and word of where the file went.
class UnreadableSettings : public SettingsTrouble {
public:
    std::string initialSettingsFile() override { return "<?xml version=\"1.0\"?><plist><dict><key>iconSize"; }
};

TEST_F(UnreadableSettings, TheFileIsKeptAsideAndTheUserToldWhereInsteadOfTheSetupAssistant) {
    settle(1);
    EXPECT_FALSE(SetupAssistant::isOpen());
    std::string kept;
    for (const auto& name : FileSystem::contentsOfDirectory(home + "/Library/Preferences"))
        if (name.starts_with("QZ.Harbex.plist.corrupt-"))
            kept = name;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(FileSystem::readFile(home + "/Library/Preferences/" + kept).valueOr(""), initialSettingsFile());
    const std::string told = "Settings couldn't be read and were kept in “~/Library/Preferences/" + kept + "”";
    EXPECT_EQ(toasts, std::vector<std::string>{told});
    EXPECT_EQ(firstRow(), told);
    EXPECT_TRUE(settings()->boolValue("onboardingCompleted")) << "the next start greets no new user either";
}

// The data folder is a file: nothing under it can be kept.
class DataFolderIsAFile : public SettingsTrouble {
public:
    void prepareHome() override { folder.file("home/Library/Application Support/Harbex", "a file"); }
};

TEST_F(DataFolderIsAFile, TheUserIsToldWhy) {
    const std::string told = "Settings can't be saved: “~/Library/Application Support/Harbex” is not a folder";
    EXPECT_EQ(toastsSaying(told), 1u);
    EXPECT_EQ(firstRow(), told);
}

// A new user on a desktop without a status area: the last page of the setup
// says where Harbex's menu is, the dock's bar.
class NewUser : public AssembledApp {
public:
    PlistValue::Dictionary initialSettings() override { return {}; }
};

TEST_F(NewUser, TheSetupsLastPageSendsTheUserToTheDocksBar) {
    settle(1);
    ASSERT_TRUE(SetupAssistant::isOpen());
    SetupAssistant::flow()->go(static_cast<int>(OnboardingStep::done));
    settle(1);
    EXPECT_TRUE(pointOf("Right-click the dock's bar and choose Harbex to open Settings or run this setup again."));
    EXPECT_FALSE(pointOf("Find Harbex in the menu bar to open Settings or run this setup again."));
}

} // namespace harbex::testing
