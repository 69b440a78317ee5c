#pragma once

#include "Platform/SimulatedWorld.h"
#include "UI/View.h"
#include "Widgets/Batteries/BatteryWidget.h"
#include "Widgets/Batteries/DeviceBattery.h"
#include "Widgets/Batteries/MacBattery.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

class BatteryWidgetPager;
class DeviceBatteryStore;
class SystemMonitor;

ui::Paint batteryPaint(const BatteryColor& color);
// How a page of the battery card arrives for a step in `direction` (+1 or −1).
ui::Transition pageTransition(bool vertical, int direction);

// The small horizontal battery: body, cap, a fill that follows the charge, a bolt while charging.
struct BatteryGlyph {
    int percent = 0;
    bool isCharging = false;
    bool isPluggedIn = false;
    double height = 12;

    double inset() const;
    double fillWidth() const;
    BatteryColor fillColor() const;
    std::string accessibilityLabel() const;
    ui::View body() const;
};

// A track circle, an arc for a fraction and an optional short text in the middle.
struct BatteryMiniRing {
    double fraction = 0;
    BatteryColor color;
    double diameter = 17;
    std::optional<std::string> inside;

    double lineWidth() const { return (inside ? 0.12 : 0.17) * diameter; }
    // The arc's share of the circle: none at 0 or less, at least 0.02, at most 1.
    double arc() const;
    ui::View body() const;
};

// A device's ring with its percentage inside.
struct BatteryRing {
    DeviceBattery device;
    double diameter = 27;
    ui::View body() const;
};

struct BatteryPageDots {
    int count = 0;
    int index = 0;
    double size = 3;
    bool vertical = false;
    bool visible = false;
    ui::View body() const;
};

// The dock tile: the computer's battery and every accessory, one page at a time.
struct BatteryWidgetCard {
    std::vector<DeviceBattery> devices;
    std::optional<MacBattery> battery;
    const BatteryWidgetPager& pager;
    Size size;
    ui::View body() const;
};

// Where the computer's power goes: charger, computer and battery in a row,
// joined by two lines on which dots run with the flow.
struct PowerFlow {
    MacBattery battery;
    double width = 262, height = 104; // the frame it is drawn in

    // Watts into the battery above 0.05 charge it, below −0.05 drain it.
    bool charging() const { return battery.batteryWatts && *battery.batteryWatts > 0.05; }
    bool discharging() const { return battery.batteryWatts && *battery.batteryWatts < -0.05; }
    std::string chargerText() const;
    std::string macText() const;
    std::string batteryText() const;
    ui::View body() const;
};

// The line between two nodes; while active, three dots cross it every 1.4 s.
struct FlowLine {
    bool active = false;
    bool reversed = false;
    ui::Paint color = Color::green;
    double width = 24, height = 88;
    // Names the line's dots in the popup (one name per line on screen).
    std::string name = "line";

    static constexpr double period = 1.4;
    // The dots move on their own, a step at a time: two points a step along a 24-point
    // line, slow enough that an open popup costs about what the idle dock costs (each
    // step is a frame of the popup's window, whatever little it repaints).
    static constexpr double stepsPerSecond = 8;
    struct Dot {
        double phase = 0, opacity = 0, x = 0; // x: the dot's leading edge
    };
    // Dot `index` (0…2) on a line `width` long at `seconds` since the reference date.
    static Dot dot(int index, double seconds, double width, bool reversed);
    ui::View body() const;
};

// The recent power draw: a filled curve under a yellow-to-orange line.
struct PowerChart {
    std::vector<double> history; // watts, oldest first
    // The largest reading; 1 when there is none or it is at most 1.
    double top() const;
    std::string peakText() const;
    ui::View body() const;
};

// The popup's content: the computer's battery card (or the no-battery card),
// then the accessories with their levels, the Bluetooth-access prompt and a footnote.
struct BatteryPopupContent {
    std::optional<MacBattery> battery;
    std::vector<DeviceBattery> accessories;
    PermissionStatus authorization = PermissionStatus::notDetermined;
    bool showCondition = true; // "batteryShowCondition"
    bool showCapacity = false; // "batteryShowMaximumCapacity"
    bool showCycles = false;   // "batteryShowCycleCount"
    std::function<void()> onRefresh;
    std::function<void()> onBluetoothSettings;
    std::function<void()> onAllowBluetooth;
    std::vector<double> powerHistory; // the system monitor's, in watts

    // The health rows that show: (label, value), in their fixed order.
    std::vector<std::pair<std::string, std::string>> healthRows() const;
    // The access prompt shows without access when an accessory lacks levels.
    bool showsAccessPrompt() const;
    ui::View body() const;
};

// Registers the battery kind's card and popup content with the widget frame
// (once, at start, before the dock draws).
// The popup's computer battery and power history come from `monitor` (the
// shared system monitor when none is given).
void registerBatteryWidget(DeviceBatteryStore& store, BatteryWidgetPager& pager, SystemMonitor* monitor = nullptr);

} // namespace harbex
