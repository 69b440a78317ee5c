/*
 * Runs the D-Bus client against a private daemon and a fake service, covering calls, properties,
 * errors and signals. Replies to asynchronous calls and signals are awaited by running the clock,
 * while blocking calls return their answer directly. A final test points the client at a socket
 * that does not exist and expects quick failures.
 */
#include "Foundation/MainQueue.h"
#include "Platform/DesktopBus.h"
#include "Support/PrivateBus.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace harbex;
using harbex::testing::FakeBusService;
using harbex::testing::PrivateBus;

namespace {

class DesktopBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty address means there is no daemon to test against, so the test is skipped, not
        // failed. The service can only be running if the daemon is.
        if (daemon.address.empty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        ASSERT_TRUE(service.isRunning());
    }
    // This body runs before the members are destroyed, so queued work is dropped while the bus it
    // may refer to still exists.
    ~DesktopBusTest() override { MainQueue::shared().removeAllWork(); }

    ManualClock clock;
    // Declaration order matters: the service and the bus take their address from the daemon, and
    // members are destroyed in reverse, so the daemon goes last.
    PrivateBus daemon;
    FakeBusService service{daemon.address, {"org.example.Echo"}};
    DesktopBus bus{DesktopBus::Kind::session, daemon.address};
};

} // namespace

TEST_F(DesktopBusTest, ValuesOfEveryShapeGoThereAndBack) {
    // Returns the arguments untouched, so a difference in the reply comes from encoding or
    // decoding.
    service.onMethod("org.example.Echo", "Echo", [](const std::string&, const std::vector<BusValue>& args) {
        return Expected<std::vector<BusValue>>(args);
    });
    // Chosen for the awkward cases: text outside ASCII, an integer too large for 32 bits, an empty
    // array that must name its element type, and a variant within a variant. The checks below pick
    // entries by position, so a new value belongs at the end.
    const std::vector<BusValue> sent{
        BusValue::string("héllo"),
        BusValue::uint32(7),
        BusValue::int64(-5'000'000'000),
        BusValue::makeBoolean(true),
        BusValue::objectPath("/org/example/Item"),
        BusValue::makeReal(0.25),
        BusValue::byte(200),
        BusValue::strings({"a", "b"}),
        BusValue::array("s", {}),
        BusValue::properties({{"count", BusValue::int32(3)}, {"names", BusValue::strings({"x"})}}),
        BusValue::variant(BusValue::variant(BusValue::string("deep"))),
        BusValue::structure({BusValue::int32(1), BusValue::string("two")}),
    };
    std::optional<BusReply> reply;
    bus.call({"org.example.Echo", "/", "org.example.Echo", "Echo", sent, 20},
             [&](BusReply r) { reply = std::move(r); });
    ASSERT_TRUE(clock.runUntil([&] { return reply.has_value(); }, 30));
    ASSERT_TRUE(*reply) << reply->error().message;
    // The first star opens the optional, the second the reply inside it. Types have to survive as
    // well as contents.
    EXPECT_EQ(**reply, sent);

    // Index 9 is the property map and index 10 the nested variant, counting from zero.
    const auto& map = (**reply)[9];
    ASSERT_TRUE(map.find("count"));
    EXPECT_EQ(map.find("count")->integer(), 3);
    EXPECT_EQ(map.find("names")->asTexts(), std::vector<std::string>{"x"});
    EXPECT_EQ((**reply)[10].asText(), "deep") << "nested variants unwrap";
}

TEST_F(DesktopBusTest, PropertiesAndServiceErrorsComeBackFromAnyThread) {
    service.addObject("/org/example/Item", {{"org.example.Item", {{"Level", BusValue::makeReal(42)}}}});
    // Generous time-outs: a loaded test machine may answer slowly.
    auto slow = [](BusCall call) {
        call.timeoutSeconds = 20;
        return call;
    };
    // The blocking form needs no clock: the answer comes back while this thread waits and runs no
    // main queue work.
    auto level = bus.callAndWait(
        slow(BusCall::getProperty("org.example.Echo", "/org/example/Item", "org.example.Item", "Level")));
    ASSERT_TRUE(level) << level.error().message;
    EXPECT_EQ(level->front().number(), 42);

    ASSERT_TRUE(bus.callAndWait(slow(BusCall::setProperty("org.example.Echo", "/org/example/Item", "org.example.Item",
                                                          "Level", BusValue::makeReal(7)))));
    // Reads the service's own copy, so the write is shown to have arrived without relying on a
    // second call through the client.
    EXPECT_EQ(service.property("/org/example/Item", "org.example.Item", "Level").number(), 7);

    service.onMethod("org.example.Echo", "Refuse", [](const std::string&, const std::vector<BusValue>&) {
        return Expected<std::vector<BusValue>>(makeError("Not today."));
    });
    auto refused = bus.callAndWait({"org.example.Echo", "/", "org.example.Echo", "Refuse", {}, 20});
    ASSERT_FALSE(refused);
    // The service's error text has to come through unchanged.
    EXPECT_EQ(refused.error().message, "Not today.");
    EXPECT_FALSE(bus.callAndWait({"org.example.Nobody", "/", "org.example.Echo", "Echo", {}})) << "no such service";
}

TEST_F(DesktopBusTest, SignalsReachSubscribersUntilTheSubscriptionEnds) {
    std::vector<std::string> heard;
    Subscription subscription =
        bus.subscribe("type='signal',interface='org.example.Echo',member='Said'", [&](const BusSignal& signal) {
            heard.push_back(signal.arguments.at(0).asText().value_or("?") + "@" + signal.path);
        });
    // The daemon forwards signals only for match rules it already has. Without this flush the emit
    // could overtake the subscription and be lost.
    bus.flush();
    service.emit("/one", "org.example.Echo", "Said", {BusValue::string("first")});
    // Same path and interface but another member, so only the member part of the rule keeps it
    // out.
    service.emit("/one", "org.example.Echo", "Other", {BusValue::string("not this")});
    ASSERT_TRUE(clock.runUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"first@/one"});

    subscription.cancel();
    // The removal also has to go out before the next signal is emitted.
    bus.flush();
    service.emit("/one", "org.example.Echo", "Said", {BusValue::string("late")});
    bool marker = false;
    // Silence cannot be waited for, so a round trip to the daemon itself marks the point after
    // which the list is checked.
    bus.call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", {}},
             [&](BusReply) { marker = true; });
    ASSERT_TRUE(clock.runUntil([&] { return marker; }));
    EXPECT_EQ(heard.size(), 1u) << "an ended subscription hears nothing";
}

TEST(DesktopBusWithoutDaemon, CallsFailAtOnceInsteadOfWaiting) {
    ManualClock clock;
    harbex::testing::TemporaryFolder folder;
    // The temporary folder holds no such socket, so connecting fails straight away.
    DesktopBus bus(DesktopBus::Kind::system, "unix:path=" + folder.path + "/no-bus");
    const auto start = std::chrono::steady_clock::now();
    auto reply = bus.callAndWait(
        {"org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.UPower", "EnumerateDevices", {}, 30});
    EXPECT_FALSE(reply);
    // The call allows 30 seconds, so staying under 2 shows that it failed on connecting and did
    // not sit out its time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(bus.isConnected());

    std::optional<BusReply> later;
    bus.call({"org.freedesktop.UPower", "/", "org.freedesktop.UPower", "EnumerateDevices", {}},
             [&](BusReply r) { later = std::move(r); });
    // The asynchronous form must report the failure through its callback; a dropped callback would
    // leave the caller waiting.
    ASSERT_TRUE(clock.runUntil([&] { return later.has_value(); }));
    EXPECT_FALSE(*later);
    // Subscribing and flushing without a connection must simply return.
    Subscription quiet = bus.subscribe("type='signal'", [](const BusSignal&) {});
    bus.flush();
    MainQueue::shared().removeAllWork();
}
