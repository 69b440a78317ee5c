/*
 * Converts between instants held as seconds since 1970 and ISO 8601 text, and reads the system
 * clock. Parsing moves one index, `at`, through the text: small readers advance it and report a
 * mismatch, the ranges are checked once date and time are read, and the calendar date then becomes
 * a day count by arithmetic alone. Formatting goes the other way through gmtime_r. Neither
 * direction uses the process's time zone.
 */
#include "Foundation/Date.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace harbex {

Date Date::systemNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Date(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
}

std::string formatISO8601(Date date, bool fractionalSeconds) {
    // Rounding down rather than toward zero keeps the milliseconds from going negative before
    // 1970: -0.25 splits into -1 and 750, which prints as 23:59:59.750.
    double whole = std::floor(date.secondsSince1970);
    int millis = static_cast<int>(std::lround((date.secondsSince1970 - whole) * 1000));
    // Rounding can fill the second: 1.9996 gives 1000 ms, which three digits can't hold, so it
    // carries into second 2. The carry applies without fractional output too.
    if (millis == 1000) {
        whole += 1;
        millis = 0;
    }
    const time_t seconds = static_cast<time_t>(whole);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96];
    if (fractionalSeconds) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    return text;
}

namespace {

// Reads exactly `count` digits and leaves `at` just after them. On failure `at` and `value` may be
// partly advanced, so callers must give up rather than try another reading from there.
bool readDigits(std::string_view text, std::size_t& at, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

bool expect(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long daysFromCivil(int year, unsigned month, unsigned day) {
    // January and February count as the end of the previous year, so the leap day comes last and
    // one formula fits the month lengths. For 1970-01-01 the year becomes 1969, era 4, year of era
    // 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

std::optional<Date> parseISO8601(std::string_view text) {
    std::size_t at = 0;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, at, 4, year) || !expect(text, at, '-') || !readDigits(text, at, 2, month) ||
        !expect(text, at, '-') || !readDigits(text, at, 2, day))
        return std::nullopt;
    if (at >= text.size() || (text[at] != 'T' && text[at] != 't'))
        return std::nullopt;
    ++at;
    if (!readDigits(text, at, 2, hour) || !expect(text, at, ':') || !readDigits(text, at, 2, minute) ||
        !expect(text, at, ':') || !readDigits(text, at, 2, second))
        return std::nullopt;
    // The month is tested before daysInMonth uses it as a table index. Second 60 is let through
    // for leap seconds: 23:59:60 comes out as 00:00:00 of the next day.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;

    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        const std::size_t point = at++;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == point + 1)
            return std::nullopt;
        // Read as one decimal number so ".123" is the double nearest 0.123,
        // which summing digit by digit misses by a few units in the last place.
        std::from_chars(text.data() + point, text.data() + at, fraction);
    }

    int offsetSeconds = 0;
    if (at >= text.size())
        return std::nullopt;
    if (text[at] == 'Z' || text[at] == 'z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        int offsetHours, offsetMinutes;
        if (!readDigits(text, at, 2, offsetHours))
            return std::nullopt;
        if (at < text.size() && text[at] == ':')
            ++at;
        if (!readDigits(text, at, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The text gives local time, so the offset is subtracted to reach UTC: 12:00:00+02:00 becomes
    // 10:00:00Z.
    const double seconds = static_cast<double>(days) * 86400.0 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Date(seconds + fraction);
}

} // namespace harbex
