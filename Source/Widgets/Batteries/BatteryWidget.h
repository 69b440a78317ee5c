#pragma once

#include "Widgets/Batteries/DeviceBattery.h"
#include "Widgets/Batteries/MacBattery.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A colour of the battery views by meaning; the views turn it into paint.
struct BatteryColor {
    enum class Tint { primary, green, orange, red };
    Tint tint = Tint::primary;
    double opacity = 1;
    bool operator==(const BatteryColor&) const = default;

    static BatteryColor primary(double opacity = 1) { return {Tint::primary, opacity}; }
    static BatteryColor green() { return {Tint::green, 1}; }
    // Red at 10 % or less, orange at 20 % or less, unless charging.
    static BatteryColor forLevel(int percent, bool isCharging);
};

// The rules of the battery widget that need no drawing: which layout a size
// gets, how devices fall into pages, and the candidate texts of every name and
// value (longest first; the view shows the first that fits).
struct BatteryWidget {
    enum class Layout { small, medium, large };

    // One labelled value of the medium and large layouts.
    struct MediumItem {
        std::string id; // "battery", "state", "health", "left" or "right"
        std::vector<std::string> labels;
        std::vector<std::string> values;
        double fraction = 0;
        bool hasRing = false;
        BatteryColor color;
        BatteryColor valueColor;
        std::vector<std::string> detail;
        bool operator==(const MediumItem&) const = default;
    };

    // By the aspect ratio (longer side ÷ shorter side): below 1.5 small, below 3 medium, else large.
    static Layout layout(double width, double height);
    // Up to four devices a page, spread evenly: 5 make 3 + 2, 10 make 4 + 4 + 2.
    static std::vector<std::vector<DeviceBattery>> groups(const std::vector<DeviceBattery>& devices);
    // Device ids in the small and medium layouts, "group:0", "group:1" … in the large one.
    static std::vector<std::string> pageIDs(const std::vector<DeviceBattery>& devices, Layout layout);

    static std::vector<std::string> names(const DeviceBattery& device);
    static std::vector<MediumItem> items(const DeviceBattery& device, const std::optional<MacBattery>& battery,
                                         bool large);
    static std::vector<std::string> headerNames(const DeviceBattery& device, const std::optional<MacBattery>& battery);
    static std::vector<std::string> detailNames(const DeviceBattery& device, const std::optional<MacBattery>& battery);
};

} // namespace harbex
