#include "Widgets/Clock/ClockTime.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace harbex::ClockTime {

namespace {

std::unique_ptr<icu::Calendar> calendarIn(const TimeZone& zone) {
    // Loading a zone's rules costs far more than copying a calendar that has
    // them, and the clock card asks at every build: each thread keeps one
    // calendar per zone and hands out copies.
    thread_local std::map<std::string, std::unique_ptr<icu::Calendar>> prototypes;
    auto found = prototypes.find(zone.identifier());
    if (found == prototypes.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto calendar = std::make_unique<icu::GregorianCalendar>(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())), status);
        if (U_FAILURE(status))
            return nullptr;
        // A wall time inside a spring-forward gap means the first moment after the
        // gap; one inside a fall-back overlap means its first occurrence.
        calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        // Zones come from the user's few clocks; a bound keeps a long session's count small anyway.
        if (prototypes.size() >= 64)
            prototypes.clear();
        found = prototypes.emplace(zone.identifier(), std::move(calendar)).first;
    }
    return std::unique_ptr<icu::Calendar>(found->second->clone());
}

std::string clockText(long long seconds) {
    char buffer[64];
    if (seconds < 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", (seconds / 60) % 60, seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return buffer;
}

long long wholeSecondsUp(double seconds) {
    if (!(seconds > 0))
        return 0;
    // Far beyond any countdown; keeps the conversion defined.
    constexpr double limit = 1e15;
    return static_cast<long long>(std::ceil(std::min(seconds, limit)));
}

} // namespace

Date nextOccurrence(Date time, Date after, const TimeZone& zone) {
    auto calendar = calendarIn(zone);
    if (!calendar)
        return time;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(time.secondsSince1970 * 1000.0, status);
    const int hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    const int minute = calendar->get(UCAL_MINUTE, status);
    if (U_FAILURE(status))
        return time;

    calendar->setTime(after.secondsSince1970 * 1000.0, status);
    const int year = calendar->get(UCAL_YEAR, status);
    const int month = calendar->get(UCAL_MONTH, status);
    const int day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return time;
    // Today, tomorrow, and a spare day for zones that skip a whole day.
    for (int offset = 0; offset < 3; ++offset) {
        calendar->clear();
        calendar->set(year, month, day + offset, hour, minute, 0);
        const UDate candidate = calendar->getTime(status);
        if (U_FAILURE(status))
            return time;
        const Date result(candidate / 1000.0);
        if (result > after)
            return result;
    }
    return time;
}

std::string remaining(Date until, Date from) { return clockText(wholeSecondsUp(until - from)); }

std::string format(double seconds) { return clockText(wholeSecondsUp(seconds)); }

std::string shortTime(Date date, const TimeZone& zone) {
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    if (!formatter)
        return {};
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())));
    icu::UnicodeString text;
    formatter->format(date.secondsSince1970 * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

namespace {

icu::Locale localeNamed(const std::string& locale) {
    return locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
}

} // namespace

std::string uppercased(const std::string& text, const std::string& locale) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toUpper(localeNamed(locale));
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

namespace {

// Pattern generators are slow to make; views ask for the same few skeletons
// at every redraw, so each thread keeps the answers by locale and skeleton,
// and one generator per locale for the skeletons it has not seen yet.
icu::UnicodeString bestPattern(const std::string& skeleton, const icu::Locale& where) {
    thread_local std::map<std::string, icu::UnicodeString> cache;
    thread_local std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    const std::string key = std::string(where.getName()) + "|" + skeleton;
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    UErrorCode status = U_ZERO_ERROR;
    auto& generator = generators[where.getName()];
    if (!generator) {
        generator.reset(icu::DateTimePatternGenerator::createInstance(where, status));
        if (U_FAILURE(status) || !generator) {
            generator.reset();
            return {};
        }
    }
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    if (U_FAILURE(status))
        return {};
    cache.emplace(key, pattern);
    return pattern;
}

// Whether text in `pattern` stays the same for a whole minute: no seconds or
// their fractions among its fields (quoted text is literal).
bool showsNoSeconds(const icu::UnicodeString& pattern) {
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u's' || c == u'S' || c == u'A'))
            return false;
    }
    return true;
}

// A formatter costs far more to make than to use, and a clock card formats the
// same few patterns in the same zone at every rebuild of the dock (each pointer
// move over a magnifying bar): each thread keeps them by locale, zone and pattern.
// A pattern without seconds keeps its last text for the rest of that minute: the
// dock's rebuilds and the open popups ask for it many times a minute, and the
// text changes once.
// (Today's zones are all whole minutes from UTC, so their minutes start on UTC's.)
struct KeptFormatter {
    std::unique_ptr<icu::SimpleDateFormat> format;
    bool byMinute = false;
    double minute = -1;
    std::string text;
};

KeptFormatter* formatterFor(const icu::UnicodeString& pattern, const TimeZone& zone, const icu::Locale& where) {
    thread_local std::map<std::string, KeptFormatter> cache;
    std::string key = std::string(where.getName()) + "|" + zone.identifier() + "|";
    pattern.toUTF8String(key);
    if (auto found = cache.find(key); found != cache.end())
        return &found->second;
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
    if (U_FAILURE(status))
        return nullptr;
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())));
    // Zones and patterns come from the user's few clocks; a bound keeps a long session's count small anyway.
    if (cache.size() >= 64)
        cache.clear();
    return &cache.emplace(std::move(key), KeptFormatter{std::move(formatter), showsNoSeconds(pattern)}).first->second;
}

std::string formatted(const icu::UnicodeString& pattern, Date date, const TimeZone& zone, const icu::Locale& where) {
    KeptFormatter* kept = formatterFor(pattern, zone, where);
    if (!kept)
        return {};
    const double minute = std::floor(date.secondsSince1970 / 60);
    if (kept->byMinute && kept->minute == minute)
        return kept->text;
    icu::UnicodeString text;
    kept->format->format(date.secondsSince1970 * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    if (kept->byMinute) {
        kept->minute = minute;
        kept->text = result;
    }
    return result;
}

} // namespace

std::string skeletonText(Date date, const TimeZone& zone, const std::string& skeleton, const std::string& locale) {
    const icu::Locale where = localeNamed(locale);
    const icu::UnicodeString pattern = bestPattern(skeleton, where);
    return pattern.isEmpty() ? std::string() : formatted(pattern, date, zone, where);
}

bool isTwelveHour(const std::string& locale) { return bestPattern("j", localeNamed(locale)).indexOf(u'a') >= 0; }

std::string hourAndMinute(Date date, const TimeZone& zone, const std::string& locale) {
    const icu::Locale where = localeNamed(locale);
    icu::UnicodeString pattern = bestPattern("jmm", where);
    if (pattern.isEmpty())
        pattern = "H:mm";
    // Drop the marker and the spaces (plain or narrow no-break) that join it to the time.
    pattern.findAndReplace(icu::UnicodeString("a"), icu::UnicodeString());
    pattern.trim();
    while (!pattern.isEmpty() && (pattern.charAt(0) == 0x202F || pattern.charAt(0) == 0x00A0))
        pattern.remove(0, 1);
    while (!pattern.isEmpty() &&
           (pattern.charAt(pattern.length() - 1) == 0x202F || pattern.charAt(pattern.length() - 1) == 0x00A0))
        pattern.truncate(pattern.length() - 1);
    pattern.trim();
    return formatted(pattern, date, zone, where);
}

std::string amPmSymbol(Date date, const TimeZone& zone, const std::string& locale) {
    // The clock card asks at every build: each thread keeps a locale's two
    // names, which cost far more to load than to look up.
    struct Names {
        bool loaded = false;
        std::string am, pm;
    };
    thread_local std::map<std::string, Names> cache;
    const icu::Locale where = localeNamed(locale);
    Names& names = cache[where.getName()];
    if (!names.loaded) {
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(where, status);
        int32_t count = 0;
        const icu::UnicodeString* strings = U_SUCCESS(status) ? symbols.getAmPmStrings(count) : nullptr;
        if (U_SUCCESS(status) && count >= 2 && strings) {
            strings[0].toUTF8String(names.am);
            strings[1].toUTF8String(names.pm);
        } else {
            names.am = "AM";
            names.pm = "PM";
        }
        names.loaded = true;
    }
    const auto calendar = calendarIn(zone);
    if (!calendar)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date.secondsSince1970 * 1000.0, status);
    const int hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    if (U_FAILURE(status))
        return {};
    return hour > 11 ? names.pm : names.am;
}

std::vector<std::string> veryShortWeekdaySymbols(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(localeNamed(locale), status);
    std::vector<std::string> result;
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        const icu::UnicodeString* names =
            symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
        // ICU's list starts with an empty entry so that Sunday is at index 1.
        for (int32_t i = 1; i < count && names; ++i) {
            std::string name;
            names[i].toUTF8String(name);
            result.push_back(name);
        }
    }
    if (result.size() != 7)
        result = {"S", "M", "T", "W", "T", "F", "S"};
    return result;
}

} // namespace harbex::ClockTime
