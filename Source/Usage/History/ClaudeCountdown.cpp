/*
 * Turns a moment into two short texts: how long it still is until then, and on which day and at
 * what time it falls. The first is plain arithmetic on seconds. The second lets the calendar
 * choose the wording and ICU write the parts in the locale's conventions. ICU's C interface works
 * in UTF-16, so the helpers convert the zone name and skeleton on the way in and the result on the
 * way out. An ICU failure ends as an empty string, not as an error.
 */
#include "Usage/History/ClaudeCountdown.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>
#include <vector>

namespace harbex {

namespace {

// UTF-8 never turns into more UTF-16 units than it has bytes, so the size plus a terminator is
// always enough. Malformed input gives an empty string.
std::u16string utf16(std::string_view text) {
    std::u16string result(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return result;
}

std::string utf8(const UChar* text, int32_t length) {
    std::string result(static_cast<std::size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &written, text, length, &status);
    result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(written) : 0);
    return result;
}

// Formats with a date formatter of the locale in the calendar's zone; either a
// time style or a pattern derived from a skeleton ("EEEE", "EEEEdMMM").
std::string format(Date date, const Calendar& calendar, std::string_view locale, const char* skeleton) {
    const std::string localeID(locale);
    const std::u16string zone = utf16(calendar.timeZone().identifier());
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* formatter = nullptr;
    if (!skeleton) {
        formatter = udat_open(UDAT_SHORT, UDAT_NONE, localeID.c_str(), reinterpret_cast<const UChar*>(zone.data()),
                              static_cast<int32_t>(zone.size()), nullptr, 0, &status);
    } else {
        // ICU calls do nothing once the status holds a failure, so one check after closing the
        // generator covers them all.
        UDateTimePatternGenerator* generator = udatpg_open(localeID.c_str(), &status);
        const std::u16string wanted = utf16(skeleton);
        UChar pattern[128];
        const int32_t length = udatpg_getBestPattern(generator, reinterpret_cast<const UChar*>(wanted.data()),
                                                     static_cast<int32_t>(wanted.size()), pattern, 128, &status);
        udatpg_close(generator);
        if (U_SUCCESS(status))
            formatter =
                udat_open(UDAT_PATTERN, UDAT_PATTERN, localeID.c_str(), reinterpret_cast<const UChar*>(zone.data()),
                          static_cast<int32_t>(zone.size()), pattern, length, &status);
    }
    if (U_FAILURE(status) || !formatter) {
        if (formatter)
            udat_close(formatter);
        return {};
    }
    UChar text[256];
    status = U_ZERO_ERROR;
    // ICU counts dates in milliseconds. A text that does not fit the 256 units sets a failure and
    // comes back empty.
    const int32_t length = udat_format(formatter, date.secondsSince1970 * 1000.0, text, 256, nullptr, &status);
    udat_close(formatter);
    return U_SUCCESS(status) ? utf8(text, std::min(length, 256)) : std::string();
}

} // namespace

std::optional<std::string> ClaudeCountdown::remaining(Date until, Date from) {
    const double seconds = until - from;
    // Written this way round so that NaN is turned away as well, before the cast to an integer.
    if (!(seconds > 0))
        return std::nullopt;
    // Rounded up, so the last second still reads "1m", and 3541 seconds become 60 minutes, "1h
    // 00m".
    const long long minutes = static_cast<long long>(std::ceil(seconds / 60));
    char text[64];
    if (minutes < 60) {
        std::snprintf(text, sizeof text, "%lldm", minutes);
    } else if (minutes < 1440) {
        std::snprintf(text, sizeof text, "%lldh %02lldm", minutes / 60, minutes % 60);
    } else {
        const long long days = minutes / 1440;
        // Leftover minutes are dropped: 3119 minutes give 2 days and 239 minutes, hence "2d 3h".
        const long long hours = minutes % 1440 / 60;
        if (hours == 0)
            std::snprintf(text, sizeof text, "%lldd", days);
        else
            std::snprintf(text, sizeof text, "%lldd %lldh", days, hours);
    }
    return std::string(text);
}

std::string ClaudeCountdown::resetDay(Date date, Date from, const Calendar& calendar, std::string_view locale) {
    const std::string time = format(date, calendar, locale, nullptr);
    if (calendar.isSameDay(date, from))
        return "today at " + time;
    if (calendar.isSameDay(date, calendar.addingDays(1, from)))
        return "tomorrow at " + time;
    const int days = calendar.daysBetween(from, date);
    const std::string day = format(date, calendar, locale, days < 7 ? "EEEE" : "EEEEdMMM");
    return day + " at " + time;
}

} // namespace harbex
