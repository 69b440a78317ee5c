/*
 * Computes calendar fields, period boundaries, date arithmetic and date text by driving ICU
 * through per-thread caches of open calendars and formatters. For calendar work a date is split
 * into whole seconds and a fraction, and only the whole part is set on the cached ICU calendar
 * before fields are read or changed. Calls on one thread for the same zone share that calendar, so
 * every operation first sets its own instant or clears the fields, and must read its result before
 * calling another operation. Formatting and parsing go through the formatter cache instead, and
 * zone lookup turns the environment or system files into a checked identifier that keys both
 * caches.
 */
#include "Foundation/Calendar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unicode/reldatefmt.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>
#include <unistd.h>
#include <unordered_map>

namespace harbex {

namespace {

// The first call has no buffer and only measures. It leaves an overflow error in `status`, and ICU
// functions return at once when handed a failed status, so it is reset before the second call.
// Malformed UTF-8 becomes U+FFFD instead of failing. The buffer is filled exactly, which yields
// ICU's "not terminated" warning; U_SUCCESS accepts warnings.
std::u16string utf16(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    std::u16string result(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(result.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                         nullptr, &status);
    return U_SUCCESS(status) ? result : std::u16string();
}

// The same measure-then-fill steps as utf16, in the other direction. The size has to be measured
// because one UTF-16 unit can take up to three bytes; an unpaired surrogate becomes U+FFFD.
std::string utf8(const UChar* text, int32_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t size = 0;
    u_strToUTF8WithSub(nullptr, 0, &size, text, length, 0xFFFD, nullptr, &status);
    std::string result(static_cast<std::size_t>(size), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(result.data(), size, &size, text, length, 0xFFFD, nullptr, &status);
    return U_SUCCESS(status) ? result : std::string();
}

// Ends the process, so calendarFor never returns null and its callers use the pointer unchecked.
[[noreturn]] void failICU(const char* what, UErrorCode status) {
    std::fprintf(stderr, "harbex: ICU could not %s (%s).\n", what, u_errorName(status));
    std::abort();
}

// These deleters let the caches own ICU handles: clearing a cache or ending its thread closes
// them.
struct CalendarCloser {
    void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};
struct FormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

constexpr std::size_t cacheLimit = 16; // entries per thread; a thread rarely uses more than two zones

// ICU calendars are neither thread safe nor cheap to open, so every thread
// keeps its own, one per zone. A call sets the instant first and reads what it
// needs before returning, so nested calls on the same thread cannot disturb it.
UCalendar* calendarFor(const TimeZone& zone, int firstWeekday) {
    thread_local std::unordered_map<std::string, std::unique_ptr<UCalendar, CalendarCloser>> cache;
    auto found = cache.find(zone.identifier());
    if (found == cache.end()) {
        // Clearing closes every calendar this thread holds, so a pointer from an earlier call must
        // not be kept across a call that may bring in a new zone.
        if (cache.size() >= cacheLimit)
            cache.clear();
        UErrorCode status = U_ZERO_ERROR;
        const std::u16string id = utf16(zone.identifier());
        UCalendar* calendar =
            ucal_open(id.data(), static_cast<int32_t>(id.size()), "en_US_POSIX", UCAL_GREGORIAN, &status);
        if (U_FAILURE(status))
            failICU("open a calendar", status);
        // Lenient resolving is what lets Calendar::date and dateBySettingTime roll out-of-range
        // fields over instead of failing.
        ucal_setAttribute(calendar, UCAL_LENIENT, 1);
        // With a minimum of one day, week 1 is the week that holds January 1, however short its
        // part in the new year.
        ucal_setAttribute(calendar, UCAL_MINIMAL_DAYS_IN_FIRST_WEEK, 1);
        // A wall time that happens twice is the first one; one that is skipped
        // moves forward by the gap (02:30 on a spring-forward day is 03:30).
        ucal_setAttribute(calendar, UCAL_REPEATED_WALL_TIME, UCAL_WALLTIME_FIRST);
        ucal_setAttribute(calendar, UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_LAST);
        found = cache.emplace(zone.identifier(), calendar).first;
    }
    UCalendar* calendar = found->second.get();
    // Set on every call because the cache key is the zone alone: two Calendars that differ only in
    // first weekday share this object.
    ucal_setAttribute(calendar, UCAL_FIRST_DAY_OF_WEEK, firstWeekday);
    return calendar;
}

// ICU recomputes instants from fields in whole milliseconds, so the fraction
// of a second travels beside it and is added back to results that keep it.
struct SplitDate {
    double wholeSeconds;
    double fraction;
};

// Floor, not truncation, keeps the fraction in 0 to 1 before 1970 too: -1.25 splits into -2 and
// 0.75, and adding them gives the date back.
SplitDate split(Date date) {
    const double whole = std::floor(date.secondsSince1970);
    return {whole, date.secondsSince1970 - whole};
}

// Replaces all the fields an earlier call left in the shared calendar.
void setInstant(UCalendar* calendar, double wholeSeconds) {
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar, wholeSeconds * 1000.0, &status);
}

// Reading the time makes ICU resolve the fields set since the last read. Results that fall on a
// whole second leave `fraction` at zero; `adding` passes back the one it split off.
Date instant(UCalendar* calendar, double fraction = 0) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = ucal_getMillis(calendar, &status);
    return Date(millis / 1000.0 + fraction);
}

// Values come in ICU's numbering: months from 0, weekdays from Sunday = 1, zone offsets in
// milliseconds. Callers convert where theirs differs.
int field(UCalendar* calendar, UCalendarDateFields which) {
    UErrorCode status = U_ZERO_ERROR;
    return ucal_get(calendar, which, &status);
}

// UCAL_YEAR is the year within its era and UCAL_MONTH starts at 0, so Calendar::component reads
// those two itself and uses this mapping for the others. `adding` uses it for every component,
// since only the unit matters there.
UCalendarDateFields icuField(Calendar::Component component) {
    switch (component) {
    case Calendar::Component::year: return UCAL_YEAR;
    case Calendar::Component::month: return UCAL_MONTH;
    case Calendar::Component::weekOfYear: return UCAL_WEEK_OF_YEAR;
    case Calendar::Component::day: return UCAL_DATE;
    case Calendar::Component::hour: return UCAL_HOUR_OF_DAY;
    case Calendar::Component::minute: return UCAL_MINUTE;
    case Calendar::Component::second: return UCAL_SECOND;
    }
    return UCAL_DATE;
}

// Sets every field below `component` to its first value: the start of the
// year, month, day, hour or minute that holds the instant already set.
void truncate(UCalendar* calendar, Calendar::Component component) {
    using C = Calendar::Component;
    // Below a second there are only milliseconds, so the wall-clock fields stay as they are.
    if (component == C::second) {
        ucal_set(calendar, UCAL_MILLISECOND, 0);
        return;
    }
    // Each test names the components that are larger than the field being reset. For a month,
    // 2024-03-15 14:25:40 keeps its month and becomes 2024-03-01 00:00:00. Weeks must not come
    // here, because no branch moves to the first weekday; dateInterval takes them through
    // startOfWeek.
    if (component == C::year)
        ucal_set(calendar, UCAL_MONTH, 0);
    if (component == C::year || component == C::month)
        ucal_set(calendar, UCAL_DATE, 1);
    if (component == C::year || component == C::month || component == C::day)
        ucal_set(calendar, UCAL_HOUR_OF_DAY, 0);
    if (component != C::minute)
        ucal_set(calendar, UCAL_MINUTE, 0);
    ucal_set(calendar, UCAL_SECOND, 0);
    ucal_set(calendar, UCAL_MILLISECOND, 0);
}

// Takes what follows the last "zoneinfo/", so "/usr/share/zoneinfo/posix/Europe/Paris" gives
// "Europe/Paris". The name is not checked here; callers pass it to TimeZone::named.
std::optional<std::string> zoneFromPath(std::string_view path) {
    constexpr std::string_view marker = "zoneinfo/";
    const std::size_t at = path.rfind(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view name = path.substr(at + marker.size());
    // Some distributions link into zoneinfo/posix/ or zoneinfo/right/.
    for (std::string_view prefix : {"posix/", "right/"}) {
        if (name.substr(0, prefix.size()) == prefix)
            name.remove_prefix(prefix.size());
    }
    return std::string(name);
}

// Nullopt means that TZ does not decide and current() goes on to the system files. A TZ that is
// set but unknown gives UTC instead, which ends the search.
std::optional<TimeZone> zoneFromEnvironment() {
    const char* value = std::getenv("TZ");
    if (!value)
        return std::nullopt;
    std::string_view text = value;
    // An empty TZ means UTC to the C library, and so it does here.
    if (text.empty())
        return TimeZone::utc();
    // POSIX lets a leading colon introduce an implementation-defined name, so ":Europe/Paris" is
    // read like "Europe/Paris". A lone ":" leaves nothing, which `named` refuses, and the result
    // is UTC.
    if (text.front() == ':')
        text.remove_prefix(1);
    // A path to a zone file: its name is what follows "zoneinfo/". Any other
    // file (TZ=/etc/localtime) leaves the answer to the system files.
    if (!text.empty() && text.front() == '/') {
        const auto name = zoneFromPath(text);
        if (!name)
            return std::nullopt;
        return TimeZone::named(*name).value_or(TimeZone::utc());
    }
    // A TZ the zone database does not know (a POSIX rule string) is UTC, as
    // the C library treats what it cannot read.
    return TimeZone::named(text).value_or(TimeZone::utc());
}

std::optional<TimeZone> zoneFromSystemFiles() {
    char target[PATH_MAX];
    // readlink writes no terminator, so the view below is built from the returned length. It
    // returns -1 when /etc/localtime is a plain copy and not a link; then the name can only come
    // from /etc/timezone.
    const ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
    if (length > 0) {
        if (auto name = zoneFromPath(std::string_view(target, static_cast<std::size_t>(length))))
            if (auto zone = TimeZone::named(*name))
                return zone;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    // Only the first line counts. A trailing space or carriage return makes `named` refuse it, and
    // current() then falls back to UTC.
    if (std::getline(file, line))
        return TimeZone::named(line);
    return std::nullopt;
}

// Some locales default to another calendar: with th_TH the year 2024 would come out as the
// Buddhist 2567. A locale that already carries an "@" part is passed on unchanged, so its own
// keywords decide.
std::string gregorianLocale(std::string_view locale) {
    std::string result(locale);
    if (result.find('@') == std::string::npos)
        result += "@calendar=gregorian";
    return result;
}

// Per thread, like the calendars: ICU formatters are not thread safe.
UDateFormat* formatterFor(const TimeZone& zone, std::string_view pattern, std::string_view locale) {
    thread_local std::unordered_map<std::string, std::unique_ptr<UDateFormat, FormatCloser>> cache;
    // All three parts shape the formatter, so all three are in the key. The NULs between them keep
    // different locale and pattern pairs from running together into the same key.
    std::string key = zone.identifier();
    key.append(1, '\0').append(locale).append(1, '\0').append(pattern);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second.get();
    // As in calendarFor, this closes every formatter of the thread, so a returned pointer is good
    // only until the next call here.
    if (cache.size() >= cacheLimit)
        cache.clear();
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string id = utf16(zone.identifier());
    const std::u16string pattern16 = utf16(pattern);
    UDateFormat* format =
        udat_open(UDAT_PATTERN, UDAT_PATTERN, gregorianLocale(locale).c_str(), id.data(),
                  static_cast<int32_t>(id.size()), pattern16.data(), static_cast<int32_t>(pattern16.size()), &status);
    // Unlike a calendar, a formatter depends on the caller's pattern, so failure is reported and
    // not fatal: format turns null into empty text and parse into nullopt. Nothing is cached, so
    // the same pattern is tried afresh next time.
    if (U_FAILURE(status))
        return nullptr;
    // Makes parse refuse impossible dates such as 2024-02-30, where Calendar::date would roll the
    // same fields over to March 1.
    udat_setLenient(format, false);
    return cache.emplace(std::move(key), format).first->second.get();
}

} // namespace

// MARK: - TimeZone

TimeZone TimeZone::utc() { return TimeZone("UTC"); }

TimeZone TimeZone::current() {
    if (auto zone = zoneFromEnvironment())
        return *zone;
    if (auto zone = zoneFromSystemFiles())
        return *zone;
    return utc();
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 64)
        return std::nullopt;
    // Only printable ASCII without spaces goes on to ICU, so each byte becomes exactly one UTF-16
    // unit.
    for (unsigned char c : identifier) {
        if (c <= ' ' || c >= 0x7F)
            return std::nullopt;
    }
    // The same names come again and again (the clock asks for the system's zone
    // at every build), and looking one up in the zone database is the dear part.
    thread_local std::string lastKnown;
    // Only names that ICU accepted are stored, so a match needs no further check.
    if (identifier == lastKnown)
        return TimeZone(lastKnown);
    const std::u16string id = utf16(identifier);
    UChar canonical[128];
    UBool isSystemID = false;
    UErrorCode status = U_ZERO_ERROR;
    // Used as a test only: the canonical name is dropped and the caller's spelling kept, so two
    // aliases of one zone compare unequal and get separate cached calendars. `isSystemID` is not
    // consulted, which lets custom IDs such as "GMT+02:00" pass as well.
    ucal_getCanonicalTimeZoneID(id.data(), static_cast<int32_t>(id.size()), canonical, 128, &isSystemID, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    lastKnown = identifier;
    return TimeZone(std::string(identifier));
}

// Writes the offset as an ICU custom ID: 19800 gives "GMT+05:30", and -12600 gives "GMT-03:30".
// The digits come from the magnitude, since dividing a negative number would put a minus sign into
// each part. Zero gives "GMT", which does not compare equal to utc(), because equality goes by
// identifier.
TimeZone TimeZone::fixed(int secondsFromGMT) {
    if (secondsFromGMT == 0)
        return TimeZone("GMT");
    const int magnitude = std::abs(secondsFromGMT);
    char text[32];
    // Seconds are written only when there are some: 3661 becomes "GMT+01:01:01".
    if (magnitude % 60 == 0) {
        std::snprintf(text, sizeof text, "GMT%c%02d:%02d", secondsFromGMT < 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60);
    } else {
        std::snprintf(text, sizeof text, "GMT%c%02d:%02d:%02d", secondsFromGMT < 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60, magnitude % 60);
    }
    return TimeZone(text);
}

// The standard offset and the daylight saving shift are separate ICU fields: Paris in July has
// 3600000 + 3600000 ms, which gives 7200. The first weekday passed here has no bearing on either.
int TimeZone::secondsFromGMT(Date date) const {
    UCalendar* calendar = calendarFor(*this, 1);
    setInstant(calendar, split(date).wholeSeconds);
    return (field(calendar, UCAL_ZONE_OFFSET) + field(calendar, UCAL_DST_OFFSET)) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    UCalendar* calendar = calendarFor(*this, 1);
    setInstant(calendar, split(date).wholeSeconds);
    return field(calendar, UCAL_DST_OFFSET) != 0;
}

// MARK: - Calendar

Calendar::Calendar(TimeZone zone, int firstWeekday) : zone(std::move(zone)) { setFirstWeekday(firstWeekday); }

// Anything outside 1 to 7 becomes Sunday, which keeps the modulo in startOfWeek valid.
void Calendar::setFirstWeekday(int weekday) { weekStart = weekday >= 1 && weekday <= 7 ? weekday : 1; }

DateComponents Calendar::components(Date date) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    const SplitDate parts = split(date);
    setInstant(calendar, parts.wholeSeconds);
    DateComponents result;
    // The extended year runs on through 0 and negative numbers before year 1, whereas UCAL_YEAR
    // would count up again in the earlier era.
    result.year = field(calendar, UCAL_EXTENDED_YEAR);
    result.month = field(calendar, UCAL_MONTH) + 1;
    result.day = field(calendar, UCAL_DATE);
    result.hour = field(calendar, UCAL_HOUR_OF_DAY);
    result.minute = field(calendar, UCAL_MINUTE);
    result.second = field(calendar, UCAL_SECOND);
    // Rounding can reach a full second: a fraction of 0.9999999996 gives 1000000000. The cap keeps
    // the field in range, since the seconds have already been read.
    result.nanosecond = std::min(static_cast<int>(std::lround(parts.fraction * 1e9)), 999'999'999);
    result.weekday = field(calendar, UCAL_DAY_OF_WEEK);
    return result;
}

int Calendar::component(Component component, Date date) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    setInstant(calendar, split(date).wholeSeconds);
    if (component == Component::year)
        return field(calendar, UCAL_EXTENDED_YEAR);
    if (component == Component::month)
        return field(calendar, UCAL_MONTH) + 1;
    return field(calendar, icuField(component));
}

int Calendar::weekday(Date date) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    setInstant(calendar, split(date).wholeSeconds);
    return field(calendar, UCAL_DAY_OF_WEEK);
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    // Without the clear, fields left by an earlier call, such as the weekday or the week of the
    // year, could compete with the ones set here when ICU resolves the date.
    ucal_clear(calendar);
    ucal_set(calendar, UCAL_EXTENDED_YEAR, components.year);
    ucal_set(calendar, UCAL_MONTH, components.month - 1);
    ucal_set(calendar, UCAL_DATE, components.day);
    ucal_set(calendar, UCAL_HOUR_OF_DAY, components.hour);
    ucal_set(calendar, UCAL_MINUTE, components.minute);
    ucal_set(calendar, UCAL_SECOND, components.second);
    ucal_set(calendar, UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    // The fields are resolved only here, so rollover happens at this point: month 13 of 2024
    // becomes January 2025.
    const UDate millis = ucal_getMillis(calendar, &status);
    if (U_FAILURE(status) || !std::isfinite(millis))
        return std::nullopt;
    // Nanoseconds are finer than ICU's milliseconds, so they are added after the conversion.
    return Date(millis / 1000.0 + components.nanosecond / 1e9);
}

Date Calendar::adding(Component component, int value, Date date) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    const SplitDate parts = split(date);
    setInstant(calendar, parts.wholeSeconds);
    UErrorCode status = U_ZERO_ERROR;
    // Unlike setting a field, ucal_add pins the day to the target month: February 29, 2024 plus
    // one year is February 28, 2025. A negative value goes back.
    ucal_add(calendar, icuField(component), value, &status);
    return instant(calendar, parts.fraction);
}

// The day comes from `date`, and its fraction of a second is dropped, so the result is a whole
// second. Values past the range roll over: hour 24 is midnight of the next day.
Date Calendar::dateBySettingTime(int hour, int minute, int second, Date date) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    setInstant(calendar, split(date).wholeSeconds);
    ucal_set(calendar, UCAL_HOUR_OF_DAY, hour);
    ucal_set(calendar, UCAL_MINUTE, minute);
    ucal_set(calendar, UCAL_SECOND, second);
    ucal_set(calendar, UCAL_MILLISECOND, 0);
    return instant(calendar);
}

Date Calendar::startOfDay(Date date) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    setInstant(calendar, split(date).wholeSeconds);
    // Where a clock change skips midnight, the skipped-time setting moves the result forward, so
    // the day starts at 01:00 after a one-hour gap.
    truncate(calendar, Component::day);
    return instant(calendar);
}

Date Calendar::startOfWeek(Date date) const {
    const Date dayStart = startOfDay(date);
    // Adding 7 keeps the difference from going negative. With weeks starting on Monday (2), a
    // Wednesday gives (4 - 2 + 7) % 7 = 2 days back, and a Sunday gives (1 - 2 + 7) % 7 = 6.
    const int daysIntoWeek = (weekday(dayStart) - weekStart + 7) % 7;
    // Adding days keeps midnight unless that day has no midnight; startOfDay settles it.
    return startOfDay(addingDays(-daysIntoWeek, dayStart));
}

Date Calendar::startOfMonth(Date date) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    setInstant(calendar, split(date).wholeSeconds);
    truncate(calendar, Component::month);
    return instant(calendar);
}

DateInterval Calendar::dateInterval(Component component, Date date) const {
    Date start;
    Date end;
    switch (component) {
    case Component::weekOfYear:
        start = startOfWeek(date);
        // The end is the start of the next period's first day, found through the calendar and not
        // by adding 7 * 86400, so a clock change inside the week is counted.
        end = startOfDay(addingDays(7, start));
        break;
    case Component::day:
        start = startOfDay(date);
        end = startOfDay(addingDays(1, start));
        break;
    default: {
        UCalendar* calendar = calendarFor(zone, weekStart);
        setInstant(calendar, split(date).wholeSeconds);
        truncate(calendar, component);
        // The start has to be read before `adding` runs, because that call sets a new instant on
        // this same cached calendar.
        start = instant(calendar);
        end = adding(component, 1, start);
        break;
    }
    }
    // The duration is real elapsed time: a day that loses an hour to a clock change lasts 82800
    // seconds, one that gains an hour 90000.
    return {start, end - start};
}

int Calendar::numberOfDaysInMonth(Date date) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    setInstant(calendar, split(date).wholeSeconds);
    UErrorCode status = U_ZERO_ERROR;
    // The actual maximum depends on the instant set above: 29 for February 2024, 28 for February
    // 2023.
    return ucal_getLimit(calendar, UCAL_DATE, UCAL_ACTUAL_MAXIMUM, &status);
}

bool Calendar::isSameDay(Date a, Date b) const { return daysBetween(a, b) == 0; }

bool Calendar::isDateInYesterday(Date date, Date now) const { return daysBetween(date, now) == 1; }

// ICU's Julian day number changes at local midnight, so time of day plays no part: 23:59 to 00:01
// the next day is 1, although two minutes apart. The first number is saved before the second
// instant is set, since both use the same calendar.
int Calendar::daysBetween(Date from, Date to) const {
    UCalendar* calendar = calendarFor(zone, weekStart);
    setInstant(calendar, split(from).wholeSeconds);
    const int fromDay = field(calendar, UCAL_JULIAN_DAY);
    setInstant(calendar, split(to).wholeSeconds);
    return field(calendar, UCAL_JULIAN_DAY) - fromDay;
}

std::string Calendar::format(Date date, std::string_view pattern, std::string_view locale) const {
    UDateFormat* format = formatterFor(zone, pattern, locale);
    if (!format)
        return {};
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    // The fraction stays in, so a pattern that asks for milliseconds can show them.
    const UDate millis = date.secondsSince1970 * 1000.0;
    const int32_t length = udat_format(format, millis, buffer, 256, nullptr, &status);
    // On overflow ICU still returns the full length needed, which sizes the second attempt; the
    // status must be reset or that call would do nothing.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        std::u16string larger(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        udat_format(format, millis, larger.data(), length, nullptr, &status);
        return U_SUCCESS(status) ? utf8(larger.data(), length) : std::string();
    }
    return U_SUCCESS(status) ? utf8(buffer, length) : std::string();
}

std::optional<Date> Calendar::parse(std::string_view text, std::string_view pattern, std::string_view locale) const {
    UDateFormat* format = formatterFor(zone, pattern, locale);
    if (!format)
        return std::nullopt;
    const std::u16string text16 = utf16(text);
    int32_t position = 0;
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = udat_parse(format, text16.data(), static_cast<int32_t>(text16.size()), &position, &status);
    // ICU stops where the pattern ends and ignores what follows, so the position is checked too:
    // "2024-05-01x" against "yyyy-MM-dd" stops at 10 of 11 and is refused. Both numbers count
    // UTF-16 units.
    if (U_FAILURE(status) || position != static_cast<int32_t>(text16.size()))
        return std::nullopt;
    return Date(millis / 1000.0);
}

std::string relativeAge(Date then, Date now) {
    // A `then` that lies in the future counts as age zero.
    const double age = std::max(0.0, now - then);
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // The order from largest to smallest matters, because the loop takes the first step that fits.
    // Months are a flat 30 days and years 365, so 364 days are 12 months. Under a minute nothing
    // matches and the count stays in seconds.
    static const Step steps[] = {
        {365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH}, {7 * 86400.0, UDAT_REL_UNIT_WEEK},
        {86400.0, UDAT_REL_UNIT_DAY},        {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE},
    };
    double count = std::floor(age);
    auto unit = UDAT_REL_UNIT_SECOND;
    for (const auto& step : steps) {
        if (age >= step.seconds) {
            // Ten days are 864000 seconds: too few for a month, and 864000 / 604800 rounds down to
            // 1 week.
            count = std::floor(age / step.seconds);
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale("en_US"), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    // A negative offset means the past. This ICU call prefers words where the locale has them, so
    // -1 day reads "yesterday".
    formatter.format(-count, unit, text, status);
    if (U_FAILURE(status))
        return {};
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace harbex
