/*
 * Checks how DeviceLocation turns a position service's permission, last position and deliveries
 * into a single result per attempt, either a place or a WeatherIssue. The fixture's tests play the
 * service by hand through ManualLocationSource, calling locate(), moving the clock and then
 * delivering positions or a permission answer. One of them connects a WeatherStore and a loopback
 * server to show that a granted permission starts a new load. The SimulatedLocation tests put the
 * simulated world's source in the same place. That world, its position and the main queue are
 * shared by the process, so the tests reset them and remove leftover work.
 */
#include "Platform/SimulatedPosition.h"
#include "Platform/SimulatedWorld.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Weather/DeviceLocation.h"
#include "Widgets/Weather/LoopbackServer.h"
#include "Widgets/Weather/SimulatedLocationSource.h"
#include "Widgets/Weather/WeatherFixtures.h"
#include "Widgets/Weather/WeatherStore.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::weather;

namespace {

// A position service whose answers the test gives by hand.
class ManualLocationSource : public LocationSource {
public:
    bool servicesEnabled() const override { return enabled; }
    LocationAuthorization authorization() const override { return status; }
    void requestAuthorization() override { ++prompts; }
    void requestPosition() override { ++requests; }
    std::optional<Position> lastPosition() const override { return last; }

    // Stores the last entry as the newest position before passing the list on, so a receiver that
    // asks for lastPosition() during the call already sees it. An empty list keeps the old
    // position but is still passed on.
    void deliver(std::vector<Position> positions) {
        if (!positions.empty())
            last = positions.back();
        positionsDelivered(positions);
    }
    // The status changes before the notification, so a listener that reads authorization() gets
    // the new answer.
    void decide(LocationAuthorization answer) {
        status = answer;
        authorizationChanged();
    }

    bool enabled = true;
    LocationAuthorization status = LocationAuthorization::authorized;
    std::optional<Position> last;
    int prompts = 0;
    int requests = 0;
};

class DeviceLocationTest : public ::testing::Test {
protected:
    // Waits that never ended leave their time-outs in the shared queue. This body runs before the
    // members are destroyed, so that work is gone while location still exists and can't run in a
    // later test.
    ~DeviceLocationTest() override { MainQueue::shared().removeAllWork(); }

    // Starts an attempt; its result lands in the returned slot.
    std::shared_ptr<std::optional<DeviceLocation::Result>> locate() {
        // The callback shares ownership of the slot, so an answer after the test has let go of it
        // still has somewhere to go. The outer optional is empty until an answer comes: *slot is
        // that optional, **slot the result and ***slot the place.
        auto slot = std::make_shared<std::optional<DeviceLocation::Result>>();
        location.locate([slot](DeviceLocation::Result result) { slot->emplace(std::move(result)); });
        return slot;
    }

    ManualClock clock;
    ManualLocationSource source;
    // Declared after source, which it is built on and must not outlive.
    DeviceLocation location{source};
};

} // namespace

TEST_F(DeviceLocationTest, ServicesSwitchedOffAskForPermissionWithoutAPrompt) {
    // Services being off decides the outcome before the undetermined permission is looked at: the
    // error comes at once and nobody is prompted.
    source.enabled = false;
    source.status = LocationAuthorization::notDetermined;
    auto result = locate();
    clock.runDue();
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->error(), WeatherIssue::locationPermission());
    EXPECT_EQ(source.prompts, 0);
}

TEST_F(DeviceLocationTest, APromptWaitsForTheAnswerOrThirtySeconds) {
    source.status = LocationAuthorization::notDetermined;
    // Already known but held back until permission is given. At the grant it is 10 s old, recent
    // enough to answer without a new request.
    source.last = Position{1, 2, clock.now()};
    auto granted = locate();
    EXPECT_EQ(source.prompts, 1);
    clock.advance(10);
    EXPECT_FALSE(*granted);
    source.decide(LocationAuthorization::authorized);
    clock.runDue();
    ASSERT_TRUE(*granted);
    EXPECT_EQ(***granted, (WeatherLocation{"Current Location", 1, 2}));

    source.status = LocationAuthorization::notDetermined;
    auto unanswered = locate();
    // The limit is 30 s: at 29.9 s the attempt still waits, and the last 0.1 s ends it. An
    // unanswered prompt counts as missing permission, not as a missing position.
    clock.advance(29.9);
    EXPECT_FALSE(*unanswered);
    clock.advance(0.1);
    ASSERT_TRUE(*unanswered);
    EXPECT_EQ((*unanswered)->error(), WeatherIssue::locationPermission());
}

TEST_F(DeviceLocationTest, ARecentPositionIsReusedAndAnOlderOneIsAskedAgain) {
    source.last = Position{1, 2, clock.now() - 899};
    auto recent = locate();
    clock.runDue();
    ASSERT_TRUE(*recent && **recent);
    EXPECT_EQ(source.requests, 0);

    // One second makes the difference: a position 899 s old is reused, while one of 900 s is too
    // old and leads to a request.
    source.last = Position{1, 2, clock.now() - 900};
    auto old = locate();
    clock.runDue();
    EXPECT_EQ(source.requests, 1);
    source.deliver({{3, 4, clock.now()}, {5, 6, clock.now()}});
    ASSERT_TRUE(*old && **old);
    EXPECT_EQ(***old, (WeatherLocation{"Current Location", 5, 6})); // the newest of the list
}

TEST_F(DeviceLocationTest, APositionAfterTheTimeOutServesOnlyTheNextAttempt) {
    auto first = locate();
    // With permission given, the wait for a position ends after 20 s, sooner than the 30 s allowed
    // for a prompt.
    clock.advance(20);
    ASSERT_TRUE(*first);
    EXPECT_EQ((*first)->error(), WeatherIssue::locationUnavailable());
    clock.advance(5);
    // Comes 25 s after the start. The finished attempt keeps its error, but the source now holds a
    // fresh position, so the next attempt succeeds and the request count stays at 1.
    source.deliver({{7, 8, clock.now()}});
    EXPECT_EQ((*first)->error(), WeatherIssue::locationUnavailable());
    auto next = locate();
    clock.runDue();
    ASSERT_TRUE(*next && **next);
    EXPECT_EQ(source.requests, 1);
}

TEST_F(DeviceLocationTest, AnEarlierAttemptsTimeOutDoesNotEndALaterWait) {
    auto first = locate(); // its time-out falls due at 20 s
    clock.advance(5);
    source.deliver({{1, 2, clock.now() - 1000}}); // answered, but too old to reuse later
    ASSERT_TRUE(*first && **first);
    clock.advance(5);
    auto second = locate(); // waits until 30 s
    // The clock now stands at 20.5 s. The first attempt's time-out was due at 20 s and must not
    // end the second, which started at 10 s and is answered at 25 s.
    clock.advance(10.5);    // past the first attempt's time-out
    EXPECT_FALSE(*second);
    clock.advance(4.5);
    source.deliver({{3, 4, clock.now()}});
    ASSERT_TRUE(*second && **second);
    EXPECT_EQ(***second, (WeatherLocation{"Current Location", 3, 4}));
}

TEST_F(DeviceLocationTest, GrantingPermissionRefreshesTheStoreOnlyWhenItUsesThisMachinesPosition) {
    harbex::testing::LoopbackServer server;
    server.answer("/v1/forecast", 200, harbex::testing::forecastAnswer().dump());
    auto defaults = UserDefaults::inMemory("QZ.Harbex.DeviceLocationTests");
    // Denied from the start, so the store's first load ends with the permission issue and no
    // forecast.
    source.status = LocationAuthorization::denied;
    WeatherStore store({defaults, {server.url(), server.url()}, nullptr, [this](auto done) { location.locate(done); }});
    // Connects the two by hand: the store hears of a permission change only through this callback.
    location.onAuthorizationChange = [&store] { store.locationAuthorizationChanged(); };
    ASSERT_TRUE(clock.runUntil([&] { return !store.isLoading.get(); }));
    EXPECT_EQ(store.issue.get(), WeatherIssue::locationPermission());

    source.decide(LocationAuthorization::authorized);
    // Loading has begun again although the test never asked the store to refresh: the grant alone
    // did it.
    EXPECT_TRUE(store.isLoading.get());
    source.deliver({{59.9, 10.7, clock.now()}});
    ASSERT_TRUE(clock.runUntil([&] { return !store.isLoading.get() && store.snapshot.get(); }));
    EXPECT_FALSE(store.issue.get());
}

TEST(SimulatedLocation, AnswersFromTheWorldsServicesAndPermission) {
    ManualClock clock;
    SimulatedWorld::shared().reset();
    SimulatedLocationSource source;
    DeviceLocation location(source);
    auto outcome = [&] {
        std::optional<DeviceLocation::Result> result;
        location.locate([&](DeviceLocation::Result r) { result.emplace(std::move(r)); });
        clock.advance(1);
        return result;
    };
    SimulatedWorld::shared().setLocationServicesEnabled(false);
    EXPECT_EQ(outcome()->error(), WeatherIssue::locationPermission());

    SimulatedWorld::shared().setLocationServicesEnabled(true);
    // The permission is still undecided after the reset, so this attempt prompts and gets the
    // prepared answer. The world keeps that answer as its permission, as the check below shows.
    SimulatedWorld::shared().setRequestAnswer(PermissionStatus::denied);
    EXPECT_EQ(outcome()->error(), WeatherIssue::locationPermission());
    EXPECT_EQ(SimulatedWorld::shared().permission(Permission::location), PermissionStatus::denied);

    // Allowed, but the world holds no position.
    SimulatedPosition::shared().set({});
    SimulatedWorld::shared().setPermission(Permission::location, PermissionStatus::allowed);
    EXPECT_EQ(outcome()->error(), WeatherIssue::locationUnavailable());
    SimulatedWorld::shared().reset();
    MainQueue::shared().removeAllWork();
}

TEST(SimulatedLocation, PositionsComeFromTheWorldWithItsDelayAndFailures) {
    ManualClock clock;
    SimulatedWorld::shared().reset();
    SimulatedWorld::shared().setPermission(Permission::location, PermissionStatus::allowed);
    SimulatedLocationSource source;
    DeviceLocation location(source);
    auto outcome = [&](double wait) {
        // Shared: a late answer may come after the case has been judged.
        auto result = std::make_shared<std::optional<DeviceLocation::Result>>();
        location.locate([result](DeviceLocation::Result r) { result->emplace(std::move(r)); });
        clock.advance(wait);
        return *result;
    };
    struct Case {
        // In order: latitude, longitude, delay in seconds, whether the service fails, and the age
        // in seconds of the last fix, if there is one.
        SimulatedPosition::State world;
        double wait;
        bool found;
    };
    // The last two cases differ only in the age of the fix and how long they wait. 120 s is under
    // the 900 s limit and answers despite the 60 s delay. 3600 s is over it, so a new position is
    // requested, and that would come long after the 20 s time-out.
    const Case cases[] = {
        {{59.91, 10.75, 0, false, std::nullopt}, 0.1, true},  // at once
        {{59.91, 10.75, 12, false, std::nullopt}, 11, false}, // still waiting at 11 s …
        {{59.91, 10.75, 25, false, std::nullopt}, 30, false}, // … and past the 20 s limit it gives up
        {{59.91, 10.75, 0, true, std::nullopt}, 1, false},    // the service reports an error
        {{59.91, 10.75, 60, false, 120.0}, 0.1, true},        // a recent last fix answers at once
        {{59.91, 10.75, 60, false, 3600.0}, 30, false},       // an old one does not
    };
    for (const Case& c : cases) {
        SimulatedPosition::shared().set(c.world);
        const auto result = outcome(c.wait);
        if (c.found) {
            ASSERT_TRUE(result && result->hasValue()) << c.world.delaySeconds;
            EXPECT_DOUBLE_EQ((*result)->latitude, 59.91);
            EXPECT_DOUBLE_EQ((*result)->longitude, 10.75);
        } else if (c.wait >= 20) {
            // From 20 s on the attempt must have ended, so an empty result would be a failure
            // here.
            ASSERT_TRUE(result) << c.world.delaySeconds;
            EXPECT_EQ(result->error(), WeatherIssue::locationUnavailable());
        } else {
            // Before the time-out both outcomes count as not found: no answer yet, as with the 12
            // s delay, or an error from the service.
            EXPECT_TRUE(!result || !result->hasValue()) << c.world.delaySeconds;
        }
        clock.advance(60); // let anything left end before the next case
    }
    SimulatedPosition::shared().set({});
    SimulatedWorld::shared().reset();
    MainQueue::shared().removeAllWork();
}

TEST(SimulatedLocation, TheWorldFileGivesThePlace) {
    harbex::testing::TemporaryFolder folder;
    SimulatedPosition position;
    ASSERT_TRUE(position.load(
        folder.file("world.json", R"({"location": {"latitude": 48.86, "longitude": 2.35, "delaySeconds": 2}})")));
    EXPECT_EQ(position.state().latitude, 48.86);
    EXPECT_EQ(position.state().delaySeconds, 2);
    // A place is taken whole or not at all: the latitude is a valid number, but the text in
    // longitude discards both. The file still loads, and the place read before is cleared.
    ASSERT_TRUE(position.load(folder.file("half.json", R"({"location": {"latitude": 48.86, "longitude": "east"}})")));
    EXPECT_FALSE(position.state().latitude);
    // A file without a location also loads and leaves no place. Only a file that can't be read, as
    // below, makes load() return false.
    ASSERT_TRUE(position.load(folder.file("none.json", R"({"running": []})")));
    EXPECT_FALSE(position.state().latitude);
    EXPECT_FALSE(position.load(folder / "missing.json"));
}
