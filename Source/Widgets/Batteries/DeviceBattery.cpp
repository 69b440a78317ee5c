/*
 * Turns raw accessory data into what the battery views show: one percentage for a device, a symbol
 * chosen from its kind and name, and an address form that different sources can share as a key.
 */
#include "Widgets/Batteries/DeviceBattery.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace harbex {

std::optional<int> DeviceBattery::percent() const {
    // Levels of 80 and 65 give 65, so the weakest part speaks for the whole device.
    if (levels.empty())
        return std::nullopt;
    int lowest = levels.front().percent;
    for (const auto& level : levels)
        lowest = std::min(lowest, level.percent);
    return lowest;
}

std::string deviceSymbol(const std::optional<std::string>& kind, std::string_view name) {
    std::string text = kind.value_or("") + " " + std::string(name);
    // Both kind and name are searched as one lower-case text: "AirPods Pro" hits "airpods pro"
    // before the shorter "airpods" can match.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // First match wins, so the more specific names come first.
    static const std::array<std::pair<const char*, const char*>, 15> rules{{
        {"airpods max", "airpodsmax"},
        {"airpods pro", "airpodspro"},
        {"airpods", "airpods"},
        {"mouse", "magicmouse"},
        {"trackpad", "rectangle.and.hand.point.up.left"},
        {"keyboard", "keyboard"},
        {"headphone", "headphones"},
        {"headset", "headphones"},
        {"speaker", "hifispeaker"},
        {"controller", "gamecontroller"},
        {"gamepad", "gamecontroller"},
        {"iphone", "iphone"},
        {"ipad", "ipad"},
        {"watch", "applewatch"},
        {"", "dot.radiowaves.left.and.right"},
    }};
    for (const auto& [pattern, result] : rules) {
        if (text.find(pattern) != std::string::npos)
            return result;
    }
    return "dot.radiowaves.left.and.right";
}

std::string normalizedAddress(std::string_view address) {
    std::string result;
    // Separators drop out, so "a4:5e-60" becomes "A45E60"; the unsigned type keeps bytes above 127
    // valid for isxdigit.
    for (unsigned char c : address) {
        if (std::isxdigit(c))
            result.push_back(char(std::toupper(c)));
    }
    return result;
}

} // namespace harbex
