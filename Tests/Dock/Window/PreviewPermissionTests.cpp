/*
 * Follows the state of window previews as the setting and the screen recording permission change.
 * A PreviewPermission starts a probe when the setting is on, and the probe's result arrives later
 * through the simulated clock. The tests therefore change the world, trigger a check and call
 * settle before they read the state. probeCount shows whether a check was started at all.
 */
#include "Dock/Window/PreviewPermission.h"
#include "Foundation/NotificationCenter.h"
#include "WindowTestWorld.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

using State = PreviewPermission::State;

class PreviewPermissionTests : public WindowWorldFixture {
protected:
    // Two steps: wait until the probe has ended, then run what it left queued, so that the state
    // is up to date when read.
    void settle(PreviewPermission& permission) {
        clock.runUntil([&] { return !permission.isChecking(); });
        clock.runDue();
    }
    void setScreenRecording(PermissionStatus status) {
        SimulatedWorld::shared().setPermission(Permission::screenRecording, status);
    }
};

TEST_F(PreviewPermissionTests, SettingOffIsDisabledEvenAfterAGrant) {
    PreviewPermission permission;
    EXPECT_EQ(permission.state.get(), State::disabled);
    EXPECT_EQ(permission.probeCount(), 0);
    // A reported success must not switch on a feature that the user has turned off.
    permission.record(true);
    EXPECT_EQ(permission.state.get(), State::disabled);
}

TEST_F(PreviewPermissionTests, RevokedAfterItWorkedIsChangedNeverGrantedIsRequired) {
    defaults->set(DockSettings::windowPreviews.name, true);
    setScreenRecording(PermissionStatus::denied);
    PreviewPermission permission;
    settle(permission);
    // Denied with no earlier success, so the state asks for permission; after a success the same
    // denial reads as changed.
    EXPECT_EQ(permission.state.get(), State::permissionRequired);

    setScreenRecording(PermissionStatus::allowed);
    permission.recheck();
    settle(permission);
    EXPECT_EQ(permission.state.get(), State::enabled);

    setScreenRecording(PermissionStatus::denied);
    // Uses the activation notification instead of recheck. runDue comes before settle because
    // settle returns at once while no probe has begun.
    NotificationCenter::shared().post(PreviewPermission::applicationDidBecomeActiveNotification);
    clock.runDue();
    settle(permission);
    EXPECT_EQ(permission.state.get(), State::changed);
    // A further failure must not turn changed back into permissionRequired.
    permission.record(false);
    EXPECT_EQ(permission.state.get(), State::changed);
}

TEST_F(PreviewPermissionTests, OnlyAChangeOfTheSettingStartsAProbe) {
    PreviewPermission permission;
    defaults->set("someOtherSetting", true);
    clock.runDue();
    EXPECT_EQ(permission.probeCount(), 0);
    defaults->set(DockSettings::windowPreviews.name, true);
    // Only the delivery of the setting is awaited here, so the count is read before the probe's
    // result matters.
    clock.runDue();
    EXPECT_EQ(permission.probeCount(), 1);
    settle(permission);
    EXPECT_EQ(permission.state.get(), State::enabled);
    defaults->set(DockSettings::windowPreviews.name, false);
    clock.runDue();
    EXPECT_EQ(permission.state.get(), State::disabled);
}

TEST_F(PreviewPermissionTests, ActivationsDuringAProbeStartNoSecondOne) {
    defaults->set(DockSettings::windowPreviews.name, true);
    // The setting is already on, so the constructor starts the one probe; the three rechecks
    // arrive while it is still running.
    PreviewPermission permission;
    for (int i = 0; i < 3; ++i)
        permission.recheck();
    EXPECT_EQ(permission.probeCount(), 1);
    settle(permission);
}

} // namespace
} // namespace harbex::testing
