/*
 * Checks how kernel thermal files turn into one ThermalState, using a fake sysfs tree in a
 * temporary folder. The helpers write zones and throttle counters, a ThermalStateReader is pointed
 * at the folder, and its answer is compared. Zones are judged by their present temperature,
 * counters by their change since the previous read, so the order of reads within a test matters.
 * The last test follows the reading through ProcSystemReader into SystemMonitor.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/System/SystemMonitor.h"
#include "Widgets/System/ThermalState.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

using Trips = std::vector<std::pair<std::string, long>>; // (type, m°C)

// A thermal zone at `milli` m°C with its trip points.
void zone(harbex::testing::TemporaryFolder& root, int number, long milli, const Trips& trips,
          const char* mode = nullptr) {
    const std::string folder = "sys/class/thermal/thermal_zone" + std::to_string(number) + "/";
    root.file(folder + "type", "acpitz\n");
    root.file(folder + "temp", std::to_string(milli) + "\n");
    if (mode)
        root.file(folder + "mode", std::string(mode) + "\n");
    for (std::size_t i = 0; i < trips.size(); ++i) {
        root.file(folder + "trip_point_" + std::to_string(i) + "_type", trips[i].first + "\n");
        root.file(folder + "trip_point_" + std::to_string(i) + "_temp", std::to_string(trips[i].second) + "\n");
    }
}

class ThermalStateTests : public ::testing::Test {
protected:
    harbex::testing::TemporaryFolder root;

    // This member hides the free function of the same name, so the call needs the leading :: to
    // reach it.
    void zone(int number, long milli, const Trips& trips, const char* mode = nullptr) {
        ::zone(root, number, milli, trips, mode);
    }
    void throttleCount(int cpu, int count) {
        const std::string folder = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/thermal_throttle/";
        root.file(folder + "core_throttle_count", std::to_string(count) + "\n");
        root.file(folder + "core_power_limit_count", "999\n"); // power limits are not heat
    }
};

TEST_F(ThermalStateTests, NothingKnownIsUnknown) {
    EXPECT_EQ(ThermalStateReader(root.path).read(), ThermalState::unknown);
    // A zone without trip points is only a thermometer, and a disabled zone says nothing.
    zone(0, 90'000, {});
    // At 90 °C this zone is past its 80 °C trip and would read critical if its mode were ignored.
    zone(1, 90'000, {{"critical", 80'000}}, "disabled");
    root.file("sys/devices/system/cpu/cpu0/online", "1\n");
    EXPECT_EQ(ThermalStateReader(root.path).read(), ThermalState::unknown);
}

TEST(ThermalStateTripTests, TheHighestTripReachedInAnyZone) {
    // An unused trip reads 0 or below (−273.2 °C here) and never applies.
    const Trips trips{
        {"active", 50'000}, {"passive", 80'000}, {"hot", 95'000}, {"critical", 105'000}, {"critical", -273'200}};
    struct Case {
        long milli;
        ThermalState state;
    };
    // A trip counts from its exact temperature on: 50'000 already gives fair. 85'000 passes active
    // and passive, and the higher one decides, so serious.
    for (auto [milli, state] :
         {Case{45'000, ThermalState::nominal}, Case{50'000, ThermalState::fair}, Case{85'000, ThermalState::serious},
          Case{95'000, ThermalState::critical}, Case{110'000, ThermalState::critical}}) {
        harbex::testing::TemporaryFolder root;
        // This zone stays 60 °C below its trip, so the answer has to come from zone 1.
        zone(root, 0, 30'000, {{"passive", 90'000}});
        zone(root, 1, milli, trips);
        EXPECT_EQ(ThermalStateReader(root.path).read(), state) << milli;
    }
}

TEST_F(ThermalStateTests, ThrottleCountersThatRiseMeanSerious) {
    throttleCount(0, 3);
    throttleCount(1, 0);
    zone(0, 50'000, {{"active", 55'000}}); // below its trip, so far
    ThermalStateReader reader(root.path);
    // The first read has nothing to compare with and takes the counts 3 and 0 as its baseline.
    EXPECT_EQ(reader.read(), ThermalState::nominal) << "counts since boot say nothing about now";
    EXPECT_EQ(reader.read(), ThermalState::nominal);
    // One CPU is enough: CPU 1 goes from 0 to 1 while CPU 0 stays at 3.
    throttleCount(1, 1);
    EXPECT_EQ(reader.read(), ThermalState::serious);
    EXPECT_EQ(reader.read(), ThermalState::nominal) << "no new event since the last read";

    zone(0, 60'000, {{"active", 55'000}});
    EXPECT_EQ(reader.read(), ThermalState::fair) << "the files found at the first read are read again each time";
    // The zone alone still says fair at 60 °C; the rise from 3 to 4 says serious.
    throttleCount(0, 4);
    EXPECT_EQ(reader.read(), ThermalState::serious) << "the hotter answer wins";
}

TEST_F(ThermalStateTests, TheMonitorPublishesWhatTheMachineSays) {
    ManualClock clock;
    zone(0, 85'000, {{"passive", 80'000}});
    SystemMonitor withZones(std::make_shared<ProcSystemReader>(root.path), nullptr);
    EXPECT_EQ(withZones.thermalState(), ThermalState::unknown) << "before the first sample";
    withZones.sample();
    EXPECT_EQ(withZones.thermalState(), ThermalState::serious);

    harbex::testing::TemporaryFolder bare;
    SystemMonitor without(std::make_shared<ProcSystemReader>(bare.path), nullptr);
    without.sample();
    EXPECT_EQ(without.thermalState(), ThermalState::unknown);
    // The queue is shared by the whole process, so work left here could run after the local
    // monitors are gone.
    MainQueue::shared().removeAllWork();
}

} // namespace
