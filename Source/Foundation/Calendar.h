#pragma once

#include "Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace harbex {

// A time zone by its identifier ("Europe/Paris", "UTC", "GMT+02:00").
// A plain value: copying it copies the identifier only.
class TimeZone {
public:
    static TimeZone utc();
    // The process's local zone: the TZ environment variable when it names a
    // zone, else /etc/localtime, else UTC. Read on every call so that a test
    // (or the user) changing TZ takes effect at once.
    static TimeZone current();
    // Nullopt when the identifier names no zone.
    static std::optional<TimeZone> named(std::string_view identifier);
    // A zone with a fixed offset and no daylight saving time.
    static TimeZone fixed(int secondsFromGMT);

    const std::string& identifier() const { return id; }
    int secondsFromGMT(Date date) const;
    bool isDaylightSavingTime(Date date) const;

    bool operator==(const TimeZone&) const = default;

private:
    explicit TimeZone(std::string identifier) : id(std::move(identifier)) {}
    std::string id;
};

// The fields of a date in a calendar. When building a date, missing time
// fields count as zero and weekday is ignored.
struct DateComponents {
    int year = 1970;
    int month = 1; // 1 = January
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int nanosecond = 0;
    int weekday = 0; // 1 = Sunday … 7 = Saturday; filled in by Calendar::components

    bool operator==(const DateComponents&) const = default;
};

struct DateInterval {
    Date start;
    double duration = 0; // seconds

    Date end() const { return start + duration; }
    // Half-open: the end belongs to the next interval.
    bool contains(Date date) const { return date >= start && date < end(); }
    bool operator==(const DateInterval&) const = default;
};

// The Gregorian calendar in a time zone. A plain value (a zone and a first
// weekday); every call works on its own ICU calendar for the calling thread,
// so a Calendar can be copied and used from any thread.
class Calendar {
public:
    enum class Component { year, month, weekOfYear, day, hour, minute, second };

    explicit Calendar(TimeZone zone = TimeZone::current(), int firstWeekday = 1);
    // The Gregorian calendar in the process's local zone, weeks starting on Sunday.
    static Calendar current() { return Calendar(); }

    const TimeZone& timeZone() const { return zone; }
    void setTimeZone(TimeZone newZone) { zone = std::move(newZone); }
    int firstWeekday() const { return weekStart; }
    void setFirstWeekday(int weekday); // 1 = Sunday … 7 = Saturday

    DateComponents components(Date date) const;
    int component(Component component, Date date) const;
    int weekday(Date date) const; // 1 = Sunday … 7 = Saturday
    // Out-of-range fields roll over (February 30 is March 2); nullopt only when
    // the fields describe no representable date.
    std::optional<Date> date(const DateComponents& components) const;

    // Calendar arithmetic: adding days, months or years keeps the wall-clock
    // time across daylight-saving changes; adding hours or smaller units adds
    // elapsed time. Months clamp to the last day ("Jan 31 + 1 month" is Feb 28).
    Date adding(Component component, int value, Date date) const;
    Date addingDays(int days, Date date) const { return adding(Component::day, days, date); }
    // The same day at the given wall-clock time (a skipped time resolves forward).
    Date dateBySettingTime(int hour, int minute, int second, Date date) const;

    Date startOfDay(Date date) const;
    Date startOfWeek(Date date) const;
    Date startOfMonth(Date date) const;
    // The day, week, month or year (or hour, minute, second) that contains the date.
    DateInterval dateInterval(Component component, Date date) const;
    int numberOfDaysInMonth(Date date) const; // the month's days are 1…this

    bool isSameDay(Date a, Date b) const;
    bool isDateInToday(Date date, Date now) const { return isSameDay(date, now); }
    bool isDateInYesterday(Date date, Date now) const;
    // Whole calendar days from the day of `from` to the day of `to` (negative when earlier).
    int daysBetween(Date from, Date to) const;

    // Local-time text with an ICU date pattern ("yyyy-MM-dd HH:mm:ss").
    // The POSIX locale keeps the digits and names fixed, whatever the user's settings.
    // Empty when ICU rejects the pattern.
    std::string format(Date date, std::string_view pattern, std::string_view locale = "en_US_POSIX") const;
    // The reverse of format; the whole text must match the pattern.
    std::optional<Date> parse(std::string_view text, std::string_view pattern,
                              std::string_view locale = "en_US_POSIX") const;

    bool operator==(const Calendar&) const = default;

private:
    TimeZone zone;
    int weekStart = 1;
};

// How long ago an instant was, in words ("5 minutes ago", "yesterday", "2 weeks ago"):
// the largest unit that fits, counted whole. Empty when ICU cannot format it.
std::string relativeAge(Date then, Date now);

} // namespace harbex
