// What the weather services answer (the forecast and the geocoding of a place)
// and the cache record the store keeps in the settings. The first byte picks
// the reader; the rest is the answer or the stored bytes.
// Invariants: a forecast belongs to the place and time it was asked for, a
// snapshot the store would cache reads back equal from its stored form, and
// a cache record that reads writes back into the same record.

#include "Foundation/Calendar.h"
#include "FuzzSupport.h"
#include "Widgets/Weather/WeatherModel.h"
#include "Widgets/Weather/WeatherRequests.h"

#include <cmath>

using namespace harbex;
using namespace harbex::weather;

namespace {

void checkStoredForm(const WeatherCache& cache) {
    const std::string bytes = encodeCache(cache);
    const auto back = decodeCache(bytes);
    FUZZ_CHECK_MSG(back, bytes);
    FUZZ_CHECK_MSG(*back == cache, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const TimeZone zone = TimeZone::fixed(3600);
    switch (data[0] % 3) {
    case 0: {
        const WeatherLocation place{"Oslo", 59.91, 10.75};
        const Date fetchedAt(1797811200);
        const bool celsius = (data[0] / 3) % 2 == 0;
        const auto snapshot = WeatherRequests::decodeForecast(body, place, celsius, fetchedAt, &zone);
        if (!snapshot)
            return 0;
        FUZZ_CHECK(snapshot->location == place);
        FUZZ_CHECK(snapshot->fetchedAt == fetchedAt);
        FUZZ_CHECK(snapshot->windUnit && snapshot->utcOffset);
        checkStoredForm(WeatherCache{"Oslo|" + std::string(celsius ? "true" : "false"), *snapshot});
        break;
    }
    case 1: {
        const auto found = WeatherRequests::decodeGeocoding(body);
        if (found && *found)
            FUZZ_CHECK(std::isfinite((*found)->latitude) && std::isfinite((*found)->longitude));
        break;
    }
    case 2:
        if (const auto cache = decodeCache(body))
            checkStoredForm(*cache);
        break;
    }
    return 0;
}
