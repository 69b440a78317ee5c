/*
 * Turns clock events into stored bytes and back, and supplies the fixed strings for each kind.
 * Encoding writes one JSON object per event into an array; decoding parses the text, checks the
 * fields of each object and rebuilds the events, giving up at the first element that fails. Both
 * directions share the raw kind names, the field keys and the 2001 reference date, so a change on
 * one side has to be matched on the other.
 */
#include "Widgets/Clock/ClockEvent.h"

#include "Foundation/Json.h"

namespace harbex {

// These strings are what gets stored, so renaming one makes lists already saved with it
// undecodable. The return after the switch covers a value outside the enumerators.
std::string_view ClockEvent::rawValue(Kind kind) {
    switch (kind) {
    case Kind::alarm: return "alarm";
    case Kind::countdown: return "countdown";
    case Kind::reminder: return "reminder";
    }
    return "alarm";
}

// Runs rawValue backwards over allKinds, so a kind missing from that array would encode but not
// decode. The match is exact: "Alarm" finds nothing.
std::optional<ClockEvent::Kind> ClockEvent::kindFromRawValue(std::string_view raw) {
    for (Kind kind : allKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

std::string_view ClockEvent::displayName(Kind kind) {
    switch (kind) {
    case Kind::alarm: return "Alarm";
    case Kind::countdown: return "Countdown";
    case Kind::reminder: return "Reminder";
    }
    return "Alarm";
}

std::string_view ClockEvent::soundName(Kind kind) {
    switch (kind) {
    case Kind::alarm: return "Radar";
    case Kind::countdown: return "Glass";
    case Kind::reminder: return "Ping";
    }
    return "Glass";
}

PlistValue::Data encodeClockEvents(const std::vector<ClockEvent>& events) {
    Json array = Json::array();
    for (const ClockEvent& event : events) {
        Json object = {{"id", event.id.uuidString()},
                       {"kind", std::string(ClockEvent::rawValue(event.kind))},
                       {"title", event.title},
                       {"date", event.date.secondsSinceReferenceDate()},
                       {"repeatsDaily", event.repeatsDaily},
                       {"isEnabled", event.isEnabled}};
        // Without a duration the key is left out, which decodeEvent treats the same as null.
        if (event.duration)
            object["duration"] = *event.duration;
        array.push_back(std::move(object));
    }
    const std::string text = compactText(array);
    return PlistValue::Data(text.begin(), text.end());
}

namespace {

std::optional<ClockEvent> decodeEvent(const Json& object) {
    if (!object.is_object())
        return std::nullopt;
    // Yields a pointer into `object`, or null for a missing key, so absence and a wrong type can
    // be tested together below.
    auto field = [&](const char* key) -> const Json* {
        auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    };
    const Json* id = field("id");
    const Json* kind = field("kind");
    const Json* title = field("title");
    const Json* date = field("date");
    const Json* repeats = field("repeatsDaily");
    const Json* enabled = field("isEnabled");
    const Json* duration = field("duration");
    if (!id || !id->is_string() || !kind || !kind->is_string() || !title || !title->is_string() || !date ||
        !date->is_number() || !repeats || !repeats->is_boolean() || !enabled || !enabled->is_boolean())
        return std::nullopt;
    // Duration is the one optional field: missing or null leaves it empty, while any other
    // non-number rejects the event.
    if (duration && !duration->is_null() && !duration->is_number())
        return std::nullopt;
    auto uuid = UUID::parse(id->get<std::string>());
    auto eventKind = ClockEvent::kindFromRawValue(kind->get<std::string>());
    if (!uuid || !eventKind)
        return std::nullopt;
    ClockEvent event;
    event.id = *uuid;
    event.kind = *eventKind;
    event.title = title->get<std::string>();
    event.date = Date::fromReferenceDate(date->get<double>());
    event.repeatsDaily = repeats->get<bool>();
    event.isEnabled = enabled->get<bool>();
    if (duration && duration->is_number())
        event.duration = duration->get<double>();
    return event;
}

} // namespace

std::optional<std::vector<ClockEvent>> decodeClockEvents(const PlistValue::Data& bytes) {
    auto parsed = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    // An empty array gives an empty list, not nullopt. ClockEventsStore relies on the difference,
    // because it sets the stored bytes aside only when decoding fails.
    std::vector<ClockEvent> events;
    for (const Json& element : *parsed) {
        auto event = decodeEvent(element);
        if (!event)
            return std::nullopt;
        events.push_back(std::move(*event));
    }
    return events;
}

} // namespace harbex
