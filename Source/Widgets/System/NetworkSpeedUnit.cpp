/*
 * Turns a rate in bits per second into text in the chosen unit, and maps units to and from their
 * stored names. Both number functions replace a non-finite rate with a dash, scale the rest,
 * choose the fraction digits from the scaled size and leave the formatting to ICU in the default
 * locale.
 */
#include "Widgets/System/NetworkSpeedUnit.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace harbex {

// Equal minimum and maximum digits make ICU pad as well as round, so 5 with two digits reads
// "5.00" in English. If ICU can't make a formatter, the plain printf text is used, without
// grouping.
std::string systemLocaleNumber(double value, int fractionDigits, bool grouping) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, value);
        return buffer;
    }
    format->setGroupingUsed(grouping);
    format->setMinimumFractionDigits(fractionDigits);
    format->setMaximumFractionDigits(fractionDigits);
    format->setRoundingMode(icu::NumberFormat::kRoundHalfUp); // ICU's half up is away from zero
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

namespace SpeedUnit {

const std::vector<NetworkSpeedUnit>& all() {
    static const std::vector<NetworkSpeedUnit> units{NetworkSpeedUnit::mbps, NetworkSpeedUnit::gbps,
                                                     NetworkSpeedUnit::kbps, NetworkSpeedUnit::megabytesPerSecond,
                                                     NetworkSpeedUnit::kilobytesPerSecond};
    return units;
}

std::string rawValue(NetworkSpeedUnit unit) {
    switch (unit) {
    case NetworkSpeedUnit::mbps: return "mbps";
    case NetworkSpeedUnit::gbps: return "gbps";
    case NetworkSpeedUnit::kbps: return "kbps";
    case NetworkSpeedUnit::megabytesPerSecond: return "megabytesPerSecond";
    case NetworkSpeedUnit::kilobytesPerSecond: return "kilobytesPerSecond";
    }
    return "mbps";
}

// Matches exactly, including case, so the label "Mbps" isn't found. A new unit must also be added
// to all(), or its stored name won't read back.
std::optional<NetworkSpeedUnit> fromRawValue(const std::string& raw) {
    for (NetworkSpeedUnit unit : all())
        if (rawValue(unit) == raw)
            return unit;
    return std::nullopt;
}

NetworkSpeedUnit fromSetting(const std::optional<std::string>& stored) {
    if (!stored)
        return NetworkSpeedUnit::mbps;
    return fromRawValue(*stored).value_or(NetworkSpeedUnit::mbps);
}

std::string label(NetworkSpeedUnit unit) {
    switch (unit) {
    case NetworkSpeedUnit::mbps: return "Mbps";
    case NetworkSpeedUnit::gbps: return "Gbps";
    case NetworkSpeedUnit::kbps: return "Kbps";
    case NetworkSpeedUnit::megabytesPerSecond: return "MB/s";
    case NetworkSpeedUnit::kilobytesPerSecond: return "KB/s";
    }
    return "Mbps";
}

double bitsPerUnit(NetworkSpeedUnit unit) {
    switch (unit) {
    case NetworkSpeedUnit::mbps: return 1e6;
    case NetworkSpeedUnit::gbps: return 1e9;
    case NetworkSpeedUnit::kbps: return 1e3;
    case NetworkSpeedUnit::megabytesPerSecond: return 8e6;
    case NetworkSpeedUnit::kilobytesPerSecond: return 8e3;
    }
    return 1e6;
}

namespace {
// Zero and negative rates both become plain 0, so no minus sign reaches the text.
double scaled(NetworkSpeedUnit unit, double bitsPerSecond) {
    return (bitsPerSecond <= 0 ? 0 : bitsPerSecond) / bitsPerUnit(unit);
}
} // namespace

// 94,300,000 bits per second gives "94.3" in Mbps, "11.79" in MB/s and "94,300" in Kbps in an
// English locale. The digits are chosen before rounding, so 9.996 Mbps reads "10.00".
std::string number(NetworkSpeedUnit unit, double bitsPerSecond) {
    if (!std::isfinite(bitsPerSecond))
        return dash;
    const double v = scaled(unit, bitsPerSecond);
    if (v == 0)
        return "0";
    int digits = 0;
    switch (unit) {
    case NetworkSpeedUnit::mbps:
    case NetworkSpeedUnit::gbps: digits = v >= 100 ? 0 : v >= 10 ? 1 : 2; break;
    case NetworkSpeedUnit::megabytesPerSecond: digits = v >= 1000 ? 0 : 2; break;
    case NetworkSpeedUnit::kbps:
    case NetworkSpeedUnit::kilobytesPerSecond: digits = 0; break;
    }
    return systemLocaleNumber(v, digits);
}

// Applies one digit rule to every unit, unlike number(): 11.7875 MB/s reads "11.8" here and
// "11.79" there.
std::string compactNumber(NetworkSpeedUnit unit, double bitsPerSecond) {
    if (!std::isfinite(bitsPerSecond))
        return dash;
    const double v = scaled(unit, bitsPerSecond);
    const int digits = v == 0 || v >= 100 ? 0 : v >= 10 ? 1 : 2;
    return systemLocaleNumber(v, digits);
}

} // namespace SpeedUnit
} // namespace harbex
