/*
 * Supplies the JSON bodies that the request and store tests have their loopback server send. Each
 * call builds a new value, so a test can change its copy without touching another's.
 */
#pragma once

#include "Foundation/Json.h"

namespace harbex::testing {

// A recorded forecast answer: two days, three hours, in a place two hours east of UTC.
inline Json forecastAnswer() {
    // The nulls matter to the tests: the missing temperature at 11:00 drops that hour, so two of
    // three remain, while a null chance only leaves its field empty.
    return Json::parse(R"({
      "latitude": 59.91, "longitude": 10.75, "utc_offset_seconds": 7200, "timezone": "Europe/Oslo",
      "current": {"time": "2026-12-21T10:00", "temperature_2m": -2.5, "weather_code": 3, "is_day": 1,
                  "apparent_temperature": -6.1, "relative_humidity_2m": 81, "wind_speed_10m": 12.4},
      "daily": {"time": ["2026-12-21", "2026-12-22"],
                "weather_code": [3, 71],
                "temperature_2m_max": [-1.0, -3.5],
                "temperature_2m_min": [-7.0, -9.25],
                "precipitation_probability_max": [10, null]},
      "hourly": {"time": ["2026-12-21T10:00", "2026-12-21T11:00", "2026-12-21T12:00"],
                 "temperature_2m": [-2.5, null, -1.0],
                 "weather_code": [3, 3, 71],
                 "is_day": [1, 1, null],
                 "precipitation_probability": [5, 6, null]}
    })");
}

// The coordinates stay the same whatever the name, so a search answered with Paris still yields
// 59.91 and 10.75.
inline Json geocodingAnswer(const std::string& name = "Oslo") {
    Json answer;
    answer["results"] =
        Json::array({Json{{"name", name}, {"latitude", 59.91}, {"longitude", 10.75}, {"country", "Norway"}}});
    return answer;
}

} // namespace harbex::testing
