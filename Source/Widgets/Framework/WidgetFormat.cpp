/*
 * Turns raw numbers into the short texts the cards show. Fractions and durations go through one
 * checked rounding helper, and a value it cannot convert becomes the placeholder instead of an
 * undefined cast. Byte counts are scaled first and then handed to ICU, so separators follow the
 * user's locale.
 */
#include "Widgets/Framework/WidgetFormat.h"

#include <cmath>
#include <memory>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace harbex::WidgetFormat {

std::optional<std::int64_t> roundedHalfAwayFromZero(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value); // halves away from zero
    // 2^63 is exactly representable; anything at or beyond it has no int64.
    constexpr double limit = 9223372036854775808.0;
    // The test is lopsided because -2^63 itself fits an int64 while +2^63 does not.
    if (rounded >= limit || rounded < -limit)
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::string percent(double fraction) {
    if (!std::isfinite(fraction))
        return placeholder;
    // The range is clamped before scaling: 1.7 gives "100%" and -0.2 gives "0%".
    const double clamped = fraction <= 0 ? 0 : std::min(fraction, 1.0);
    const auto whole = roundedHalfAwayFromZero(clamped * 100);
    if (!whole)
        return placeholder;
    return std::to_string(*whole) + "%";
}

namespace {

std::string localeNumber(double value, int fractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format) {
        // Without an ICU formatter the number is still shown, only without grouping.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, value);
        return buffer;
    }
    format->setMinimumFractionDigits(fractionDigits);
    format->setMaximumFractionDigits(fractionDigits);
    format->setRoundingMode(icu::NumberFormat::kRoundHalfUp); // half up in ICU means away from zero
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string diskBytes(std::uint64_t bytes) {
    static constexpr const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    double number = static_cast<double>(bytes);
    int index = 0;
    // The unit is chosen before rounding, so 999 999 stops at 999.999 KB and the later rounding
    // makes it 1,000 KB, not 1 MB. The index bound keeps huge counts in PB.
    while (number >= 1000 && index < 5) {
        number /= 1000;
        ++index;
    }
    // Keeps about three significant digits: 1.50, 15.0, 150. Plain bytes never get decimals.
    const int digits = index == 0 || number >= 100 ? 0 : number >= 10 ? 1 : 2;
    return localeNumber(number, digits) + " " + units[index];
}

std::string duration(double seconds) {
    if (!std::isfinite(seconds))
        return placeholder;
    // Cuts off part minutes instead of rounding, so 119 seconds reads "1m".
    const double minutesExact = std::trunc(seconds / 60);
    const auto minutes = roundedHalfAwayFromZero(minutesExact); // already whole; guards the range
    if (!minutes)
        return placeholder;
    const std::int64_t m = *minutes;
    if (m < 60)
        return std::to_string(m) + "m";
    if (m < 1440)
        return std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m";
    // From one day up the minutes are dropped: 1500 minutes is 1 day and 60 left over, giving "1d
    // 1h".
    return std::to_string(m / 1440) + "d " + std::to_string((m % 1440) / 60) + "h";
}

} // namespace harbex::WidgetFormat
