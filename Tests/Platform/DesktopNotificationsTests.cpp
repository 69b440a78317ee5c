/*
 * Runs UserNotifications against a private D-Bus daemon, with or without a fake notification
 * server on it, and checks what crosses the bus in both directions. An added notification falls
 * due on the manual clock, reaches the app's own listeners, and goes out as a Notify call; the id
 * in the reply ties later clicks and closings to the identifier. Tests that need the server start
 * it before connecting the bus, and flush the bus after useDesktop() and before adding anything.
 */
#include "Platform/DesktopBus.h"
#include "Platform/MainBundle.h"
#include "Platform/Permissions.h"
#include "Platform/UserNotifications.h"
#include "PlatformTestSupport.h"
#include "Support/PrivateBus.h"
#include "Support/TemporaryFolder.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

class DesktopNotificationsTests : public ::testing::Test {
protected:
    // Skipping here also keeps the test's body from running, so the tests can take the daemon's
    // address as given.
    void SetUp() override {
        if (daemon.address.empty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        world.setPermission(Permission::notifications, PermissionStatus::allowed);
    }
    // The main queue is shared by the whole process: work left in it could run during a later test
    // and reach objects that are gone.
    ~DesktopNotificationsTests() override { MainQueue::shared().removeAllWork(); }

    // The desktop's notification server, numbering what it shows from 7.
    void startServer() {
        server =
            std::make_unique<FakeBusService>(daemon.address, std::vector<std::string>{UserNotifications::serverName});
        server->onMethod(UserNotifications::serverName, "Notify",
                         [this](const std::string&, const std::vector<BusValue>&) {
                             // Answers 7, then 8, then 9, even to a call that replaces something,
                             // so a replacement's id can be told from the one it replaced.
                             return Expected<std::vector<BusValue>>(std::vector<BusValue>{BusValue::uint32(nextId++)});
                         });
        server->onMethod(UserNotifications::serverName, "CloseNotification",
                         [](const std::string&, const std::vector<BusValue>&) {
                             return Expected<std::vector<BusValue>>(std::vector<BusValue>{});
                         });
    }

    ManualClock clock;
    SimulatedWorld world;
    // Built from `world`, so it must stay declared after it.
    Permissions permissions{world};
    // Declared before `server`, so the fake service is destroyed while its daemon still runs.
    PrivateBus daemon;
    std::unique_ptr<FakeBusService> server;
    std::uint32_t nextId = 7;
};

} // namespace

TEST_F(DesktopNotificationsTests, TheServerShowsWhatIsDeliveredAndAClickThereActivatesIt) {
    startServer();
    DesktopBus bus(DesktopBus::Kind::session, daemon.address);
    UserNotifications notifications(permissions);
    notifications.useDesktop(bus);
    bus.flush();
    std::vector<std::string> delivered, clicked;
    auto onDeliver =
        notifications.didDeliver.connect([&](const LocalNotification& n) { delivered.push_back(n.identifier); });
    auto onClick =
        notifications.didActivate.connect([&](const LocalNotification& n) { clicked.push_back(n.identifier); });

    notifications.add(
        {.identifier = "alarm", .title = "Alarm", .body = "7:30 <AM> & on", .fireDate = clock.now() + 60});
    // Due at 60: 59 seconds leave it one short, and the next second reaches it.
    clock.advance(59);
    EXPECT_TRUE(server->calls("Notify").empty());
    clock.advance(1);
    EXPECT_EQ(delivered, std::vector<std::string>{"alarm"}) << "the app hears it (the dock's toast)";
    // The app hears at once, but the server's id comes back over a real socket and has to be
    // waited for.
    ASSERT_TRUE(clock.runUntil([&] { return notifications.shownOnDesktop().contains("alarm"); }));
    auto notify = server->calls("Notify").at(0).arguments;
    // By position: 0 application name, 1 id to replace, 2 icon, 3 title, 4 body, 5 actions as key
    // and label pairs, 7 timeout.
    ASSERT_EQ(notify.size(), 8u);
    EXPECT_EQ(notify[0].asText(), "Harbex");
    EXPECT_EQ(notify[1].integer(), 0) << "replaces nothing";
    EXPECT_EQ(notify[3].asText(), "Alarm");
    // The server reads the body as markup, so these characters have to arrive escaped.
    EXPECT_EQ(notify[4].asText(), "7:30 &lt;AM&gt; &amp; on");
    EXPECT_EQ(notify[5].asTexts(), (std::vector<std::string>{"default", "Show"}));
    EXPECT_EQ(notify[7].integer(), -1);

    // The same identifier again replaces what the server shows.
    notifications.add({.identifier = "alarm", .title = "Alarm", .subtitle = "Tomorrow", .body = "7:30"});
    clock.runDue();
    ASSERT_TRUE(clock.runUntil([&] { return server->calls("Notify").size() == 2; }));
    EXPECT_EQ(server->calls("Notify")[1].arguments[1].integer(), 7);
    // The call has no place for a subtitle, so it becomes the body's first line.
    EXPECT_EQ(server->calls("Notify")[1].arguments[4].asText(), "Tomorrow\n7:30");
    // The identifier must move on from 7 to 8, as later signals carry the new id.
    ASSERT_TRUE(clock.runUntil([&] { return notifications.shownOnDesktop().at("alarm") == 8; }));

    // The unknown id is sent first on the same connection, so it has been handled by the time the
    // click on 8 is heard.
    server->emit(UserNotifications::serverPath, UserNotifications::serverName, "ActionInvoked",
                 {BusValue::uint32(99), BusValue::string("default")});
    server->emit(UserNotifications::serverPath, UserNotifications::serverName, "ActionInvoked",
                 {BusValue::uint32(8), BusValue::string("default")});
    ASSERT_TRUE(clock.runUntil([&] { return !clicked.empty(); }));
    EXPECT_EQ(clicked, std::vector<std::string>{"alarm"}) << "an unknown id is not ours";

    notifications.add({.identifier = "reply", .title = "Developer replied"});
    clock.runDue();
    ASSERT_TRUE(clock.runUntil([&] { return notifications.shownOnDesktop().contains("reply"); }));
    notifications.removeDelivered({"reply"});
    ASSERT_TRUE(clock.runUntil([&] { return !server->calls("CloseNotification").empty(); }));
    // The third Notify was answered with 9, and the identifier has to be turned back into that id.
    EXPECT_EQ(server->calls("CloseNotification")[0].arguments[0].integer(), 9);
}

TEST_F(DesktopNotificationsTests, WithoutAServerNotificationsAreStillDeliveredToTheApp) {
    DesktopBus bus(DesktopBus::Kind::session, daemon.address);
    UserNotifications notifications(permissions);
    notifications.useDesktop(bus);
    std::vector<std::string> delivered;
    auto onDeliver =
        notifications.didDeliver.connect([&](const LocalNotification& n) { delivered.push_back(n.identifier); });
    notifications.add({.identifier = "countdown", .title = "Countdown", .body = "Countdown finished"});
    clock.runDue();
    EXPECT_EQ(delivered, std::vector<std::string>{"countdown"});
    bus.flush();
    // The condition is never true, so this runs the queue for the full time and gives a late
    // answer the chance to show up.
    clock.runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(notifications.shownOnDesktop().empty());
    EXPECT_EQ(notifications.delivered().size(), 1u);
}

// What the server shows carries our icon: the bundle's own picture, as a file
// address; outside a bundle the server's generic one (no icon named).
TEST_F(DesktopNotificationsTests, TheServerIsGivenTheApplicationsIcon) {
    startServer();
    harbex::testing::TemporaryFolder folder;
    const std::string icon = folder.file("Harbex.app/Contents/Resources/AppIcon.png", "png");
    DesktopBus bus(DesktopBus::Kind::session, daemon.address);
    UserNotifications notifications(permissions);
    notifications.useDesktop(bus);
    bus.flush();
    MainBundle::setPathForTesting(folder.path + "/Harbex.app");
    notifications.add({.identifier = "countdown", .title = "Tea", .body = "Countdown finished"});
    clock.runDue();
    ASSERT_TRUE(clock.runUntil([&] { return server->calls("Notify").size() == 1; }));
    EXPECT_EQ(server->calls("Notify")[0].arguments[2].asText(), "file://" + icon);

    // No value is an override too: it stands for running outside a bundle, while
    // resetPathForTesting() ends the overriding.
    MainBundle::setPathForTesting(std::nullopt);
    notifications.add({.identifier = "reminder", .title = "Reminder"});
    clock.runDue();
    ASSERT_TRUE(clock.runUntil([&] { return server->calls("Notify").size() == 2; }));
    EXPECT_EQ(server->calls("Notify")[1].arguments[2].asText(), "");
    MainBundle::resetPathForTesting();
}
