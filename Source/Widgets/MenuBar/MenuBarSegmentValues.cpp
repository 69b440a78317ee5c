/*
 * Formats readings into short segment texts, without keeping any state. Percentages and
 * temperatures go through wholeNumber, while prices and network speeds go through grouped, which
 * adds thousands commas. The detail strings select a variant, and one that a function does not
 * know falls through to its general form instead of failing.
 */
#include "Widgets/MenuBar/MenuBarSegmentValues.h"

#include <cmath>
#include <cstdio>

namespace harbex::MenuBarSegmentValues {
namespace {

std::string fixed(double value, int decimals) {
    // snprintf never writes past the buffer, so a longer number is cut at 63 characters. The
    // decimal separator follows the C locale, and grouped relies on it being a point.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Digits grouped by thousands, as the en locale writes prices.
std::string grouped(double value, int decimals) {
    // The sign is taken off first so that it is not counted as a digit, and put back at the end.
    std::string text = fixed(std::fabs(value), decimals);
    auto point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string rest = point == std::string::npos ? "" : text.substr(point);
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in "1234567" that is
        // before index 1 (6 left) and index 4 (3 left), giving "1,234,567". The test on i prevents
        // a leading comma in "123".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += ',';
        out += whole[i];
    }
    return (value < 0 ? "-" : "") + out + rest;
}

} // namespace

std::string wholeNumber(double value) {
    if (!std::isfinite(value))
        return dash;
    // Without this step printf would round an exact 2.5 to the even 2; here it gives "3".
    return fixed(std::round(value), 0); // std::round takes halves away from zero
}

// The fraction is not clamped: 0.37 gives "37%" and 1.5 gives "150%".
std::string cpuPercent(double fraction) { return wholeNumber(fraction * 100) + "%"; }

std::string memoryPercent(std::uint64_t used, std::uint64_t total) {
    // Dividing 0 by 0 would give NaN and show a dash.
    if (total == 0)
        return "0%";
    return wholeNumber(static_cast<double>(used) / static_cast<double>(total) * 100) + "%";
}

std::string systemText(std::string_view detail, double cpu, std::uint64_t memoryUsed, std::uint64_t memoryTotal) {
    const std::string cpuText = "CPU " + cpuPercent(cpu);
    const std::string ramText = "RAM " + memoryPercent(memoryUsed, memoryTotal);
    if (detail == "cpu")
        return cpuText;
    if (detail == "memory")
        return ramText;
    return cpuText + "  " + ramText;
}

std::string diskPercent(std::uint64_t usedBytes, std::uint64_t freeBytes) {
    // Converted before adding, so the sum cannot wrap round as 64-bit integers would. 300 used and
    // 100 free give 75%.
    const double whole = static_cast<double>(usedBytes) + static_cast<double>(freeBytes);
    if (whole <= 0)
        return "0%";
    return wholeNumber(static_cast<double>(usedBytes) / whole * 100) + "%";
}

std::string_view unitLabel(NetworkSpeedUnit unit) {
    switch (unit) {
    case NetworkSpeedUnit::mbps: return "Mbps";
    case NetworkSpeedUnit::gbps: return "Gbps";
    case NetworkSpeedUnit::kbps: return "Kbps";
    case NetworkSpeedUnit::megabytesPerSecond: return "MB/s";
    case NetworkSpeedUnit::kilobytesPerSecond: return "KB/s";
    }
    return "Mbps";
}

std::string compactNumber(NetworkSpeedUnit unit, double bitsPerSecond) {
    if (!std::isfinite(bitsPerSecond))
        return dash;
    // Bits per second in one unit; the byte units carry a factor of 8. 100,000,000 bits per second
    // is "100" in Mbps and "12.5" in MB/s.
    double divisor = 1'000'000;
    switch (unit) {
    case NetworkSpeedUnit::mbps: divisor = 1'000'000; break;
    case NetworkSpeedUnit::gbps: divisor = 1'000'000'000; break;
    case NetworkSpeedUnit::kbps: divisor = 1'000; break;
    case NetworkSpeedUnit::megabytesPerSecond: divisor = 8'000'000; break;
    case NetworkSpeedUnit::kilobytesPerSecond: divisor = 8'000; break;
    }
    const double value = std::max(0.0, bitsPerSecond) / divisor;
    // Chosen from the value before rounding, so 9.999 still gets two decimals and reads "10.00".
    const int decimals = value == 0 || value >= 100 ? 0 : value >= 10 ? 1 : 2;
    return grouped(value, decimals);
}

std::string networkText(std::string_view detail, double downloadBytesPerSecond, double uploadBytesPerSecond,
                        NetworkSpeedUnit unit) {
    // The monitor counts bytes; the formatter takes bits.
    const std::string down = "\u2193 " + compactNumber(unit, downloadBytesPerSecond * 8);
    const std::string up = "\u2191 " + compactNumber(unit, uploadBytesPerSecond * 8);
    // The unit is written once, after both rates: 1,250,000 bytes down and 125,000 up in Mbps give
    // "↓ 10.0  ↑ 1.00 Mbps".
    std::string text = detail == "down" ? down : detail == "up" ? up : down + "  " + up;
    return text + " " + std::string(unitLabel(unit));
}

std::optional<std::string> batterySymbol(const std::optional<Battery>& battery, bool showsSymbol) {
    // Must come before the switch test, so that a missing battery still shows a symbol when
    // symbols are off.
    if (!battery)
        return "battery.0percent";
    if (!showsSymbol)
        return std::nullopt;
    if (battery->isCharging)
        return "bolt.fill";
    // The limits lie about midway between the symbols' levels, so the nearest one is picked: 12
    // shows the empty symbol, 13 the 25 percent one.
    const int p = battery->percent;
    if (p <= 12)
        return "battery.0percent";
    if (p <= 37)
        return "battery.25percent";
    if (p <= 62)
        return "battery.50percent";
    if (p <= 87)
        return "battery.75percent";
    return "battery.100percent";
}

std::string batteryText(const std::optional<Battery>& battery) {
    return battery ? std::to_string(battery->percent) + "%" : std::string();
}

std::string temperatureText(std::optional<double> celsius, bool hasRead) {
    if (celsius)
        return wholeNumber(*celsius) + " \u00B0C";
    return hasRead ? "N/A" : std::string(dash) + "\u00B0";
}

std::string aiUsageText(std::optional<double> percentage, std::string_view detail) {
    if (!percentage)
        return dash;
    // Subtracts before rounding, so 42.5 used reads "43%" but "58% left".
    if (detail == "left")
        return wholeNumber(100 - *percentage) + "% left";
    return wholeNumber(*percentage) + "%";
}

std::optional<std::string> noteText(std::string_view note, std::string_view detail) {
    if (detail == "icon")
        return std::nullopt;
    std::size_t start = 0;
    // Allowing start to equal the size handles a trailing newline: the search finds nothing, end
    // equals start, and start moves past the size to end the loop. "\n\nmilk" skips two empty
    // lines and returns "milk"; a line of spaces counts as text.
    while (start <= note.size()) {
        auto end = note.find('\n', start);
        if (end == std::string_view::npos)
            end = note.size();
        if (end > start)
            return std::string(note.substr(start, end - start));
        start = end + 1;
    }
    return std::nullopt;
}

std::string mediaText(std::string_view title, std::string_view artist, std::string_view detail) {
    if (detail == "titleArtist" && !artist.empty())
        return std::string(title) + " \u00B7 " + std::string(artist);
    return std::string(title);
}

std::string quickTogglesText(bool keepAwake, const std::vector<bool>& states) {
    if (keepAwake)
        return "Awake";
    int on = 0;
    for (bool state : states)
        on += state ? 1 : 0;
    return std::to_string(on) + " on";
}

std::string marketPrice(double price) {
    if (!std::isfinite(price))
        return dash;
    const double magnitude = std::fabs(price);
    // Larger prices get fewer decimals: 1234.56 gives "1,235", 12.5 gives "12.50" and 0.1234 stays
    // "0.1234". Going by magnitude treats negative prices alike.
    return grouped(price, magnitude >= 1000 ? 0 : magnitude >= 10 ? 2 : 4);
}

std::string marketChange(double fraction) {
    if (!std::isfinite(fraction))
        return dash;
    // The absolute value keeps grouped from adding its own hyphen after the sign written here.
    // -0.025 gives "−2.50%", and 0 gives "+0.00%".
    return std::string(fraction >= 0 ? "+" : "\u2212") + grouped(std::fabs(fraction) * 100, 2) + "%";
}

MarketText marketText(const std::optional<MarketQuote>& firstQuote, std::string_view detail) {
    if (!firstQuote)
        return {dash, std::nullopt, false};
    MarketText text{firstQuote->shortName + " " + marketPrice(firstQuote->price), std::nullopt, false};
    // A previous close of zero or less gives no change text, which also keeps the division below
    // from dividing by zero. From 100 to 110 the fraction is 0.1, shown as "+10.00%".
    if (detail == "priceChange" && firstQuote->previousClose && *firstQuote->previousClose > 0) {
        const double fraction = (firstQuote->price - *firstQuote->previousClose) / *firstQuote->previousClose;
        text.change = marketChange(fraction);
        text.changeIsNegative = fraction < 0;
    }
    return text;
}

} // namespace harbex::MenuBarSegmentValues
