#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Date.h"
#include "UI/View.h"
#include "Widgets/Weather/WeatherModel.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

class HttpClient;
class UserDefaults;

namespace weather {
class WeatherStore;
}

// The day's span as a capsule on the track of the whole forecast's span.
struct TemperatureRangeBar {
    double low = 0, high = 0, lowest = 0, highest = 1;

    struct Geometry {
        double offset = 0, width = 0;
    };
    // Where the bar lies on a track `width` points wide.
    Geometry geometry(double width) const;
    ui::View body(double width) const;
};

// The weather widget's popup: the current conditions, the rain radar and a
// ten-day forecast; a spinner while nothing has loaded, or the problem with
// ways out. It reads the store and changes nothing but by its buttons.
struct WeatherPopup {
    std::optional<weather::WeatherSnapshot> snapshot;
    std::optional<weather::WeatherIssue> issue;
    bool isLoading = false;
    bool isStale = false;
    Date now;
    std::string locale; // weekday names; the user's when empty
    ui::ColorScheme scheme = ui::ColorScheme::dark;

    // Where the sources' links lead and where the radar comes from (settings).
    std::string forecastSite, radarSite, radarService;
    HttpClient* http = nullptr;

    double forecastWidth = 240; // what the 520-point content leaves beside the 262-point column

    std::function<void()> refresh;
    std::function<void()> showSettings; // none without an editor: "Set City…" does nothing
    std::function<void(const std::string&)> openURL;

    static WeatherPopup from(weather::WeatherStore& store, const UserDefaults& defaults, Date now);

    enum class State { forecast, problem, loading };
    State state() const;

    ui::View body() const;
    ui::View header(const weather::WeatherSnapshot& snapshot) const;
    ui::View forecast(const weather::WeatherSnapshot& snapshot) const;
    ui::View footer(const weather::WeatherSnapshot& snapshot) const;

    // Opens Privacy & Security › Location Services in the system's settings.
    static void openLocationSettings();
    static std::string locationSettingsURL();
    static std::string cardTitle(const weather::WeatherIssue& issue);
};

} // namespace harbex
