/*
 * Builds the forecast and place-search URLs, sends them over HTTP and decodes the replies into
 * snapshots and locations. fetchForecast and geocode take the same path: a URL builder, then
 * data(), which turns transport errors and bad statuses into a WeatherIssue, then a decoder whose
 * failure is reported as providerUnavailable. A forecast needs coordinates, so a place known only
 * by name has to go through geocode first. The decoders take the body, and for forecasts also the
 * time and zone, as arguments and do no networking. Malformed structure fails a whole reply, while
 * forecast entries that merely lack values are skipped.
 */
#include "Widgets/Weather/WeatherRequests.h"

#include "Foundation/MainQueue.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace harbex::weather {

// A null client selects the shared one. A client passed in is kept by pointer and not owned, so it
// must outlive this object. Inside the initializers `endpoints` and `http` mean the parameters,
// which hide the members.
WeatherRequests::WeatherRequests(WeatherEndpoints endpoints, HttpClient* http)
    : endpoints(std::move(endpoints)), http(http ? http : &HttpClient::shared()) {}

// Writes the shortest text that reads back as the same double, with a point as the decimal sign in
// every locale. Whole numbers gain a fraction: 52 gives "52" and then "52.0", while 13.405 and
// exponent forms such as "1e-05" stay as they are.
std::string WeatherRequests::coordinateText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "0.0";
    std::string text(buffer, end);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// The field names requested here are the keys that readCurrent, readDaily and readHourly look up,
// so both sides must change together. `celsius` also selects the wind unit, and decodeForecast
// must get the same flag because it labels the wind speed from it. The "auto" timezone goes with
// readHourly, which reads hours as local to the place.
std::string WeatherRequests::forecastURL(const WeatherEndpoints& endpoints, const WeatherLocation& location,
                                         bool celsius) {
    return appendingQueryItems(
        endpoints.forecastBase + "/v1/forecast",
        {{"latitude", coordinateText(location.latitude)},
         {"longitude", coordinateText(location.longitude)},
         {"current", "temperature_2m,weather_code,is_day,apparent_temperature,relative_humidity_2m,wind_speed_10m"},
         {"daily", "weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max"},
         {"hourly", "temperature_2m,weather_code,is_day,precipitation_probability"},
         {"forecast_days", "10"},
         {"forecast_hours", "30"},
         {"wind_speed_unit", celsius ? "kmh" : "mph"},
         {"timezone", "auto"},
         {"temperature_unit", celsius ? "celsius" : "fahrenheit"}});
}

// Searches by the first non-empty piece between commas: "Paris, France" gives "Paris" and ",Oslo"
// gives "Oslo". Text with no such piece, such as ",,", is returned whole.
std::string WeatherRequests::geocodingName(std::string_view place) {
    std::size_t start = 0;
    // `start` may equal the size, after a trailing comma or for empty text. The search then finds
    // no comma, the piece is empty, and the loop ends through the break.
    while (start <= place.size()) {
        const std::size_t comma = place.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? place.size() : comma;
        if (end > start)
            return std::string(place.substr(start, end - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return std::string(place);
}

// One result is enough, since decodeGeocoding keeps only the first.
std::string WeatherRequests::geocodingURL(const WeatherEndpoints& endpoints, std::string_view place) {
    return appendingQueryItems(endpoints.geocodingBase + "/v1/search",
                               {{"name", geocodingName(place)}, {"count", "1"}});
}

// A host name that cannot be resolved is taken as a sign that this computer is offline. Every
// other transport error is put down to the service.
WeatherIssue WeatherRequests::issue(const HttpError& error) {
    return error.hostNotFound ? WeatherIssue::offline() : WeatherIssue::providerUnavailable();
}

void WeatherRequests::data(const std::string& url,
                           std::function<void(Expected<std::string, WeatherIssue>)> completion) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    // The callback holds only `completion`, not this object, so handling a reply does not touch
    // the members.
    http->send(std::move(request), [completion = std::move(completion)](HttpClient::Result result) {
        if (!result)
            return completion(issue(result.error()));
        // An HTTP error status still arrives as a successful transport result, so it has to be
        // caught here, before its body is taken for data.
        if (result->status < 200 || result->status > 299)
            return completion(WeatherIssue::providerUnavailable());
        completion(std::move(result->body));
    });
}

namespace {

// Integers must be whole numbers that fit; a huge or fractional value does not decode.
std::optional<int> integerValue(const Json& value) {
    // Accepts whole numbers in either notation: 61 and 61.0 both give 61, while 61.5 gives
    // nothing. The stored form's readInt is narrower and refuses 61.0.
    if (value.is_number_integer()) {
        const auto wide = value.get<std::int64_t>();
        if (wide < INT32_MIN || wide > INT32_MAX)
            return std::nullopt;
        return static_cast<int>(wide);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is tested before the cast because converting a double that does not fit an int
        // is undefined behaviour.
        if (!std::isfinite(number) || number != std::floor(number) || number < INT32_MIN || number > INT32_MAX)
            return std::nullopt;
        return static_cast<int>(number);
    }
    return std::nullopt;
}

// A list whose elements must all be present (or, with `nullable`, may be null).
// Returns false when the list has the wrong shape.
template <class T, class Read>
bool readList(const Json& object, const char* key, bool required, bool nullable,
              std::optional<std::vector<std::optional<T>>>& out, Read read) {
    const auto found = object.find(key);
    // An optional list that is missing or null succeeds with `out` untouched. at() then answers
    // nothing for each index, so callers need no separate case.
    if (found == object.end() || found->is_null())
        return !required;
    if (!found->is_array())
        return false;
    std::vector<std::optional<T>> values;
    values.reserve(found->size());
    for (const Json& element : *found) {
        if (element.is_null()) {
            if (!nullable)
                return false;
            values.push_back(std::nullopt);
            continue;
        }
        // `nullable` excuses only nulls. An element of the wrong kind fails the list either way,
        // and `out` is assigned only once every element has been read.
        auto value = read(element);
        if (!value)
            return false;
        values.push_back(std::move(value));
    }
    out = std::move(values);
    return true;
}

std::optional<double> numberValue(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}
std::optional<std::string> textValue(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

// The element at `index`, or nothing when the list is missing, shorter or null there.
template <class T>
std::optional<T> at(const std::optional<std::vector<std::optional<T>>>& list, std::size_t index) {
    if (!list || index >= list->size())
        return std::nullopt;
    return (*list)[index];
}

// Takes exactly `count` digits, so signs and spaces fail. The length is checked before any
// character is read, and `out` changes only on success. Callers ask for at most four digits, which
// cannot overflow an int.
bool readDigits(std::string_view text, std::size_t offset, std::size_t count, int& out) {
    if (offset + count > text.size())
        return false;
    int value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

// Century years are leap only when divisible by 400: 2000 is, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table. parseDay tests the month earlier in the same
// condition for this reason.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// "yyyy-MM-dd", strictly: a month 13 or a day 40 names no day.
std::optional<DateComponents> parseDay(std::string_view text) {
    DateComponents parts;
    // The length test comes first because the next ones index up to character 7. Longer text
    // passes, so callers that want nothing after the day check the exact length themselves.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !readDigits(text, 0, 4, parts.year) ||
        !readDigits(text, 5, 2, parts.month) || !readDigits(text, 8, 2, parts.day))
        return std::nullopt;
    if (parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > daysInMonth(parts.year, parts.month))
        return std::nullopt;
    return parts;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int year, int month, int day) {
    // Counts years from March, so a leap day falls at the end of its year and shifts no later
    // month. January and February therefore belong to the year before: 1970-01-01 is handled as
    // month 10 of 1969.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years. Division truncates toward zero, so 399 is subtracted from negative
    // years to round down: January of year 0 becomes year -1, which lands in era -1 as year 399.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March to July have 153 days together, and the pattern of month lengths repeats from August,
    // which the formula reproduces in integers. For January the month index is 10, giving (1530 +
    // 2) / 5 = 306 days before the 1st.
    const unsigned dayOfYear =
        (153 * static_cast<unsigned>(month + (month > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(day) - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 moves the origin from 0000-03-01 to 1970-01-01. For that
    // day, era 4 and day 135080 give 584388 + 135080 - 719468 = 0.
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The day's text only: "yyyy-MM-dd" and nothing after it.
std::optional<Date> parseDailyTime(std::string_view text, const TimeZone& zone) {
    if (text.size() != 10)
        return std::nullopt;
    const auto parts = parseDay(text);
    if (!parts)
        return std::nullopt;
    return Calendar(zone).date(*parts);
}

// "yyyy-MM-dd'T'HH:mm" read in a zone `offset` seconds east of UTC.
std::optional<Date> parseHourlyTime(std::string_view text, int offset) {
    // Seconds or a zone suffix make the text longer than 16 characters, so such times are refused
    // instead of being read without them.
    if (text.size() != 16 || text[10] != 'T' || text[13] != ':')
        return std::nullopt;
    const auto parts = parseDay(text.substr(0, 10));
    int hour = 0, minute = 0;
    if (!parts || !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) || hour > 23 || minute > 59)
        return std::nullopt;
    // Local time is UTC plus the offset, so the offset is subtracted: 15:00 at 7200 seconds east
    // is 13:00 UTC.
    const double seconds = static_cast<double>(daysFromCivil(parts->year, parts->month, parts->day)) * 86400 +
                           hour * 3600 + minute * 60 - offset;
    return Date(seconds);
}

// A field of "current" that may be missing or null; false when it is there but unreadable.
template <class T, class Read>
bool readOptionalField(const Json& current, const char* key, Read read, T& out) {
    const auto found = current.find(key);
    if (found == current.end() || found->is_null())
        return true;
    auto value = read(*found);
    if (!value)
        return false;
    out = *value;
    return true;
}

// "current": the temperature, code and day flag it must have, and the optional rest.
bool readCurrent(const Json& current, WeatherSnapshot& snapshot) {
    const auto temperature = current.find("temperature_2m");
    const auto code = current.find("weather_code");
    const auto isDay = current.find("is_day");
    if (temperature == current.end() || code == current.end() || isDay == current.end())
        return false;
    // A null in any of these three fails as well, since neither reader accepts it. Without them
    // there is no current reading to show.
    const auto temperatureValue = numberValue(*temperature);
    const auto codeValue = integerValue(*code);
    const auto isDayValue = integerValue(*isDay);
    if (!temperatureValue || !codeValue || !isDayValue)
        return false;
    snapshot.temperature = *temperatureValue;
    snapshot.code = *codeValue;
    // The flag arrives as a number, and only 1 means day.
    snapshot.isDay = *isDayValue == 1;
    return readOptionalField(current, "apparent_temperature", numberValue, snapshot.feelsLike) &&
           readOptionalField(current, "relative_humidity_2m", integerValue, snapshot.humidity) &&
           readOptionalField(current, "wind_speed_10m", numberValue, snapshot.windSpeed);
}

// "utc_offset_seconds": 0 when missing or null; false when it is not a whole number.
bool readOffset(const Json& response, int& offset) {
    // On a missing or null field `offset` is left alone, so the 0 comes from the caller, who must
    // set it beforehand.
    const auto found = response.find("utc_offset_seconds");
    if (found == response.end() || found->is_null())
        return true;
    const auto value = integerValue(*found);
    if (!value)
        return false;
    offset = *value;
    return true;
}

// "daily": parallel lists; an entry whose values are missing (a list shorter
// than "time") is dropped rather than read past the list's end.
bool readDaily(const Json& daily, const TimeZone* localZone, std::vector<DailyForecast>& out) {
    std::optional<std::vector<std::optional<std::string>>> times;
    std::optional<std::vector<std::optional<int>>> codes, chances;
    std::optional<std::vector<std::optional<double>>> highs, lows;
    // Nulls are refused in the first four lists, so one null there fails the whole reply. Only the
    // precipitation list may be absent or contain nulls, which leaves that day's chance empty.
    if (!readList(daily, "time", true, false, times, textValue) ||
        !readList(daily, "weather_code", true, false, codes, integerValue) ||
        !readList(daily, "temperature_2m_max", true, false, highs, numberValue) ||
        !readList(daily, "temperature_2m_min", true, false, lows, numberValue) ||
        !readList(daily, "precipitation_probability_max", false, true, chances, integerValue))
        return false;
    // Days are placed on this machine's calendar unless a zone is passed in, unlike hours, which
    // use the place's offset.
    const TimeZone zone = localZone ? *localZone : TimeZone::current();
    for (std::size_t index = 0; index < times->size(); ++index) {
        // Both dereferences hold: a required list is present after readList succeeds, and without
        // `nullable` each element has a value. With seven times but six codes, the seventh day is
        // skipped below.
        const auto date = parseDailyTime(*(*times)[index], zone);
        const auto code = at(codes, index);
        const auto high = at(highs, index);
        const auto low = at(lows, index);
        if (!date || !code || !high || !low)
            continue;
        out.push_back({*date, *code, *high, *low, at(chances, index)});
    }
    return true;
}

// "hourly", when present; its times are local to the place, `offset` seconds from UTC.
bool readHourly(const Json& response, int offset, std::optional<std::vector<HourlyForecast>>& out) {
    const auto hourly = response.find("hourly");
    if (hourly == response.end() || hourly->is_null())
        return true;
    if (!hourly->is_object())
        return false;
    std::optional<std::vector<std::optional<std::string>>> times;
    std::optional<std::vector<std::optional<double>>> temperatures;
    std::optional<std::vector<std::optional<int>>> codes, isDay, chances;
    // Looser than the daily lists: nulls are allowed everywhere but in "time", so a gap in the
    // values costs one hour, not the reply.
    if (!readList(*hourly, "time", true, false, times, textValue) ||
        !readList(*hourly, "temperature_2m", true, true, temperatures, numberValue) ||
        !readList(*hourly, "weather_code", true, true, codes, integerValue) ||
        !readList(*hourly, "is_day", true, true, isDay, integerValue) ||
        !readList(*hourly, "precipitation_probability", false, true, chances, integerValue))
        return false;
    std::vector<HourlyForecast> hours;
    for (std::size_t index = 0; index < times->size(); ++index) {
        const auto date = parseHourlyTime(*(*times)[index], offset);
        const auto temperature = at(temperatures, index);
        const auto code = at(codes, index);
        if (!date || !temperature || !code)
            continue;
        // An empty optional never equals 1, so an hour without a day flag counts as night.
        hours.push_back({*date, *temperature, *code, at(isDay, index) == 1, at(chances, index)});
    }
    // Set even when every hour was skipped, so a present but empty list means the reply had an
    // hourly part.
    out = std::move(hours);
    return true;
}

} // namespace

std::optional<WeatherSnapshot> WeatherRequests::decodeForecast(std::string_view body, const WeatherLocation& location,
                                                               bool celsius, Date fetchedAt,
                                                               const TimeZone* localZone) {
    const auto parsed = parseJsonObject(body);
    if (!parsed)
        return std::nullopt;
    const Json& response = *parsed;
    const auto current = response.find("current");
    if (current == response.end() || !current->is_object())
        return std::nullopt;
    WeatherSnapshot snapshot;
    snapshot.location = location;
    snapshot.fetchedAt = fetchedAt;
    if (!readCurrent(*current, snapshot))
        return std::nullopt;
    // Has to be read before the hourly list, whose times cannot be placed in UTC without it.
    int offset = 0;
    if (!readOffset(response, offset))
        return std::nullopt;
    const auto daily = response.find("daily");
    if (daily == response.end() || !daily->is_object())
        return std::nullopt;
    if (!readDaily(*daily, localZone, snapshot.daily) || !readHourly(response, offset, snapshot.hourly))
        return std::nullopt;
    // The label follows the requested unit; the reply's own unit fields are not consulted.
    snapshot.windUnit = celsius ? "km/h" : "mph";
    snapshot.utcOffset = offset;
    return snapshot;
}

// The two optional layers carry different answers: an empty outer one means the body was
// unreadable, an empty inner one means the search worked and found nothing.
std::optional<std::optional<WeatherLocation>> WeatherRequests::decodeGeocoding(std::string_view body) {
    const auto parsed = parseJsonObject(body);
    if (!parsed)
        return std::nullopt;
    const auto results = parsed->find("results");
    // The explicit inner type matters: returning nullopt here would empty the outer layer and
    // report a failed decode.
    if (results == parsed->end() || results->is_null())
        return std::optional<WeatherLocation>();
    if (!results->is_array())
        return std::nullopt;
    std::optional<WeatherLocation> first;
    // Every result is checked even after the first is taken, so one malformed entry fails the
    // reply. The country must be text when present, but it is not kept.
    for (const Json& result : *results) {
        if (!result.is_object())
            return std::nullopt;
        const auto name = result.find("name");
        const auto latitude = result.find("latitude");
        const auto longitude = result.find("longitude");
        if (name == result.end() || !name->is_string() || latitude == result.end() || !latitude->is_number() ||
            longitude == result.end() || !longitude->is_number())
            return std::nullopt;
        if (const auto country = result.find("country");
            country != result.end() && !country->is_null() && !country->is_string())
            return std::nullopt;
        if (!first)
            first = WeatherLocation{name->get<std::string>(), latitude->get<double>(), longitude->get<double>()};
    }
    return first;
}

void WeatherRequests::fetchForecast(const WeatherLocation& location, bool celsius,
                                    std::function<void(ForecastResult)> completion) {
    // The location and unit are copied into the callback because the reply comes after this call
    // returns. The fetch time is taken when the reply is decoded, not when the request is sent.
    data(forecastURL(endpoints, location, celsius),
         [location, celsius, completion = std::move(completion)](Expected<std::string, WeatherIssue> body) {
             if (!body)
                 return completion(body.error());
             auto snapshot = decodeForecast(*body, location, celsius, MainQueue::shared().now());
             if (!snapshot)
                 return completion(WeatherIssue::providerUnavailable());
             completion(std::move(*snapshot));
         });
}

// Finding no place is not an issue at this level: `completion` receives an empty location, and the
// caller decides what to report.
void WeatherRequests::geocode(const std::string& place, std::function<void(GeocodeResult)> completion) {
    data(geocodingURL(endpoints, place),
         [completion = std::move(completion)](Expected<std::string, WeatherIssue> body) {
             if (!body)
                 return completion(body.error());
             auto found = decodeGeocoding(*body);
             if (!found)
                 return completion(WeatherIssue::providerUnavailable());
             completion(std::move(*found));
         });
}

} // namespace harbex::weather
