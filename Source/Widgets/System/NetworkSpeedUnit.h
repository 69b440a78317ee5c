#include "Dock/Widgets/WidgetSettings.h"
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The user's unit for network speeds. Speeds are given in bits per second;
// byte rates are multiplied by 8 before they come here.
enum class NetworkSpeedUnit { mbps, gbps, kbps, megabytesPerSecond, kilobytesPerSecond };

namespace SpeedUnit {

inline constexpr const char* dash = "\u2014";

const std::vector<NetworkSpeedUnit>& all();
std::string rawValue(NetworkSpeedUnit unit);
std::optional<NetworkSpeedUnit> fromRawValue(const std::string& raw);
// A stored text that names no unit reads as megabits.
NetworkSpeedUnit fromSetting(const std::optional<std::string>& stored);
std::string label(NetworkSpeedUnit unit);
double bitsPerUnit(NetworkSpeedUnit unit);

// The number text for popups, speed-test cells and the share card.
std::string number(NetworkSpeedUnit unit, double bitsPerSecond);
// The shorter text for dock widgets and the menu bar.
std::string compactNumber(NetworkSpeedUnit unit, double bitsPerSecond);

} // namespace SpeedUnit

// The current locale's text of a number with exactly `fractionDigits` digits,
// halves away from zero.
std::string systemLocaleNumber(double value, int fractionDigits, bool grouping = true);

} // namespace harbex
