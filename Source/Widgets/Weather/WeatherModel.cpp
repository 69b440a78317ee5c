/*
 * Picks the coming hours out of a snapshot, turns issues, weather codes and temperatures into
 * display text, and converts snapshots to and from their stored JSON. The converters work in
 * pairs: what toJson and its helpers write under a key, snapshotFromJson and its helpers read back
 * under the same key, so a change to a field has to be made on both sides. Decoding is all or
 * nothing: a required value that is missing or of the wrong kind, at whatever depth, makes the
 * result empty instead of partly filled. The functions share no state, so no order of calls is
 * needed beyond that nesting.
 */
#include "Widgets/Weather/WeatherModel.h"

#include <cmath>

namespace harbex::weather {

// Takes the first `count` matches in stored order without sorting, so the result is chronological
// only if `hourly` is. A missing list or a count of zero or less gives an empty result.
std::vector<HourlyForecast> WeatherSnapshot::upcomingHours(Date from, int count) const {
    std::vector<HourlyForecast> result;
    if (!hourly || count <= 0)
        return result;
    // An hour counts as in progress until 3600 seconds after its start. At 14:20 the limit is
    // 13:20, so the 14:00 entry stays and 13:00 goes. At exactly 15:00 the limit is 14:00, and the
    // strict comparison below drops the 14:00 entry.
    const Date earliest = from - 3600;
    for (const HourlyForecast& hour : *hourly) {
        if (hour.date > earliest)
            result.push_back(hour);
        // Equality is enough here: `count` is at least 1 and the list grows by one at most between
        // checks, so the size cannot jump past it.
        if (static_cast<int>(result.size()) == count)
            break;
    }
    return result;
}

std::string WeatherIssue::message() const {
    switch (kind) {
    case Kind::cityNotFound:
        return "No place called \u201c" + place + "\u201d was found. Check the city in the widget\u2019s settings.";
    case Kind::locationPermission:
        return "Allow Harbex in System Settings \u203a Privacy & Security \u203a Location Services, or set a city.";
    case Kind::locationUnavailable:
        return "This computer\u2019s location couldn\u2019t be found. Set a city instead, or try again.";
    case Kind::offline: return "The weather will update once this computer is back online.";
    case Kind::providerUnavailable: return "The weather service didn\u2019t respond. Harbex will try again shortly.";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new kind lacks its sentence.
    return {};
}

namespace {

struct CodeEntry {
    const char* day;
    const char* night;
    const char* title;
};

// The single table behind both symbol() and description(), so an icon and its title cannot drift
// apart. Codes that are not listed come back empty, and each caller picks its own fallback.
std::optional<CodeEntry> entry(int code) {
    switch (code) {
    case 0: return CodeEntry{"sun.max.fill", "moon.stars.fill", "Clear"};
    case 1: return CodeEntry{"cloud.sun.fill", "cloud.moon.fill", "Mostly Clear"};
    case 2: return CodeEntry{"cloud.sun.fill", "cloud.moon.fill", "Partly Cloudy"};
    case 3: return CodeEntry{"cloud.fill", "cloud.fill", "Cloudy"};
    case 45:
    case 48: return CodeEntry{"cloud.fog.fill", "cloud.fog.fill", "Fog"};
    case 51:
    case 53:
    case 55: return CodeEntry{"cloud.drizzle.fill", "cloud.drizzle.fill", "Drizzle"};
    case 56:
    case 57: return CodeEntry{"cloud.drizzle.fill", "cloud.drizzle.fill", "Freezing Drizzle"};
    case 61:
    case 63: return CodeEntry{"cloud.rain.fill", "cloud.rain.fill", "Rain"};
    case 65: return CodeEntry{"cloud.heavyrain.fill", "cloud.heavyrain.fill", "Heavy Rain"};
    case 66: return CodeEntry{"cloud.rain.fill", "cloud.rain.fill", "Freezing Rain"};
    case 67: return CodeEntry{"cloud.heavyrain.fill", "cloud.heavyrain.fill", "Freezing Rain"};
    case 71:
    case 73:
    case 75:
    case 77: return CodeEntry{"cloud.snow.fill", "cloud.snow.fill", "Snow"};
    case 80:
    case 81: return CodeEntry{"cloud.rain.fill", "cloud.rain.fill", "Showers"};
    case 82: return CodeEntry{"cloud.heavyrain.fill", "cloud.heavyrain.fill", "Showers"};
    case 85:
    case 86: return CodeEntry{"cloud.snow.fill", "cloud.snow.fill", "Snow Showers"};
    case 95:
    case 96:
    case 99: return CodeEntry{"cloud.bolt.rain.fill", "cloud.bolt.rain.fill", "Thunderstorms"};
    default: return std::nullopt;
    }
}

} // namespace

// An unlisted code still gets a plain cloud whatever `isDay` says, while description() answers the
// same code with a dash.
std::string WeatherCode::symbol(int code, bool isDay) {
    const auto found = entry(code);
    if (!found)
        return "cloud.fill";
    return isDay ? found->day : found->night;
}

std::string WeatherCode::description(int code) {
    const auto found = entry(code);
    return found ? found->title : "\u2014";
}

std::string degrees(double value) {
    // Past 2^53 a double has no fraction left and casting may overflow.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e15)
        return "\u2014";
    const double rounded = std::round(value); // halves away from zero
    const long long whole = static_cast<long long>(rounded);
    // The integer carries no sign for zero: -0.4 rounds to -0.0 as a double, which would print
    // with a minus, but becomes 0 in the cast and gives "0°".
    return std::to_string(whole == 0 ? 0LL : whole) + "\u00b0";
}

namespace {

// Reading with the stored form's strictness: required keys present with the
// right kind, optional ones missing or null.
bool readDouble(const Json& object, const char* key, double& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return false;
    out = found->get<double>();
    return true;
}
// Stricter than readDouble: a number held as floating point, such as 5.0, is refused. The value is
// read in 64 bits first so that the range check happens before narrowing to int.
bool readInt(const Json& object, const char* key, int& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return false;
    const auto value = found->get<std::int64_t>();
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}
bool readBool(const Json& object, const char* key, bool& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean())
        return false;
    out = found->get<bool>();
    return true;
}
bool readDate(const Json& object, const char* key, Date& out) {
    // Read into a local first, so `out` keeps its value when the key is missing or not a number.
    double seconds = 0;
    if (!readDouble(object, key, seconds))
        return false;
    out = Date::fromReferenceDate(seconds);
    return true;
}
// false when present with the wrong kind.
template <class T, class Reader>
bool readOptional(const Json& object, const char* key, std::optional<T>& out, Reader reader) {
    // Missing and null both succeed and leave `out` as it was, so callers pass a field that is
    // still empty. Otherwise the reader fills a plain T, and only a successful read reaches `out`.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    T value{};
    if (!reader(object, key, value))
        return false;
    out = value;
    return true;
}
bool readString(const Json& object, const char* key, std::string& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

// An empty optional writes no key at all, not a null. readOptional takes the missing key as
// success, so the field comes back empty.
template <class T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value)
        object[key] = *value;
}

Json dayJson(const DailyForecast& day) {
    Json json = Json::object();
    json["date"] = day.date.secondsSinceReferenceDate();
    json["code"] = day.code;
    json["high"] = day.high;
    json["low"] = day.low;
    putOptional(json, "precipitationChance", day.precipitationChance);
    return json;
}

Json hourJson(const HourlyForecast& hour) {
    Json json = Json::object();
    json["date"] = hour.date.secondsSinceReferenceDate();
    json["temperature"] = hour.temperature;
    json["code"] = hour.code;
    json["isDay"] = hour.isDay;
    putOptional(json, "precipitationChance", hour.precipitationChance);
    return json;
}

std::optional<DailyForecast> dayFromJson(const Json& json) {
    DailyForecast day;
    // The checks run left to right and stop at the first failure. `day` may be half filled by
    // then, which does no harm because it is discarded.
    if (!json.is_object() || !readDate(json, "date", day.date) || !readInt(json, "code", day.code) ||
        !readDouble(json, "high", day.high) || !readDouble(json, "low", day.low) ||
        !readOptional(json, "precipitationChance", day.precipitationChance, readInt))
        return std::nullopt;
    return day;
}

std::optional<HourlyForecast> hourFromJson(const Json& json) {
    HourlyForecast hour;
    if (!json.is_object() || !readDate(json, "date", hour.date) || !readDouble(json, "temperature", hour.temperature) ||
        !readInt(json, "code", hour.code) || !readBool(json, "isDay", hour.isDay) ||
        !readOptional(json, "precipitationChance", hour.precipitationChance, readInt))
        return std::nullopt;
    return hour;
}

} // namespace

Json toJson(const WeatherSnapshot& snapshot) {
    Json json = Json::object();
    json["location"] = Json{{"name", snapshot.location.name},
                            {"latitude", snapshot.location.latitude},
                            {"longitude", snapshot.location.longitude}};
    json["temperature"] = snapshot.temperature;
    json["code"] = snapshot.code;
    json["isDay"] = snapshot.isDay;
    Json days = Json::array();
    for (const DailyForecast& day : snapshot.daily)
        days.push_back(dayJson(day));
    json["daily"] = days;
    json["fetchedAt"] = snapshot.fetchedAt.secondsSinceReferenceDate();
    putOptional(json, "feelsLike", snapshot.feelsLike);
    putOptional(json, "humidity", snapshot.humidity);
    putOptional(json, "windSpeed", snapshot.windSpeed);
    putOptional(json, "windUnit", snapshot.windUnit);
    // A missing list and an empty one stay distinct: the first writes no key, the second writes an
    // empty array, and snapshotFromJson restores each as it was.
    if (snapshot.hourly) {
        Json hours = Json::array();
        for (const HourlyForecast& hour : *snapshot.hourly)
            hours.push_back(hourJson(hour));
        json["hourly"] = hours;
    }
    putOptional(json, "utcOffset", snapshot.utcOffset);
    return json;
}

std::optional<WeatherSnapshot> snapshotFromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    WeatherSnapshot snapshot;
    const auto location = json.find("location");
    if (location == json.end() || !location->is_object() || !readString(*location, "name", snapshot.location.name) ||
        !readDouble(*location, "latitude", snapshot.location.latitude) ||
        !readDouble(*location, "longitude", snapshot.location.longitude))
        return std::nullopt;
    if (!readDouble(json, "temperature", snapshot.temperature) || !readInt(json, "code", snapshot.code) ||
        !readBool(json, "isDay", snapshot.isDay) || !readDate(json, "fetchedAt", snapshot.fetchedAt))
        return std::nullopt;
    const auto daily = json.find("daily");
    if (daily == json.end() || !daily->is_array())
        return std::nullopt;
    // A single bad day rejects the whole snapshot. This differs from decoding a service response,
    // where incomplete entries are skipped.
    for (const Json& element : *daily) {
        auto day = dayFromJson(element);
        if (!day)
            return std::nullopt;
        snapshot.daily.push_back(*day);
    }
    if (!readOptional(json, "feelsLike", snapshot.feelsLike, readDouble) ||
        !readOptional(json, "humidity", snapshot.humidity, readInt) ||
        !readOptional(json, "windSpeed", snapshot.windSpeed, readDouble) ||
        !readOptional(json, "windUnit", snapshot.windUnit, readString) ||
        !readOptional(json, "utcOffset", snapshot.utcOffset, readInt))
        return std::nullopt;
    // Handled apart from readOptional because every element needs its own decoding. Missing or
    // null leaves the list absent, any other non-array value fails, and the list is stored only
    // after all its hours decode.
    const auto hourly = json.find("hourly");
    if (hourly != json.end() && !hourly->is_null()) {
        if (!hourly->is_array())
            return std::nullopt;
        std::vector<HourlyForecast> hours;
        for (const Json& element : *hourly) {
            auto hour = hourFromJson(element);
            if (!hour)
                return std::nullopt;
            hours.push_back(*hour);
        }
        snapshot.hourly = std::move(hours);
    }
    return snapshot;
}

// The query is stored beside the snapshot so that a reader can tell which request the reading
// answered.
std::string encodeCache(const WeatherCache& cache) {
    Json json = Json::object();
    json["query"] = cache.query;
    json["snapshot"] = toJson(cache.snapshot);
    return compactText(json);
}

// Checks only the form of the record. Whether the query still matches and whether the snapshot is
// too old are left to the caller, who gets both values back.
std::optional<WeatherCache> decodeCache(std::string_view bytes) {
    const auto json = parseJsonObject(bytes);
    if (!json)
        return std::nullopt;
    WeatherCache cache;
    if (!readString(*json, "query", cache.query))
        return std::nullopt;
    const auto snapshot = json->find("snapshot");
    if (snapshot == json->end())
        return std::nullopt;
    // A null or otherwise non-object "snapshot" needs no check here, since snapshotFromJson
    // refuses it.
    auto decoded = snapshotFromJson(*snapshot);
    if (!decoded)
        return std::nullopt;
    cache.snapshot = std::move(*decoded);
    return cache;
}

} // namespace harbex::weather
