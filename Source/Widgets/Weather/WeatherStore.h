#pragma once

#include "Foundation/LiveSetting.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "Widgets/Weather/WeatherModel.h"
#include "Widgets/Weather/WeatherRequests.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::weather {

// The one source of weather data: reads the place and units from the settings,
// fetches a reading for them, publishes it with the last attempt's issue, keeps
// the last good reading in "weatherCache", and refreshes on a one-shot timer
// and whenever either setting changes. Main thread only.
class WeatherStore {
public:
    using LocationResult = Expected<WeatherLocation, WeatherIssue>;
    // Finds this machine's position; calls back on the main queue.
    using DeviceLocator = std::function<void(std::function<void(LocationResult)>)>;

    struct Dependencies {
        std::shared_ptr<UserDefaults> defaults; // the standard defaults when empty
        WeatherEndpoints endpoints;
        HttpClient* http = nullptr;
        DeviceLocator locateDevice; // none: the position is unavailable
    };

    static constexpr double successInterval = 1800;
    static constexpr double failureInterval = 120;
    static constexpr double staleAfter = 2700;

    static WeatherStore& shared();

    explicit WeatherStore(Dependencies dependencies);
    ~WeatherStore();
    WeatherStore(const WeatherStore&) = delete;
    WeatherStore& operator=(const WeatherStore&) = delete;

    Published<std::optional<WeatherSnapshot>> snapshot;
    Published<std::optional<WeatherIssue>> issue;
    Published<bool> isLoading{false};

    // Shown as older weather: a failure since, or more than 2700 s old.
    bool isStale() const;
    // "weatherLocation" without blanks at either end.
    std::string locationName() const;
    // The place and unit the reading must belong to: "Oslo|true".
    std::string query() const;
    const std::string& lastQuery() const { return lastQuery_; }

    // Starts an attempt now; does nothing while one runs.
    void refresh();

    // The location permission changed: a reading that failed for want of this
    // machine's position is tried again at once.
    void locationAuthorizationChanged();

    // When the pending one-shot refresh falls due, if one is pending.
    std::optional<Date> nextRefreshDate() const;

private:
    using Outcome = Expected<WeatherSnapshot, WeatherIssue>;

    void loadCache();
    void saveCache(const WeatherSnapshot& snapshot);
    void load(std::function<void(Outcome)> done);
    void forecast(const WeatherLocation& location, std::function<void(Outcome)> done);
    void schedule(double after);
    bool usesMetricUnits() const;

    std::shared_ptr<UserDefaults> defaults;
    // The two settings the reading belongs to; a write of any other key never reaches the store.
    LiveSetting<std::string> location;
    LiveSetting<bool> metricUnits;
    WeatherRequests requests;
    DeviceLocator locateDevice;
    std::string lastQuery_;
    std::optional<std::string> cachedQuery;
    TaskHandle timer;
    std::optional<Date> timerDue;
    std::vector<Subscription> settingsObservers;
    // Work that comes back after the store is gone finds this expired.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex::weather
