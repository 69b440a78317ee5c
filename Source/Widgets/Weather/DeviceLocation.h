#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/MainQueue.h"
#include "Widgets/Weather/WeatherModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harbex::weather {

struct Position {
    double latitude = 0;
    double longitude = 0;
    Date timestamp;
};

enum class LocationAuthorization { notDetermined, denied, restricted, authorized };

// The platform's position service as the weather uses it. It reports back
// through the three callbacks, on the main thread.
class LocationSource {
public:
    virtual ~LocationSource() = default;
    virtual bool servicesEnabled() const = 0;
    virtual LocationAuthorization authorization() const = 0;
    virtual void requestAuthorization() = 0; // shows the system's prompt
    virtual void requestPosition() = 0;      // one position, or a failure
    virtual std::optional<Position> lastPosition() const = 0;

    std::function<void()> authorizationChanged;
    std::function<void(const std::vector<Position>&)> positionsDelivered;
    std::function<void()> failed;
};

// This machine's position for the weather: permission first, a recent position
// when there is one, else a fresh one within 20 s. Main thread only.
class DeviceLocation {
public:
    using Result = Expected<WeatherLocation, WeatherIssue>;

    static constexpr double authorizationTimeout = 30;
    static constexpr double positionTimeout = 20;
    static constexpr double recentEnough = 900;

    explicit DeviceLocation(LocationSource& source);
    ~DeviceLocation();
    DeviceLocation(const DeviceLocation&) = delete;
    DeviceLocation& operator=(const DeviceLocation&) = delete;

    void locate(std::function<void(Result)> done);

    // After every change of the permission (the store refreshes from here).
    std::function<void()> onAuthorizationChange;

private:
    struct AuthorizationWaiter {
        std::uint64_t attempt;
        std::function<void()> resume;
    };
    struct LocationWaiter {
        std::uint64_t attempt;
        std::function<void(std::optional<Position>)> resume;
    };

    void waitForAuthorization(std::uint64_t attempt, std::function<void()> resume);
    void requestLocation(std::uint64_t attempt, std::function<void(std::optional<Position>)> resume);
    // Resumes waiters of one attempt (a time-out), or all of them (the source answered).
    void resumeAuthorizationWaiters(std::optional<std::uint64_t> attempt);
    void resumeLocationWaiters(std::optional<Position> position, std::optional<std::uint64_t> attempt);
    void afterAuthorization(std::function<void(Result)> done);

    LocationSource& source;
    std::uint64_t nextAttempt = 1;
    std::vector<AuthorizationWaiter> authorizationWaiters;
    std::vector<LocationWaiter> locationWaiters;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex::weather
