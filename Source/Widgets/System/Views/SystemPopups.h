#pragma once

#include "Foundation/Color.h"
#include "Foundation/UUID.h"
#include "UI/View.h"
#include "Widgets/System/DiskSpace.h"
#include "Widgets/System/NetworkSpeedUnit.h"
#include "Widgets/System/SpeedTest.h"
#include "Widgets/System/ThermalState.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class ConnectionMonitor;
class SystemMonitor;
class TemperatureMonitor;

// ---- Speed metric cell ---------------------------------------------------------

// One cell of the speed test's grid: the metric's title and its value, which
// rolls towards a newly measured figure while it sharpens and drops into place.
struct SpeedMetricCell {
    struct Content {
        enum class Kind { stale, live, measured, empty, waiting, failed };
        Kind kind = Kind::empty;
        double value = 0;
        UUID id; // measured only
        static Content stale(double v) { return {Kind::stale, v, {}}; }
        static Content live(double v) { return {Kind::live, v, {}}; }
        static Content measured(double v, UUID id) { return {Kind::measured, v, id}; }
        static Content empty() { return {}; }
        static Content waiting() { return {Kind::waiting, 0, {}}; }
        static Content failed() { return {Kind::failed, 0, {}}; }
        bool operator==(const Content& other) const {
            if (kind != other.kind)
                return false;
            if (kind == Kind::measured)
                return value == other.value && id == other.id;
            return kind == Kind::stale || kind == Kind::live ? value == other.value : true;
        }
    };

    // What the cell keeps while it is on screen, and how a measured value is
    // revealed: from the figure shown before, over 0.75 s on the curve
    // (0.16, 1)–(0.3, 1), or over 0.2 s easing out with Reduce Motion.
    struct Reveal {
        double shown = 0; // the figure when settled, or the reveal's end
        double from = 0;  // the reveal's start
        bool settled = true;
        std::optional<UUID> revealed;
        std::optional<double> startedAt; // seconds; set while a reveal runs
        bool reduceMotion = false;

        void follow(const Content& content, bool animated, double now, bool reducesMotion);
        struct Look {
            double number = 0, blur = 0, offset = 0, opacity = 1;
            bool running = false;
        };
        Look look(double now) const;
        static constexpr double duration = 0.75, reducedDuration = 0.2;
    };
    // The reveal's curve at a share of its time (0…1).
    static double revealProgress(double time);

    SpeedTest::Metric metric = SpeedTest::Metric::ping;
    Content content;
    NetworkSpeedUnit unit = NetworkSpeedUnit::mbps;
    bool isActive = false;
    bool reveals = false;

    static std::string title(SpeedTest::Metric metric);
    static std::string symbol(SpeedTest::Metric metric);
    static ui::Paint tint(SpeedTest::Metric metric);
    std::string format(double value) const; // the digits
    std::string caption() const;            // the unit's label, or "ms"

    // The cell with its reveal kept by the scene under the cell's identity.
    ui::View body() const;
    // The cell as it looks with `reveal` at `now` (tests and the PNG sheets).
    ui::View body(const Reveal& reveal, double now) const;
};

// ---- Network popup ----------------------------------------------------------------

// Everything the network popup shows, copied from the shared sources.
struct NetworkPopupData {
    double downloadRate = 0, uploadRate = 0; // bytes per second
    std::vector<double> downloadHistory, uploadHistory;
    bool isConnected = true, isExpensive = false, isConstrained = false;
    std::optional<std::string> hardware, identifier;
    std::string symbol = "wifi", summary = "Connected";
    SpeedTest::Phase phase;
    std::optional<SpeedTest::Measurement> current, stored, previous;
    std::optional<double> live;
    NetworkSpeedUnit unit = NetworkSpeedUnit::mbps;

    static NetworkPopupData of(const SystemMonitor& monitor, const ConnectionMonitor& connection,
                               const SpeedTest& test);
    bool isRunning() const {
        return phase.kind == SpeedTest::PhaseKind::starting || phase.kind == SpeedTest::PhaseKind::testing;
    }
};

struct NetworkPopup {
    NetworkPopupData data;
    bool resultShown = false;
    std::function<void()> back; // none: no "System" button
    std::function<void(bool)> setResultShown;
    std::function<void()> start, cancel, share;

    ui::View body() const;

    SpeedMetricCell::Content content(SpeedTest::Metric metric) const;
    SpeedMetricCell cell(SpeedTest::Metric metric) const;
    std::string statusText() const;
    bool showsSpeedTestCard() const { return resultShown || data.isRunning(); }
    bool offersLastResult() const;
    // The histories' common top: 1.2 × the largest sample, 1.2 when that is 1 B/s or less.
    static double historyTop(const std::vector<double>& download, const std::vector<double>& upload);
    // Whether a new popup opens with the speed-test card.
    static bool initialResultShown(bool keepVisible, bool wasShown, const NetworkPopupData& data);
    // "Dec 17, 2026, 4:52 PM"
    static std::string measurementDate(Date date);
};

// The network popup on the shared sources, with its card state kept by the
// scene and "networkSpeedResultShown" written as it changes. `share` gets the
// current measurement and the unit; `beep` sounds when there is nothing to share.
struct NetworkPopupHooks {
    std::function<void(const SpeedTest::Measurement&, NetworkSpeedUnit)> share;
    std::function<void()> beep;
};
ui::View liveNetworkPopup(SystemMonitor& monitor, ConnectionMonitor& connection, SpeedTest& test,
                          std::function<void()> back, NetworkPopupHooks hooks);

// ---- Temperature popup --------------------------------------------------------------

struct TemperaturePopup {
    std::optional<double> cpu, hottest;
    int sensorCount = 0;
    std::vector<double> history;
    bool hasRead = false;

    ui::View body() const;
    static ui::Paint color(double celsius);
    // The chart's top: the largest reading plus 5, at least 60; 65 when empty.
    static double chartTop(const std::vector<double>& history);
    // Minutes the history covers for the note: at least 1.
    static int minutes(std::size_t entries);
    std::string note() const;
};

// ---- System popup -----------------------------------------------------------------

// One ring card of the system popup's gauge row.
struct GaugeCard {
    std::string title;
    double fraction = 0;
    std::vector<Color> colors; // the arc's gradient stops; the last one glows
    std::string detail;
    ui::View body() const;
    // The whole percentage shown in the middle: the fraction clamped to 0…1.
    static int percent(double fraction);
};

struct SystemPopupData {
    double cpu = 0;
    int coreCount = 1;
    std::uint64_t memoryUsed = 0, memoryTotal = 0;
    double downloadRate = 0, uploadRate = 0;
    std::vector<double> cpuHistory, memoryHistory, downloadHistory, uploadHistory;
    DiskSpace disk;
    NetworkSpeedUnit unit = NetworkSpeedUnit::mbps;
    double uptime = 0; // seconds
    ThermalState thermalState = ThermalState::unknown;
    std::string version; // the operating system's version text

    static SystemPopupData of(const SystemMonitor& monitor);
};

struct SystemPopup {
    SystemPopupData data;
    bool hoveringNetwork = false;
    std::function<void()> showNetwork;
    std::function<void(bool)> hoverNetwork;

    // The overview page.
    ui::View body() const;
    std::vector<GaugeCard> gauges() const;
    // "Last 3 min" for 60 samples.
    static std::string chartSpan(std::size_t samples);
    // "0h 5m", "23h 59m", "3d 4h".
    static std::string uptime(double seconds);
    struct Thermal {
        std::string word, symbol;
        ui::Paint color;
    };
    static Thermal thermal(ThermalState state);
    // "Version 15.1 (Build 24B83)" reads "macOS 15.1 (Build 24B83)".
    static std::string versionText(std::string version);
};

// The system popup on the shared sampler: the overview, or the network page
// while the network card was clicked.
ui::View liveSystemPopup(SystemMonitor& monitor, ConnectionMonitor& connection, SpeedTest& test,
                         NetworkPopupHooks hooks);

// The temperature popup on the shared monitor, watching it while it shows.
ui::View liveTemperaturePopup(TemperatureMonitor& monitor);

} // namespace harbex
