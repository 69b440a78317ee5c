#pragma once

#include "Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The short texts of the menu-bar segments, from what the widget families' stores
// publish. Percentages and temperatures round halves away from zero; a number
// that is not finite shows as "—" instead of stopping anything.
namespace MenuBarSegmentValues {

inline constexpr const char* dash = "\u2014";

// "42", or "—" for a non-finite value.
std::string wholeNumber(double value);

// CPU as a 0…1 fraction; memory used of total (0 when the total is 0).
std::string cpuPercent(double fraction);
std::string memoryPercent(std::uint64_t used, std::uint64_t total);
// "cpu", "memory", anything else both joined by two spaces.
std::string systemText(std::string_view detail, double cpu, std::uint64_t memoryUsed, std::uint64_t memoryTotal);
// Used of used + free, as `df` shows it (space reserved for the administrator
// is neither); 0 when nothing is known.
std::string diskPercent(std::uint64_t usedBytes, std::uint64_t freeBytes);

enum class NetworkSpeedUnit { mbps, gbps, kbps, megabytesPerSecond, kilobytesPerSecond };
std::string_view unitLabel(NetworkSpeedUnit unit);
// Bits per second in the unit: 0 decimals at 0 or from 100, 1 from 10, else 2.
std::string compactNumber(NetworkSpeedUnit unit, double bitsPerSecond);
// Rates in bytes per second, as the monitor reports them.
std::string networkText(std::string_view detail, double downloadBytesPerSecond, double uploadBytesPerSecond,
                        NetworkSpeedUnit unit);

struct Battery {
    int percent = 0;
    bool isCharging = false;
};
// The symbol after the percentage ("bolt.fill" while charging); without a
// battery "battery.0percent", whatever the symbol switch says.
std::optional<std::string> batterySymbol(const std::optional<Battery>& battery, bool showsSymbol);
std::string batteryText(const std::optional<Battery>& battery);

// "—°" before the first reading, "N/A" after one that gave nothing.
std::string temperatureText(std::optional<double> celsius, bool hasRead);

// Claude's five-hour reading wins over Codex's primary one whenever it exists; a
// reading whose window has reset counts as 0.
template <class ClaudeReading, class CodexReading>
std::optional<double> fiveHour(const std::optional<ClaudeReading>& claude, const std::optional<CodexReading>& codex,
                               Date at) {
    if (claude)
        return claude->hasReset(at) ? 0.0 : claude->percentage;
    if (codex)
        return codex->hasReset(at) ? 0.0 : codex->percentage;
    return std::nullopt;
}
// "42%", or with detail "left" "58% left"; "—" without a reading.
std::string aiUsageText(std::optional<double> percentage, std::string_view detail);

// The first line that is not empty; nothing for an empty note or detail "icon".
std::optional<std::string> noteText(std::string_view note, std::string_view detail);

std::string mediaText(std::string_view title, std::string_view artist, std::string_view detail);

// "Awake" while keep-awake is on, else how many of the toggles are on + " on".
std::string quickTogglesText(bool keepAwake, const std::vector<bool>& states);

struct MarketQuote {
    std::string shortName;
    double price = 0;
    std::optional<double> previousClose;
};
struct MarketText {
    std::string price;                 // "—" without a quote
    std::optional<std::string> change; // only with detail "priceChange" and previousClose > 0
    bool changeIsNegative = false;
};
MarketText marketText(const std::optional<MarketQuote>& firstQuote, std::string_view detail);
std::string marketPrice(double price);
std::string marketChange(double fraction);

} // namespace MenuBarSegmentValues
} // namespace harbex
