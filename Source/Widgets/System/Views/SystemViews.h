#pragma once

#include "Dock/Widgets/WidgetStyle.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/System/DiskSpace.h"
#include "Widgets/System/NetworkSpeedUnit.h"
#include "Widgets/System/SystemReaders.h"
#include "Widgets/System/Views/SystemPopups.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class SystemMonitor;
class TemperatureMonitor;

// A circular gauge with the whole percentage (or a given text) and a caption in
// its middle; it fills a square of 0.66 × size.
struct Ring {
    double fraction = 0;
    ui::Paint color = ui::Style::accent;
    std::string label;
    std::optional<std::string> valueText;
    double size = 100;
    ui::View body() const;
};

// How a system card arranges itself in a size.
enum class SystemArrangement { tall, veryTall, small, medium, large };
SystemArrangement systemArrangement(Size size);
// The temperature, activity and disk cards: compact below 1.5 : 1 or when tall.
enum class MonitorArrangement { compact, medium, large };
MonitorArrangement monitorArrangement(Size size);

// "8.2 GB": binary multiples, one decimal below 100, never a word for zero.
std::string memoryBytes(std::uint64_t bytes);

// The values a system card draws, copied from the sampler on every draw.
struct SystemSnapshot {
    double cpu = 0, cpuUser = 0, cpuSystem = 0;
    int coreCount = 1;
    std::vector<double> cpuHistory, memoryHistory, downloadHistory, uploadHistory;
    std::uint64_t memoryUsed = 0, memoryTotal = 0, swapUsed = 0;
    std::uint64_t app = 0, wired = 0, compressed = 0, cached = 0;
    double downloadRate = 0, uploadRate = 0;
    std::uint64_t downloadTotal = 0, uploadTotal = 0;
    std::optional<NetworkConnection> connection;
    std::vector<double> loadAverage;
    std::string memoryPressure = "normal"; // normal, warning or critical
    double uptime = 0;                     // seconds since boot
    NetworkSpeedUnit speedUnit = NetworkSpeedUnit::mbps;
    DiskSpace disk;

    static SystemSnapshot of(const SystemMonitor& monitor);
    double memoryFraction() const;
    double networkScale() const;
};

// The system, cpu, memory and network card.
struct SystemWidgetCard {
    SystemSnapshot data;
    WidgetStyle style = WidgetStyle::overview;
    Size size;
    ui::View body() const;
    // Texts the card chooses between (first that fits), exposed for tests.
    std::vector<std::string> cpuDetail(bool large) const;
    std::vector<std::string> networkDetail(bool large) const;
    std::vector<std::string> overviewDetail(bool large) const;
    std::string loadHelp() const;
};

struct TemperatureCard {
    std::optional<double> cpu, hottest;
    std::vector<double> history;
    bool hasRead = false;
    Size size;
    ThermalState thermal = ThermalState::unknown;
    ui::View body() const;
    static std::string word(double celsius);
    static std::string text(double celsius);
    // The "Thermal" stat: "Normal", "Fair", "Serious", "Critical", or "—" while unknown.
    struct ThermalStat {
        std::string word;
        ui::Paint color;
    };
    static ThermalStat thermalStat(ThermalState state);
};

struct ActivityCard {
    SystemSnapshot data;
    Size size;
    ui::View body() const;
};

struct DiskCard {
    DiskSpace disk;
    std::vector<DiskVolume> volumes;
    Size size;
    ui::View body() const;
    DiskVolume startup() const;
    std::vector<DiskVolume> others() const;
};

// Registers the cards of system, cpu, memory, network, cpuTemperature,
// activity and disk with the widget frame (once, at start), and the system,
// network and temperature popups. The popups take the connection monitor and
// the speed test from their shared instances when they first show.
void registerSystemWidgets(SystemMonitor& monitor, TemperatureMonitor& temperatures, NetworkPopupHooks hooks = {});

} // namespace harbex
