/*
 * Drives a QuickToggleStore against a simulated system and a preferences folder in a temporary
 * home, with a clock the tests move by hand. A fixture test changes the simulated system or calls
 * the store, moves the clock, then reads back what the store publishes: isOn, unavailable,
 * problem, awakeUntil and the refresh count. Refresh counts are compared with a value read
 * beforehand, so the number of refreshes made while the store is built doesn't matter. The first
 * test needs no store: it checks how the stored list of switches is parsed and named.
 */
#include "Platform/PreferencesDomains.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Toggles/QuickToggleStore.h"

#include <cmath>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using Q = QuickToggle;

// The order of the members matters: the store comes last, so it is destroyed first, while the
// system, preferences and clock it was used with still exist.
class QuickToggleStoreTest : public ::testing::Test {
protected:
    ManualClock clock;
    testing::TemporaryFolder home;
    PreferencesDomains preferences{home / "Library/Preferences"};
    // Shared with the store, so a test can change the machine's state or make a call fail after
    // the store has been built.
    std::shared_ptr<SimulatedQuickToggleSystem> system = std::make_shared<SimulatedQuickToggleSystem>();
    std::unique_ptr<QuickToggleStore> store;

    void SetUp() override { store = std::make_unique<QuickToggleStore>(system, preferences); }
};

TEST(QuickToggles, ShownListKeepsTheStoredOrderAndFallsBackToAllSix) {
    std::vector<Q> all(std::begin(QuickToggles::allCases), std::end(QuickToggles::allCases));
    EXPECT_EQ(QuickToggles::shown(QuickToggles::defaultShown()), all);
    EXPECT_EQ(QuickToggles::defaultShown(), "keepAwake,darkMode,mute,wifi,bluetooth,hideDesktopIcons");
    // Empty pieces, the unknown "x" and the wrongly cased "Mute" are dropped. The second wifi
    // stays, because shown() doesn't remove repeats.
    EXPECT_EQ(QuickToggles::shown("wifi,,mute,wifi,Mute,x"), (std::vector<Q>{Q::wifi, Q::mute, Q::wifi}));
    // A list with no known name left gives all six, so a damaged setting can't produce an empty
    // tile.
    EXPECT_EQ(QuickToggles::shown(",,,"), all);
    EXPECT_EQ(QuickToggles::shown("nothing,here"), all);
    EXPECT_EQ(QuickToggles::symbol(Q::darkMode, false), "sun.max.fill");
    EXPECT_EQ(QuickToggles::title(Q::hideDesktopIcons), "Hide Desktop Icons");
}

TEST_F(QuickToggleStoreTest, DesktopIconsFollowTheWindowManagerSettingAndReadOffWhenNotABoolean) {
    EXPECT_FALSE(store->isOn(Q::hideDesktopIcons));
    store->set(Q::hideDesktopIcons, true);
    EXPECT_TRUE(store->isOn(Q::hideDesktopIcons));
    // A second instance over the same folder proves that the value can be read outside the
    // instance the store wrote through.
    PreferencesDomains other{home / "Library/Preferences"};
    EXPECT_EQ(other.copyValue(QuickToggleStore::desktopIconsDomain, QuickToggleStore::desktopIconsKey),
              PlistValue(true));
    // Written behind the store's back, hence the refresh() that follows. The string "YES" isn't a
    // boolean, so the switch reads off but still counts as available.
    preferences.setValue(QuickToggleStore::desktopIconsDomain, QuickToggleStore::desktopIconsKey, PlistValue("YES"));
    store->refresh();
    EXPECT_FALSE(store->isOn(Q::hideDesktopIcons));
    EXPECT_FALSE(store->unavailable->count(Q::hideDesktopIcons));
}

TEST_F(QuickToggleStoreTest, WatchingPollsEveryTwoSecondsFromTheFirstViewToTheLast) {
    auto base = store->refreshCount();
    store->startWatching();
    EXPECT_EQ(store->refreshCount(), base + 1);
    // Only the first watcher refreshes at once. A second one raises the watcher count and leaves
    // the refresh count alone.
    store->startWatching();
    EXPECT_EQ(store->refreshCount(), base + 1);
    // Four seconds at one poll every two seconds add two refreshes to the first: base + 1 + 2.
    clock.advance(4);
    EXPECT_EQ(store->refreshCount(), base + 3);
    store->stopWatching();
    EXPECT_TRUE(store->isPolling());
    store->stopWatching();
    // One stop more than there were starts: the count stays at zero instead of going negative.
    store->stopWatching();
    EXPECT_EQ(store->watcherCount(), 0);
    clock.advance(10);
    EXPECT_EQ(store->refreshCount(), base + 3);
    store->themeChanged(); // still heard with nobody watching
    EXPECT_EQ(store->refreshCount(), base + 4);
}

TEST_F(QuickToggleStoreTest, KeepAwakeDurationsMoveTheEndWithTheSameAssertion) {
    store->setKeepAwake(3600);
    EXPECT_TRUE(store->isOn(Q::keepAwake));
    EXPECT_EQ(store->awakeUntil.get(), std::optional<Date>(clock.now() + 3600));
    clock.advance(600);
    // A new duration runs from now, not from the old end: 600 s in, 1800 s more puts the end 2400
    // s after the start instead of 3600. The assertion already held is reused, so only one is ever
    // created.
    store->setKeepAwake(1800);
    EXPECT_EQ(system->assertionsCreated, 1);
    EXPECT_EQ(store->awakeUntil.get(), std::optional<Date>(clock.now() + 1800));
    clock.advance(1799);
    EXPECT_TRUE(store->isOn(Q::keepAwake)); // the first end time no longer applies
    // Second 2400 is the end itself: the assertion is released and awakeUntil is emptied together
    // with the switch.
    clock.advance(1);
    EXPECT_FALSE(store->isOn(Q::keepAwake));
    EXPECT_FALSE(system->heldAssertion);
    EXPECT_FALSE(store->awakeUntil.get());

    store->set(Q::keepAwake, true);
    EXPECT_TRUE(store->isOn(Q::keepAwake));
    EXPECT_FALSE(store->awakeUntil.get()); // until turned off
    clock.advance(100'000);
    EXPECT_TRUE(store->isOn(Q::keepAwake));
}

TEST_F(QuickToggleStoreTest, ADurationFromTheMenuLeavesAnEarlierProblemOnlySetClearsIt) {
    system->muteSettable = false;
    store->set(Q::mute, true);
    EXPECT_EQ(store->problem.get(), std::optional<std::string>("The sound output in use can't be muted from here."));
    EXPECT_FALSE(store->unavailable->count(Q::mute)); // it still reads
    // Succeeds, yet leaves the message about muting in place. The next set(), even of a different
    // switch, clears it.
    store->setKeepAwake(60);
    EXPECT_TRUE(store->problem.get());
    store->set(Q::hideDesktopIcons, false);
    EXPECT_FALSE(store->problem.get());
    system->assertionsAllowed = false;
    // The 60 second assertion is still held and would be reused, so it is ended first. The set()
    // below then has to ask for a new one, which is refused.
    store->setKeepAwake(std::nullopt);
    store->set(Q::keepAwake, true);
    EXPECT_EQ(store->problem.get(), std::optional<std::string>("The system didn't allow keeping the computer awake."));
    EXPECT_FALSE(store->isOn(Q::keepAwake));
}

TEST_F(QuickToggleStoreTest, BluetoothOffAsksFirstAndCancelChangesAndRefreshesNothing) {
    store->set(Q::bluetooth, true);
    EXPECT_EQ(system->confirmations, 0);
    clock.advance(2); // past the settling refresh
    system->confirmOff = false;
    // Read after the settling refresh of the first switch has passed, so an unchanged count two
    // seconds later shows that cancelling schedules no refresh either.
    auto before = store->refreshCount();
    store->set(Q::bluetooth, false);
    clock.advance(2);
    EXPECT_EQ(system->confirmations, 1);
    EXPECT_EQ(store->refreshCount(), before);
    EXPECT_TRUE(store->isOn(Q::bluetooth));
    system->confirmOff = true;
    store->set(Q::bluetooth, false);
    EXPECT_FALSE(store->isOn(Q::bluetooth));
}

TEST_F(QuickToggleStoreTest, WithoutBluetoothPermissionTheSwitchIsUnavailableAndOnlyExplains) {
    system->bluetoothPermission = false;
    store->refresh();
    EXPECT_TRUE(store->unavailable->count(Q::bluetooth));
    // Without permission set() only leaves its message: the count shows no refresh at once and
    // none within the next two seconds.
    auto before = store->refreshCount();
    store->set(Q::bluetooth, true);
    clock.advance(2);
    EXPECT_EQ(
        store->problem.get(),
        std::optional<std::string>("Allow Bluetooth in Harbex's Settings \u203a Permissions to switch it from here."));
    EXPECT_EQ(store->refreshCount(), before);
    system->bluetoothPermission = true;
    // Permission is given now but there is no Bluetooth state to switch, which gets a different
    // message from a missing permission.
    system->bluetooth.reset();
    store->set(Q::bluetooth, true);
    EXPECT_EQ(store->problem.get(),
              std::optional<std::string>("Bluetooth can't be switched from here on this computer."));
}

TEST_F(QuickToggleStoreTest, NoWifiInterfaceIsUnavailableAndSwitchingShowsNoProblem) {
    system->wifi.reset();
    // No refresh() is called here: set() itself brings unavailable up to date.
    store->set(Q::wifi, true);
    EXPECT_TRUE(store->unavailable->count(Q::wifi));
    EXPECT_FALSE(store->problem.get());
    system->wifi = true;
    // The system's own error text is appended to the store's sentence, so both parts appear in the
    // expected message.
    system->wifiError = "The operation couldn't be completed.";
    store->set(Q::wifi, false);
    EXPECT_EQ(store->problem.get(),
              std::optional<std::string>("Wi-Fi couldn't be turned off: The operation couldn't be completed."));
}

TEST_F(QuickToggleStoreTest, DarkModeReportsItsProblemWhenTheSwitchAnswersAndRefreshesLater) {
    store->set(Q::darkMode, true);
    // Dark Mode is answered through the queue. Until the due work has run, a refusal isn't known,
    // which is why problem is still empty right after the set() below.
    clock.runDue();
    EXPECT_TRUE(store->isOn(Q::darkMode));
    system->darkProblem = "Dark Mode couldn't be switched: macOS refused.";
    store->set(Q::darkMode, false);
    EXPECT_FALSE(store->problem.get());
    clock.runDue();
    EXPECT_EQ(store->problem.get(), system->darkProblem);
    system->dark = false; // the system applies it late
    auto before = store->refreshCount();
    // A further refresh comes settleRefresh seconds after the switch. It picks up a state that the
    // system changed only after it had answered.
    clock.advance(QuickToggleStore::settleRefresh);
    EXPECT_GT(store->refreshCount(), before);
    EXPECT_FALSE(store->isOn(Q::darkMode));
}

} // namespace
} // namespace harbex
