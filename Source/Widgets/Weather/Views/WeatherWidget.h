#pragma once

#include "Dock/Widgets/WidgetStyle.h"
#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Weather/WeatherModel.h"

#include <optional>
#include <string>

namespace harbex {

namespace weather {
class WeatherStore;
}

// The weather tile: current conditions, today's forecast or the coming days,
// arranged from the shape of its area alone (square, wide, extra-wide, tall,
// very tall). It reads what the store published and changes nothing.
struct WeatherWidget {
    enum class Shape { square, wide, extraWide };

    std::optional<WidgetStyle> style;
    Size size;
    std::optional<weather::WeatherSnapshot> snapshot;
    std::optional<weather::WeatherIssue> issue;
    bool isLoading = false;
    bool isStale = false;
    Date now;
    std::string locale; // the user's when empty
    ui::ColorScheme scheme = ui::ColorScheme::dark;

    static WeatherWidget from(const weather::WeatherStore& store, std::optional<WidgetStyle> style, Size size,
                              Date now);
    // When the face next changes by time alone (seconds since 1970): an hour
    // leaving the forecast, the snapshot turning stale, and once a minute.
    double nextChange() const;

    // The longer side over the shorter, or the longer side itself when the shorter is 1 point or less.
    static double ratio(Size size);
    static Shape shape(Size size);
    // The tall arrangements: a snapshot and a height above 1.5 times the width.
    bool isTall() const;
    // Empty when no tooltip shows.
    std::string tooltip() const;

    ui::View body() const;
};

namespace WeatherTileText {
std::string shortTitle(const weather::WeatherIssue& issue);
std::string symbol(const weather::WeatherIssue& issue);
// "12 km/h"; the unit is "km/h" when the reading names none.
std::string wind(double speed, const std::optional<std::string>& unit);
// The hour of `date` at `offset` seconds from GMT (this machine's zone when
// absent or impossible): "12a", "3p" on a 12-hour clock, "00", "15" otherwise.
std::string hourText(Date date, std::optional<int> offset, bool twelveHour);
// Whether the locale's preferred hour format has a day period (ICU locale name; empty: the user's).
bool usesTwelveHourClock(const std::string& locale);
} // namespace WeatherTileText

// Registers the weather kind's card with the widget frame (once, at start, before the dock draws).
void registerWeatherWidget(weather::WeatherStore& store);

} // namespace harbex
