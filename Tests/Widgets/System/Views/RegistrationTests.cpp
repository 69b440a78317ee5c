/*
 * Draws the registered system widgets from fixed readings and looks for a telling text in each.
 * The fake readers feed a SystemMonitor and a TemperatureMonitor, registerSystemWidgets ties both
 * to the shared registry, and views are then requested by kind. Sampling and registration come
 * before the first draw.
 */
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/System/SystemMonitor.h"
#include "Widgets/System/TemperatureMonitor.h"
#include "Widgets/System/Views/SystemViews.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;

// A four-core machine with 8 GB, a quarter of it taken by apps.
class FixedReader : public SystemReader {
public:
    std::optional<CpuTicks> cpuTicks() override { return CpuTicks{300, 100, 0, 600}; }
    std::optional<MemoryCounters> memory() override { return MemoryCounters{.internal = 2'147'483'648}; }
    // Without a connection the network widget has to say Offline.
    std::optional<NetworkBytes> networkBytes() override { return std::nullopt; }
    std::optional<NetworkConnection> primaryConnection() override { return std::nullopt; }
    std::uint64_t memoryTotal() override { return 8'589'934'592; }
    int coreCount() override { return 4; }
    std::vector<double> loadAverage() override { return {1.5, 1.25, 1.0}; }
};

class NoPower : public PowerSourceReader {
public:
    PowerSources read() override { return {}; }
};

class NoSensors : public TemperatureReader {
public:
    std::vector<double> dieTemperatures() override { return {}; }
};

TEST(SystemRegistrationTest, EveryKindDrawsFromTheSharedSources) {
    ManualClock clock;
    SystemMonitor monitor(std::make_shared<FixedReader>(), std::make_shared<NoPower>());
    monitor.sample();
    TemperatureMonitor temperatures(std::make_shared<NoSensors>());
    // The readings are handed over directly, as NoSensors delivers none. Their average is 65.9 °C
    // and the hottest is 70.2 °C.
    temperatures.apply({61.6, 70.2});
    registerSystemWidgets(monitor, temperatures);

    // The view is built and inspected at the same size, so the texts found are those laid out for
    // that widget size.
    auto draw = [](DockWidgetKind kind, Size size) {
        WidgetConfiguration configuration;
        configuration.kind = kind;
        return Inspector(WidgetRegistry::shared().view(configuration, size, std::nullopt, 1, 20, {.isPreview = true}),
                         size);
    };
    // The load is the first of the three averages, 1.5, written with two decimals.
    EXPECT_TRUE(draw(DockWidgetKind::cpu, {340, 104}).find("Load 1.50 · 4 cores"));
    EXPECT_TRUE(draw(DockWidgetKind::network, {220, 104}).find("Offline · Mbps"));
    EXPECT_TRUE(draw(DockWidgetKind::cpuTemperature, {220, 104}).find("Warm"));
    EXPECT_TRUE(draw(DockWidgetKind::activity, {340, 104}).find("Peak"));
    EXPECT_TRUE(draw(DockWidgetKind::disk, {104, 104}).find("Disk"));
    MainQueue::shared().removeAllWork();
}

} // namespace
} // namespace harbex
