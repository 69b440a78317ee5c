/*
 * Exercises permissions and local notifications against a simulated world and a manual clock. The
 * world holds the statuses and the answer a prompt would give; Permissions reads and changes them,
 * and UserNotifications asks Permissions before scheduling. Answers and deliveries arrive through
 * the main queue, so nothing reaches a callback until the test runs or advances the clock.
 */
#include "Platform/Permissions.h"
#include "Platform/UserNotifications.h"
#include "PlatformTestSupport.h"

using namespace harbex;
using namespace harbex::testing;

class PermissionsAndNotificationsTests : public ::testing::Test {
protected:
    ManualClock clock;
    // Declared before permissions, which is constructed from it.
    SimulatedWorld world;
    Permissions permissions{world};
};

TEST_F(PermissionsAndNotificationsTests, TheWorldFileSetsStatusesAndARequestIsAnsweredOnce) {
    auto status = world.load(std::string(HARBEX_TEST_DEMO_WORLD) + "/world.json");
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(permissions.status(Permission::accessibility), PermissionStatus::allowed);
    EXPECT_EQ(permissions.status(Permission::fullDiskAccess), PermissionStatus::denied);
    EXPECT_EQ(permissions.automationStatus("com.apple.finder"), PermissionStatus::allowed);
    // An application the world has no entry for counts as not yet asked, not as denied.
    EXPECT_EQ(permissions.automationStatus("org.example.unknown"), PermissionStatus::notDetermined);
    EXPECT_EQ(world.displays().size(), 1u);
    EXPECT_FALSE(world.runningAtStart().empty());
    EXPECT_TRUE(world.runningAtStart().front().ends_with("/SystemRoot/System/Library/CoreServices/Dock.app"));

    world.setRequestAnswer(PermissionStatus::denied);
    std::vector<PermissionStatus> answers;
    permissions.request(Permission::screenRecording, [&](PermissionStatus answer) { answers.push_back(answer); });
    permissions.request(Permission::fullDiskAccess, [&](PermissionStatus answer) { answers.push_back(answer); });
    // Changed before the queue runs, yet all three answers below are denied. The first request had
    // settled screen recording with the earlier answer, full disk access was denied by the world
    // file, and the third request finds screen recording already determined.
    world.setRequestAnswer(PermissionStatus::allowed);
    permissions.request(Permission::screenRecording, [&](PermissionStatus answer) { answers.push_back(answer); });
    EXPECT_TRUE(answers.empty()) << "answers come through the main queue";
    clock.runDue();
    EXPECT_EQ(answers, (std::vector<PermissionStatus>{PermissionStatus::denied, PermissionStatus::denied,
                                                      PermissionStatus::denied}))
        << "a determined status is not asked again";

    world.setLocationServicesEnabled(false);
    // A request may come without a callback; the status alone shows what happened.
    permissions.request(Permission::location, nullptr);
    clock.runDue();
    EXPECT_EQ(permissions.status(Permission::location), PermissionStatus::notDetermined)
        << "no prompt while location services are off";
}

TEST_F(PermissionsAndNotificationsTests, NotificationsAreDeliveredAtTheirTimeAndRecorded) {
    UserNotifications notifications(permissions);
    notifications.add({.identifier = "dropped", .title = "Not allowed yet"});
    EXPECT_TRUE(notifications.pending().empty()) << "without authorization nothing is scheduled";

    world.setPermission(Permission::notifications, PermissionStatus::allowed);
    std::vector<std::string> delivered;
    auto subscription =
        notifications.didDeliver.connect([&](const LocalNotification& note) { delivered.push_back(note.identifier); });
    notifications.add({.identifier = "alarm", .title = "Wake up", .fireDate = clock.now() + 60});
    notifications.add({.identifier = "now", .title = "Now"});
    notifications.add({.identifier = "gone", .title = "Cancelled", .fireDate = clock.now() + 30});
    // Adding "alarm" again moves it from 60 to 90 s instead of creating a second one. With "gone"
    // removed, "alarm" and "now" are the two pending.
    notifications.add({.identifier = "alarm", .title = "Wake up later", .fireDate = clock.now() + 90});
    notifications.removePending({"gone"});
    EXPECT_EQ(notifications.pending().size(), 2u);

    // One second past the old time of the alarm, so a leftover first schedule would show up here.
    // The next step reaches 91 s, just past the new time.
    clock.advance(61);
    EXPECT_EQ(delivered, std::vector<std::string>{"now"}) << "rescheduling an identifier replaces its time";
    clock.advance(30);
    EXPECT_EQ(delivered, (std::vector<std::string>{"now", "alarm"}));
    ASSERT_EQ(notifications.delivered().size(), 2u);
    // The replacement took over the title as well as the time.
    EXPECT_EQ(notifications.delivered().back().title, "Wake up later");
    // Removing one delivered note by identifier leaves the other in the record.
    notifications.removeDelivered({"now"});
    EXPECT_EQ(notifications.delivered().size(), 1u);
}
