/*
 * Drives LoginItem through a replaceable system of three calls: read a raw status, register,
 * unregister. The item shows the wanted state at once and runs the request elsewhere, so the tests
 * first check the immediate state and then pump the clock until the system's answer has come back.
 * Most cases use an in-memory system; one writes a real autostart entry under a temporary home.
 * That one changes process-wide settings, the bundle path and the simulated status, and puts both
 * back at its end.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Platform/LoginItems.h"
#include "Platform/MainBundle.h"
#include "Settings/Pages/LoginItem.h"
#include "Support/TemporaryFolder.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace harbex {
namespace {

// A system whose registration is a flag, so tests see what the last request left.
struct FakeSystem {
    // Atomic because the calls below can run on another thread while the test reads the fields.
    std::atomic<bool> registered{false};
    std::atomic<int> registrations{0};
    std::atomic<int> rawOverride{-1};
    // A raw override of zero or more wins over the flag: 7 is reported as 7, while -1 leaves the
    // answer to the flag, 1 or 0. The lambdas hold this object's address, so it must outlive each
    // LoginItem made from it.
    LoginItem::System system() {
        return {[this] { return rawOverride >= 0 ? rawOverride.load() : (registered ? 1 : 0); },
                [this] {
                    ++registrations;
                    registered = true;
                },
                [this] { registered = false; }};
    }
};

struct LoginItemTests : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    FakeSystem fake;
    // Runs before the members are destroyed, so no queued work is left that still refers to them.
    void TearDown() override { MainQueue::shared().removeAllWork(); }
};

TEST_F(LoginItemTests, RawStatusesMapToStates) {
    EXPECT_EQ(LoginItem::stateOf(0), LoginItem::State::off);
    EXPECT_EQ(LoginItem::stateOf(1), LoginItem::State::on);
    EXPECT_EQ(LoginItem::stateOf(2), LoginItem::State::needsApproval);
    EXPECT_EQ(LoginItem::stateOf(3), LoginItem::State::unavailable);
    // Numbers outside 0 to 3 read as off, on both sides of the range, so an unexpected answer
    // can't show the switch as on.
    EXPECT_EQ(LoginItem::stateOf(7), LoginItem::State::off);
    EXPECT_EQ(LoginItem::stateOf(-1), LoginItem::State::off);
}

TEST_F(LoginItemTests, AFreshInstallTurnsItOnOnceAndASecondLaunchLeavesItAlone) {
    {
        LoginItem item(fake.system());
        item.applyDefaultOnce(true, *defaults);
        EXPECT_EQ(item.state.get(), LoginItem::State::on); // at once
        EXPECT_TRUE(defaults->boolValue(ShellSettings::launchAtLoginDefaultApplied.name));
        // The state above changed before any answer; the registration itself comes later, so the
        // test has to wait for it.
        ASSERT_TRUE(clock.runUntil([&] { return fake.registrations == 1; }));
    }
    // The user turned it off meanwhile; the next launch only refreshes.
    fake.registered = false;
    LoginItem second(fake.system());
    second.applyDefaultOnce(true, *defaults);
    second.refresh();
    // The condition never holds, so this spends the whole limit and gives an unwanted late
    // registration time to be counted.
    clock.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(fake.registrations, 1);
    EXPECT_EQ(second.state.get(), LoginItem::State::off);
}

TEST_F(LoginItemTests, AnOlderInstallationOnlyGetsTheFlag) {
    fake.registered = true; // registered by the user before the flag existed
    LoginItem item(fake.system());
    item.applyDefaultOnce(false, *defaults);
    EXPECT_TRUE(defaults->boolValue(ShellSettings::launchAtLoginDefaultApplied.name));
    clock.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(fake.registrations, 0);
    EXPECT_TRUE(fake.registered);
}

TEST_F(LoginItemTests, AnUnknownStatusReadsOff) {
    // 7 has no state of its own. Switching on therefore shows on at first, then falls back to off
    // once the status is read.
    fake.rawOverride = 7;
    LoginItem item(fake.system());
    item.setEnabled(true);
    EXPECT_EQ(item.state.get(), LoginItem::State::on);
    ASSERT_TRUE(clock.runUntil([&] { return item.state.get() == LoginItem::State::off; }));
}

TEST_F(LoginItemTests, OnThenOffQuicklyEndsOffWithTheSwitchOff) {
    // The first registration is slow: it is still running when the user turns the switch back off.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> registered{false};
    LoginItem item({[&] { return registered ? 1 : 0; },
                    [&] {
                        std::unique_lock lock(mutex);
                        // Holds the registration here until the test sets the flag; the predicate
                        // also covers a release that comes before the wait begins.
                        released.wait(lock, [&] { return release; });
                        registered = true;
                    },
                    [&] { registered = false; }});
    item.setEnabled(true);
    item.setEnabled(false);
    EXPECT_EQ(item.state.get(), LoginItem::State::off);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // Both requests have run, in order; no status read in between may turn the switch on again.
    bool sawOn = false;
    // Observing starts after the switch is already off, so the first, expected on isn't recorded
    // and any on seen here is a wrong one.
    auto watch = item.state.observeDidChange([&](LoginItem::State s) { sawOn = sawOn || s == LoginItem::State::on; });
    clock.runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(registered.load());
    EXPECT_EQ(item.state.get(), LoginItem::State::off);
    EXPECT_FALSE(sawOn);
}

TEST_F(LoginItemTests, OnAndOffWriteAndRemoveTheAutostartEntry) {
    testing::TemporaryHome home;
    // With the variable unset, the entry is expected under .config in the home folder.
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    const std::string bundle = home / "Apps/Harbex.app";
    ASSERT_TRUE(FileSystem::createDirectories(bundle + "/Contents/MacOS"));
    ASSERT_TRUE(FileSystem::writeAtomically(bundle + "/Contents/MacOS/harbex", "#!/bin/sh\n", 0755));
    ASSERT_TRUE(writeXMLPropertyListFile(bundle + "/Contents/Info.plist",
                                         PlistValue(PlistValue::Dictionary{{"CFBundleIdentifier", "QZ.Harbex"},
                                                                           {"CFBundleExecutable", "harbex"},
                                                                           {"CFBundleName", "Harbex"}})));
    MainBundle::setPathForTesting(bundle);
    const std::string entry = home / ".config/autostart/QZ.Harbex.desktop";
    {
        LoginItem item; // the live system: the XDG autostart entry
        item.setEnabled(true);
        // The file and the state are awaited separately, since the state follows from a status
        // read.
        ASSERT_TRUE(clock.runUntil([&] { return FileSystem::isRegularFile(entry); }));
        ASSERT_TRUE(clock.runUntil([&] { return item.state.get() == LoginItem::State::on; }));
        item.setEnabled(false);
        ASSERT_TRUE(clock.runUntil([&] { return !FileSystem::exists(entry); }));
        clock.runUntil([] { return false; }, 0.1);
        EXPECT_EQ(item.state.get(), LoginItem::State::off);

        // Approval exists only in the simulation.
        MainAppLoginItem::setSimulatedRawStatus(2);
        item.refresh();
        EXPECT_TRUE(clock.runUntil([&] { return item.state.get() == LoginItem::State::needsApproval; }));
        // The simulated status belongs to the process, so it is cleared before other tests read
        // it.
        MainAppLoginItem::setSimulatedRawStatus(std::nullopt);
    }
    MainBundle::resetPathForTesting();
}

} // namespace
} // namespace harbex
