/*
 * Runs GeoClueLocationSource, through DeviceLocation, against a fake GeoClue service on a private
 * bus, and checks both the position it yields and the D-Bus calls it makes. startGeoClue publishes
 * the objects and the method answers; locate then runs the clock until the source reports or the
 * wait gives out. The location signal is emitted from a second thread, which has to be joined
 * before the fixture's members go. Where the private bus has no address the tests skip themselves.
 */
#include "Platform/DesktopBus.h"
#include "Support/PrivateBus.h"
#include "Widgets/Weather/DeviceLocation.h"
#include "Widgets/Weather/GeoClueLocationSource.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::weather;
using namespace harbex::testing;

namespace {

constexpr const char* clientPath = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* locationPath = "/org/freedesktop/GeoClue2/Location/1";
constexpr const char* clientInterface = "org.freedesktop.GeoClue2.Client";

// GeoClue on a private system bus: a manager that hands out one client, which
// reports a location once started, as the daemon does.
class GeoClueLocationSourceTests : public ::testing::Test {
protected:
    ManualClock clock;
    PrivateBus daemon;
    // Declared after daemon, since members are built in order and this one reads daemon.address.
    DesktopBus bus{DesktopBus::Kind::system, daemon.address};
    std::unique_ptr<FakeBusService> geoClue;
    std::thread reporter; // the daemon's report after Start, ended before the service goes

    // Runs before the members are destroyed. Destroying a thread that is still joinable ends the
    // process, and the thread uses the service behind geoClue. If Start was never called there is
    // nothing to join.
    void TearDown() override {
        if (reporter.joinable())
            reporter.join();
    }

    void startGeoClue(double latitude, double longitude) {
        geoClue =
            std::make_unique<FakeBusService>(daemon.address, std::vector<std::string>{"org.freedesktop.GeoClue2"});
        // ASSERT needs a function that returns void, which is why the service goes into a member
        // and is not returned.
        ASSERT_TRUE(geoClue->isRunning());
        geoClue->addObject(GeoClueLocationSource::managerPath, {{"org.freedesktop.GeoClue2.Manager", {}}});
        geoClue->addObject(clientPath, {{clientInterface,
                                         {{"DesktopId", BusValue::string("")},
                                          {"RequestedAccuracyLevel", BusValue::uint32(0)},
                                          {"Active", BusValue::makeBoolean(false)}}}});
        geoClue->addObject(locationPath, {{"org.freedesktop.GeoClue2.Location",
                                           {{"Latitude", BusValue::makeReal(latitude)},
                                            {"Longitude", BusValue::makeReal(longitude)},
                                            {"Accuracy", BusValue::makeReal(5000)}}}});
        geoClue->onMethod("org.freedesktop.GeoClue2.Manager", "GetClient",
                          [](const std::string&, const std::vector<BusValue>&) -> Expected<std::vector<BusValue>> {
                              return std::vector<BusValue>{BusValue::objectPath(clientPath)};
                          });
        // The thread gets its own copy of this plain pointer, valid for as long as geoClue owns
        // the service; the join in TearDown keeps to that.
        FakeBusService* service = geoClue.get();
        geoClue->onMethod(
            clientInterface, "Start",
            [this, service](const std::string&, const std::vector<BusValue>&) -> Expected<std::vector<BusValue>> {
                // The daemon answers, then reports the first location it finds.
                reporter = std::thread([service] {
                    // The signal carries the old and the new location path; "/" says there was no
                    // earlier one.
                    service->emit(clientPath, clientInterface, "LocationUpdated",
                                  {BusValue::objectPath("/"), BusValue::objectPath(locationPath)});
                });
                return std::vector<BusValue>{};
            });
        geoClue->onMethod(clientInterface, "Stop",
                          [](const std::string&, const std::vector<BusValue>&) -> Expected<std::vector<BusValue>> {
                              return std::vector<BusValue>{};
                          });
    }

    // An empty optional means that no answer came in time. A source that answers with a failure
    // gives a Result holding the error, so tests can tell the two apart.
    std::optional<DeviceLocation::Result> locate(GeoClueLocationSource& source) {
        DeviceLocation location(source);
        std::optional<DeviceLocation::Result> result;
        location.locate([&](DeviceLocation::Result found) { result = std::move(found); });
        if (!clock.runUntil([&] { return result.has_value(); }, 10))
            return std::nullopt;
        return result;
    }
};

TEST_F(GeoClueLocationSourceTests, ThePositionComesFromGeoClueAsItsClient) {
    if (daemon.address.empty())
        GTEST_SKIP() << "no dbus-daemon";
    startGeoClue(59.91, 10.75);
    GeoClueLocationSource source(&bus);
    const auto result = locate(source);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->hasValue());
    EXPECT_EQ(result->value().latitude, 59.91);
    EXPECT_EQ(result->value().longitude, 10.75);

    // It named us and asked for a city's accuracy before starting, and stopped after one position.
    ASSERT_EQ(geoClue->calls("Set").size(), 2u);
    // A property Set carries the interface, the property's name and its value, so argument 2 is
    // the value, wrapped in a variant.
    EXPECT_EQ(geoClue->calls("Set")[0].arguments[2].unwrapped(), BusValue::string("harbex"));
    EXPECT_EQ(geoClue->calls("Set")[1].arguments[2].unwrapped(), BusValue::uint32(4));
    EXPECT_EQ(geoClue->calls("Start").size(), 1u);
    // Stop may reach the service after the position has been handed over, so it is waited for and
    // not read at once.
    EXPECT_TRUE(clock.runUntil([&] { return geoClue->calls("Stop").size() == 1; }, 5));
    ASSERT_TRUE(source.lastPosition());
}

// Without GeoClue the weather says the location is unavailable: never a
// place of the simulated world.
TEST_F(GeoClueLocationSourceTests, WithoutGeoClueTheLocationIsUnavailable) {
    if (daemon.address.empty())
        GTEST_SKIP() << "no dbus-daemon";
    GeoClueLocationSource source(&bus);
    // startGeoClue was not called, so the bus is there but nobody owns the GeoClue name. The
    // source still has to answer: a timeout would fail the next check.
    const auto result = locate(source);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->hasValue());
    EXPECT_EQ(result->error(), WeatherIssue::locationUnavailable());
    EXPECT_FALSE(source.lastPosition());
}

} // namespace
