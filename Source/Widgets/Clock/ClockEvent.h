#pragma once

#include "Foundation/Date.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UUID.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// One of the application's own alarms, countdowns or one-off reminders.
struct ClockEvent {
    enum class Kind { alarm, countdown, reminder };
    static constexpr std::array<Kind, 3> allKinds{Kind::alarm, Kind::countdown, Kind::reminder};

    UUID id;
    Kind kind = Kind::alarm;
    std::string title;
    Date date;                 // when it fires next
    bool repeatsDaily = false; // alarms only
    bool isEnabled = true;
    std::optional<double> duration; // countdowns only: whole minutes × 60

    bool operator==(const ClockEvent&) const = default;

    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);
    // "Alarm", "Countdown", "Reminder": the name that stands in for an empty title.
    static std::string_view displayName(Kind kind);
    // "Radar", "Glass", "Ping".
    static std::string_view soundName(Kind kind);
};

// The stored form: the UTF-8 JSON text of an array, dates in seconds since 2001.
PlistValue::Data encodeClockEvents(const std::vector<ClockEvent>& events);
// All or nothing: one element that does not decode rejects the whole array.
std::optional<std::vector<ClockEvent>> decodeClockEvents(const PlistValue::Data& bytes);

} // namespace harbex
