/*
 * Checks how PermissionsCenter turns answers from the system into rows, and what the rows' buttons
 * do. The fixture supplies the answers as plain members, which a test changes between refreshes. A
 * refresh gathers its slow answers on another queue and publishes all statuses in one step, so
 * tests call refresh, settle, and then read. The simulated world holds the permissions, while the
 * separate platform world decides wording and which rows exist; tests that switch the latter set
 * it back to demo.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Permissions.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SimulatedWorld.h"
#include "Settings/Pages/LoginItem.h"
#include "Settings/Pages/PermissionsCenter.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using Status = PermissionRow::Status;
using Facts = PermissionsCenter::KeychainFacts;

struct PermissionsCenterTests : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    SimulatedWorld world;
    // Built over the world, which is declared first and therefore destroyed after it.
    Permissions permissions{world};
    std::map<std::string, Facts> keychain;
    // Finder is installed and running, Music is installed but not running, and Spotify is in
    // neither set: one application for each case the automation rows tell apart.
    std::set<std::string> installed{"com.apple.finder", "com.apple.Music"};
    std::set<std::string> running{"com.apple.finder"};
    std::set<std::string> disabledLabels;
    bool armed = false;
    std::vector<SystemSettings::Page> opened;
    int loginItemsOpened = 0;
    // Atomic because the helper's health is read on the center's own queue while the test reads
    // the count. Each refresh reads it once, so the number also counts refreshes.
    std::atomic<int> healthReads{0};

    // The callbacks read the fixture's members when they are called, so a change made after the
    // center is built shows at its next check. They hold the fixture's address, and a test's
    // center is a local that ends before the fixture does.
    PermissionsCenter::Services services() {
        PermissionsCenter::Services s;
        s.permissions = &permissions;
        s.defaults = defaults;
        s.fullDiskAccess = [] { return true; };
        s.applicationInstalled = [this](const std::string& id) { return installed.count(id) > 0; };
        s.applicationRunning = [this](const std::string& id) { return running.count(id) > 0; };
        s.finderExtensionEnabled = [] { return true; };
        // Indexing adds a default Facts for a provider no test has set, so an unknown provider
        // gets an answer instead of an error.
        s.keychain = [this](const std::string& provider) { return keychain[provider]; };
        s.helperHealth = [this] {
            ++healthReads;
            return PermissionsCenter::HelperHealth::running;
        };
        s.disabledLabels = [this] { return disabledLabels; };
        s.safetyNetArmed = [this] { return armed; };
        s.safetyNetLabel = "QZ.Harbex.dock-restore";
        s.openPage = [this](SystemSettings::Page page) { opened.push_back(page); };
        s.openLoginItems = [this] { ++loginItemsOpened; };
        return s;
    }

    void TearDown() override { MainQueue::shared().removeAllWork(); }

    // Runs one refresh to its end (the slow checks run on the center's own queue).
    void settle(PermissionsCenter& center) {
        // Waits for checking to clear, so refresh or another trigger must come first. With no
        // refresh under way it returns at once, and then the statuses are the old ones.
        ASSERT_TRUE(clock.runUntil([&] { return !center.checking; }));
    }
    // A row with no published status reads as checking, the same as the center shows it before its
    // first refresh.
    Status statusOf(PermissionsCenter& center, const std::string& id) {
        const auto found = center.statuses.get().find(id);
        return found == center.statuses.get().end() ? Status::checking() : found->second;
    }
};

TEST_F(PermissionsCenterTests, BeforeTheFirstRefreshEveryRowIsCheckingWithoutAButton) {
    PermissionsCenter center(services());
    const auto sections = center.sections();
    ASSERT_EQ(sections.size(), 3u);
    // The sections hold 9, 2 and 4 rows, 15 in all; the publishing test below expects the same
    // total.
    EXPECT_EQ(sections[0].rows.size(), 9u);
    EXPECT_EQ(sections[1].rows.size(), 2u);
    EXPECT_EQ(sections[2].rows.size(), 4u);
    for (const auto& section : sections)
        for (const auto& row : section.rows) {
            EXPECT_EQ(row.status, Status::checking()) << row.id;
            EXPECT_EQ(row.status.shown(), "Checking\u2026");
            // Neither button may appear while the status is unknown, as there is nothing yet to
            // decide which one fits.
            EXPECT_FALSE(row.enableTitle || row.disableTitle) << row.id;
        }
    EXPECT_EQ(sections[0].rows[6].id, "automation.com.apple.finder");
    EXPECT_EQ(sections[0].rows[8].title, "Automation: Spotify");
}

// The order of precedence is what the cases fix: a refusal or a missing login wins over the
// consent, and the source of the data counts only when the consent is off.
TEST_F(PermissionsCenterTests, KeychainStatusFollowsTheHubTheConsentAndTheSource) {
    struct Case {
        const char* name;
        std::optional<Facts::State> state;
        // Where the data was last read from. With the consent off, a source naming the Keychain
        // gives Not allowed, but a file path gives Not needed, because the data came without the
        // Keychain.
        std::optional<std::string> source;
        bool consent;
        Status expected;
    };
    const std::vector<Case> cases{
        {"refused, whatever the consent", Facts::State::accessDenied, std::nullopt, true,
         Status::notAllowed("Refused by the Keychain")},
        {"needs permission, consent on", Facts::State::needsPermission, std::nullopt, true,
         Status::notAllowed("Waiting for the Keychain")},
        {"needs permission, consent off", Facts::State::needsPermission, std::nullopt, false,
         Status::notAllowed("Not allowed")},
        {"not signed in", Facts::State::notSignedIn, std::nullopt, true,
         Status::notApplicable("No Claude login on this computer")},
        {"live with consent", Facts::State::other, "Keychain", true, Status::allowed("Allowed")},
        {"no state, consent on", std::nullopt, std::nullopt, true, Status::allowed("Allowed")},
        {"read from the Keychain, consent off", Facts::State::other, "macOS Keychain", false,
         Status::notAllowed("Not allowed")},
        {"read from a file, consent off", Facts::State::other, "~/.claude/.credentials.json", false,
         Status::notApplicable("Not needed")},
        {"never asked, consent off", std::nullopt, std::nullopt, false, Status::notAllowed("Not allowed")},
    };
    // One center serves all the cases, so a status kept from an earlier case would fail the next
    // one.
    PermissionsCenter center(services());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain["claude"] = Facts{c.state, c.source};
        // Written on each pass, so the consent of the case before doesn't carry over.
        defaults->set(PermissionsCenter::keychainAccessKey("claude"), c.consent);
        // Asks for the status directly, with no refresh and so no waiting.
        EXPECT_EQ(center.keychainStatus("claude"), c.expected);
    }
}

TEST_F(PermissionsCenterTests, AutomationAnswersMapToTheirStatuses) {
    EXPECT_EQ(AutomationTarget::statusFor(0), Status::allowed("Allowed"));
    EXPECT_EQ(AutomationTarget::statusFor(-1744), Status::notAllowed("Not asked yet"));
    EXPECT_EQ(AutomationTarget::statusFor(-600), Status::notApplicable("Asked when first used"));
    EXPECT_EQ(AutomationTarget::statusFor(-1743), Status::notAllowed("Not allowed"));
    // A code without a case of its own, here -50, counts as a refusal, so an unknown answer never
    // reads as allowed.
    EXPECT_EQ(AutomationTarget::statusFor(-50), Status::notAllowed("Not allowed"));

    // Through the simulated consent check: installed and running, installed but not running, missing.
    PermissionsCenter center(services());
    const auto& targets = AutomationTarget::all();
    // The first target is Finder, installed and running, so its answer comes from the simulated
    // world and follows the change made on the next line.
    EXPECT_EQ(center.automationStatus(targets[0], false), Status::notAllowed("Not asked yet"));
    world.setAutomation("com.apple.finder", PermissionStatus::denied);
    EXPECT_EQ(center.automationStatus(targets[0], false), Status::notAllowed("Not allowed"));
    // Music is installed but not running, so it can't be asked yet; the row says so and isn't
    // shown as refused.
    EXPECT_EQ(center.automationStatus(targets[1], true), Status::notApplicable("Asked when first used"));
    // A missing application is settled first and gets a text with its name, whatever the consent
    // might be.
    EXPECT_EQ(center.automationStatus(targets[2], true), Status::notApplicable("Spotify isn't installed"));
}

TEST_F(PermissionsCenterTests, ADisabledSafetyNetLabelBeatsArmed) {
    // The three steps are armed and enabled, armed but disabled, and neither. They give Ready,
    // Turned off in Login Items and Allowed, so the disabled label is looked at before the armed
    // flag.
    armed = true;
    PermissionsCenter center(services());
    center.refresh();
    settle(center);
    EXPECT_EQ(statusOf(center, "safetyNet"), Status::allowed("Ready"));
    // Must equal the safetyNetLabel handed over in services(), because the row is matched by that
    // label.
    disabledLabels = {"QZ.Harbex.dock-restore"};
    center.refresh();
    settle(center);
    EXPECT_EQ(statusOf(center, "safetyNet"), Status::notAllowed("Turned off in Login Items"));
    // Not being armed is no fault: with the label enabled, the row is still allowed and only its
    // word changes.
    armed = false;
    disabledLabels.clear();
    center.refresh();
    settle(center);
    EXPECT_EQ(statusOf(center, "safetyNet"), Status::allowed("Allowed"));
}

TEST_F(PermissionsCenterTests, AllRowsChangeTogetherAndAnUnchangedRefreshPublishesNothing) {
    PermissionsCenter center(services());
    int publishes = 0;
    // Keep the subscription in a variable; it has to last through both refreshes for the count to
    // mean anything.
    auto subscription = center.statuses.observeDidChange([&](const auto&) { ++publishes; });
    center.refresh();
    EXPECT_TRUE(center.statuses.get().empty()); // nothing until the slow checks are in
    settle(center);
    // One publish for 15 rows: observers never see a mix of new and old statuses from this
    // refresh.
    EXPECT_EQ(publishes, 1);
    EXPECT_EQ(center.statuses.get().size(), 15u);
    EXPECT_EQ(statusOf(center, "aiHelper"), Status::allowed("Running"));
    // Nothing has changed since, so the second refresh finds equal statuses and the count stays at
    // 1.
    center.refresh();
    settle(center);
    EXPECT_EQ(publishes, 1);
}

TEST_F(PermissionsCenterTests, ARefreshAskedForDuringOneRunsWhenItEnds) {
    PermissionsCenter center(services());
    center.refresh();
    // A change arrives while the first refresh is still out: it must not be lost.
    world.setPermission(Permission::accessibility, PermissionStatus::allowed);
    // Asked for while the first is still out. It is remembered and run afterwards, not started
    // beside the first.
    center.refresh();
    settle(center);
    // The kept refresh starts as soon as the first one ends; let it finish too.
    settle(center);
    // Two reads, one for each refresh. A count of 1 would mean the second request was dropped.
    EXPECT_EQ(healthReads.load(), 2);
    EXPECT_EQ(statusOf(center, "accessibility"), Status::allowed("Allowed"));
}

TEST_F(PermissionsCenterTests, AnEnableFollowUpDuringARefreshIsNotDropped) {
    PermissionsCenter center(services());
    // Sets what the simulated prompt will answer; the permission itself is still unanswered until
    // enable asks.
    world.setRequestAnswer(PermissionStatus::allowed);
    center.enable("location"); // the system's prompt, answered "when in use"
    center.refresh();          // a refresh already running when the follow-up falls due
    // Makes the follow-up due while the refresh from the line above is still checking, so it has
    // to be kept like any other request.
    clock.advance(PermissionsCenter::followUpDelay);
    // The first call ends the running refresh, the second the one kept for the follow-up.
    settle(center);
    settle(center);
    EXPECT_EQ(statusOf(center, "location"), Status::allowed("Allowed"));
}

TEST_F(PermissionsCenterTests, LocationOffForTheWholeMachineOpensItsPage) {
    world.setLocationServicesEnabled(false);
    // Harbex itself is allowed, so only the machine-wide switch can explain the result.
    world.setPermission(Permission::location, PermissionStatus::allowed);
    PermissionsCenter center(services());
    EXPECT_EQ(center.locationStatus(), Status::notAllowed("Off for this computer"));
    center.enable("location");
    // Exactly one page opens. A prompt would be no help here, since the permission is already
    // granted.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], SystemSettings::Page::locationServices);
}

// Without a page of its own to hand on to, a row's button opens the desktop's
// settings program at its page (a stand-in on PATH that writes down its
// words), and where the desktop has no such page the row says so.
TEST_F(PermissionsCenterTests, TheButtonsOpenTheDesktopsOwnPageOrTheRowSaysThereIsNone) {
    testing::TemporaryFolder folder;
    // The script writes to a temporary name and then renames it, so once this file exists its
    // content is complete. It calls mv by its full path because PATH will hold only the test's own
    // folder.
    const std::string ran = folder / "ran";
    folder.file("bin/gnome-control-center",
                "#!/bin/sh\necho \"$@\" > \"" + ran + ".tmp\" && /bin/mv \"" + ran + ".tmp\" \"" + ran + "\"\n");
    // The owner needs the execute bit, or the file couldn't be run as a program.
    std::filesystem::permissions(folder / "bin/gnome-control-center", std::filesystem::perms::owner_all);
    testing::ScopedEnvironment path("PATH", folder / "bin");
    testing::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", std::string("GNOME"));
    auto s = services();
    // Empty callbacks make the center use its own way to open pages, which is what this test is
    // about.
    s.openPage = {};
    s.openLoginItems = {};
    PermissionsCenter center(s);
    world.setPermission(Permission::bluetooth, PermissionStatus::denied);
    center.enable("bluetooth");
    // A separate process writes the file, so this waits in real time; moving the manual clock
    // wouldn't make the script finish.
    ASSERT_TRUE(testing::waitUntil([&] { return std::filesystem::exists(ran); }, std::chrono::seconds(10)));
    // The script stores its arguments and echo adds the line feed: the one word bluetooth names
    // the page.
    EXPECT_EQ(FileSystem::readFile(ran).valueOr(""), "bluetooth\n");
    EXPECT_TRUE(center.notes.get().empty());

    center.disable("fullDisk");
    center.enable("safetyNet");
    // Looks through the rows as drawn, so it shows that a note in the center reaches its row. An
    // unknown id gives the same empty answer as a row without a note.
    const auto noteOf = [&](const std::string& id) -> std::optional<std::string> {
        for (const auto& section : center.sections())
            for (const auto& row : section.rows)
                if (row.id == id)
                    return row.note;
        return std::nullopt;
    };
    EXPECT_EQ(noteOf("fullDisk"), "This desktop has no settings page for file access.");
    EXPECT_EQ(center.notes.get().at("safetyNet"), "This desktop has no settings page for startup applications.");
    // Bluetooth had a page to open, so the notes for the two other rows must not spill over to it.
    EXPECT_EQ(noteOf("bluetooth"), std::nullopt);
}

// On the Linux desktop the rows say what is true there: no System Settings,
// no Login Items list of macOS, no Full Disk Access and no iCloud Drive.
TEST_F(PermissionsCenterTests, OnTheDesktopTheTextsSpeakOfTheDesktop) {
    PermissionsCenter center(services());
    // Asks for the sections anew on each call, so the same center gives other words as soon as the
    // platform world changes, with no refresh in between.
    const auto texts = [&] {
        std::string all;
        for (const auto& section : center.sections()) {
            all += section.footer + "\n";
            for (const auto& row : section.rows)
                all += row.title + ": " + row.purpose + "\n";
        }
        return all;
    };
    const std::string mac = texts();
    // Shows that the words searched for below do occur in the demo world; otherwise their absence
    // on the desktop would prove nothing.
    EXPECT_NE(mac.find("Full Disk Access"), std::string::npos);
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    const std::string desktop = texts();
    // The world is shared by the whole process. It goes back before the checks, so a failed one
    // can't leave it changed.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    for (const char* macWord : {"macOS", "System Settings", "Full Disk Access", "iCloud Drive", "Login Items &"})
        EXPECT_EQ(desktop.find(macWord), std::string::npos) << macWord << " in\n" << desktop;
    EXPECT_NE(desktop.find("File Access: Searching Desktop, Documents and Downloads by name"), std::string::npos);
}

TEST_F(PermissionsCenterTests, TheLaunchRowWaitingForApprovalOpensLoginItems) {
    // The status stays at 2, waiting for approval, and the two empty calls change nothing, so the
    // state can come only from this number.
    std::atomic<int> raw{2};
    LoginItem login({[&] { return raw.load(); }, [] {}, [] {}});
    login.refresh();
    // The state has to arrive before the center refreshes, because the row is made from the item's
    // state.
    ASSERT_TRUE(clock.runUntil([&] { return login.state.get() == LoginItem::State::needsApproval; }));
    auto s = services();
    s.loginItem = &login;
    PermissionsCenter center(s);
    center.refresh();
    settle(center);
    EXPECT_EQ(statusOf(center, "launchAtLogin"), Status::notAllowed("Waiting for approval"));
    center.enable("launchAtLogin");
    // Registering again wouldn't grant the approval, so the button opens the list where the user
    // can, and the item keeps its state.
    EXPECT_EQ(loginItemsOpened, 1);
    EXPECT_EQ(login.state.get(), LoginItem::State::needsApproval);
}

TEST_F(PermissionsCenterTests, KeychainButtonsWriteTheConsentAndAskTheProviderAgain) {
    std::vector<std::pair<std::string, bool>> asked;
    auto s = services();
    // The second word says whether the provider may prompt: true when the user allows access,
    // false when it is taken back.
    s.refreshProvider = [&](const std::string& provider, bool prompt) { asked.emplace_back(provider, prompt); };
    PermissionsCenter center(s);
    center.enable("keychain.codex");
    EXPECT_TRUE(defaults->boolValue("aiUsageKeychainAccess.codex"));
    center.disable("keychain.codex");
    EXPECT_FALSE(defaults->boolValue("aiUsageKeychainAccess.codex"));
    // An id whose provider isn't known is ignored; the list below has two entries, not three.
    center.enable("keychain.nobody");
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"codex", true}, {"codex", false}}));
}

TEST_F(PermissionsCenterTests, AWatchingPageRefreshesEveryThreeSecondsAndOnTheHubsChanges) {
    Published<int> hubStates{0};
    auto s = services();
    // Stands in for the hub: the returned subscriptions belong to the center, which can end them
    // when watching stops. The inner lambda copies the callback, because the parameter is gone
    // once this function returns.
    s.watchChanges = [&](std::function<void()> changed) {
        std::vector<Subscription> subscriptions;
        subscriptions.push_back(hubStates.observeDidChange([changed](int) { changed(); }));
        return subscriptions;
    };
    PermissionsCenter center(s);
    center.startWatching();
    settle(center);
    // Starting to watch refreshes at once, before any interval has passed.
    EXPECT_EQ(healthReads.load(), 1);
    clock.advance(PermissionsCenter::watchInterval);
    settle(center);
    EXPECT_EQ(healthReads.load(), 2);
    // A change from the hub refreshes without waiting for the next interval, as the clock isn't
    // advanced here.
    hubStates = 1;
    settle(center);
    EXPECT_EQ(healthReads.load(), 3);
    center.stopWatching();
    hubStates = 2;
    // Two full intervals and a hub change, and the count stays at 3: both the timer and the
    // subscription have ended.
    clock.advance(PermissionsCenter::watchInterval * 2);
    settle(center);
    EXPECT_EQ(healthReads.load(), 3);
}

TEST_F(PermissionsCenterTests, OnePageStoppingLeavesTheOtherPagesRefreshRunning) {
    PermissionsCenter center(services());
    center.startWatching(); // the settings window's page
    settle(center);
    center.startWatching(); // the setup assistant's step
    settle(center);
    // Each start refreshes for the page that has just appeared, even though the center is already
    // watching.
    EXPECT_EQ(healthReads.load(), 2);
    center.stopWatching(); // the assistant moves on
    EXPECT_TRUE(center.isWatching());
    clock.advance(PermissionsCenter::watchInterval);
    settle(center);
    // One start is still open after the first stop, so the interval brings the third read.
    EXPECT_EQ(healthReads.load(), 3);
    center.stopWatching();
    EXPECT_FALSE(center.isWatching());
    center.stopWatching(); // an extra stop is harmless and leaves no debt
    // If the extra stop had taken the count of watchers to -1, this start would only bring it back
    // to 0 and isWatching would be false.
    center.startWatching();
    EXPECT_TRUE(center.isWatching());
    center.stopWatching();
    EXPECT_FALSE(center.isWatching());
}

// The desktop has no macOS Dock: no safety net row stands for one.
TEST_F(PermissionsCenterTests, TheSafetyNetRowIsOnlyBesideAMacDock) {
    for (const auto world : {PlatformWorld::Kind::demo, PlatformWorld::Kind::desktop}) {
        PlatformWorld::setCurrentForTesting(world);
        PermissionsCenter center(services());
        bool listed = false;
        for (const auto& section : center.sections())
            for (const auto& row : section.rows)
                listed = listed || row.id == "safetyNet";
        // The row must be there in the demo world and missing on the desktop, so neither a fixed
        // row nor a lost one passes.
        EXPECT_EQ(listed, world == PlatformWorld::Kind::demo);
    }
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
}

} // namespace
} // namespace harbex
