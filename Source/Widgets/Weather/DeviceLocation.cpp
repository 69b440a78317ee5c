/*
 * Answers each request for the machine's place through a callback, in stages: services on,
 * permission settled, then a recent position or a fresh one. Requests that must wait sit in two
 * lists, one for the permission and one for the position, until the source reports or their own
 * timer runs out. Both ways end in the resume methods, which take a waiter off its list before
 * calling it, so whichever comes second finds nothing. The constructor hooks the source's
 * callbacks and the destructor clears them, so the source must outlive this object.
 */
#include "Widgets/Weather/DeviceLocation.h"

namespace harbex::weather {

namespace {
WeatherLocation currentLocation(const Position& position) {
    return {"Current Location", position.latitude, position.longitude};
}
} // namespace

DeviceLocation::DeviceLocation(LocationSource& source) : source(source) {
    // The callbacks and timers hold this token weakly and test it before touching `this`, which
    // may be gone by the time they run.
    std::weak_ptr<int> alive = lifetime;
    source.authorizationChanged = [this, alive] {
        if (alive.expired())
            return;
        resumeAuthorizationWaiters(std::nullopt);
        if (onAuthorizationChange)
            onAuthorizationChange();
    };
    source.positionsDelivered = [this, alive](const std::vector<Position>& positions) {
        if (alive.expired())
            return;
        // An empty delivery counts as a failure; otherwise the last position of the batch is
        // taken.
        resumeLocationWaiters(positions.empty() ? std::nullopt : std::optional(positions.back()), std::nullopt);
    };
    source.failed = [this, alive] {
        if (!alive.expired())
            resumeLocationWaiters(std::nullopt, std::nullopt);
    };
}

DeviceLocation::~DeviceLocation() {
    source.authorizationChanged = nullptr;
    source.positionsDelivered = nullptr;
    source.failed = nullptr;
}

void DeviceLocation::locate(std::function<void(Result)> done) {
    if (!source.servicesEnabled()) {
        MainQueue::shared().post([done] { done(WeatherIssue::locationPermission()); });
        return;
    }
    const std::uint64_t attempt = nextAttempt++;
    if (source.authorization() == LocationAuthorization::notDetermined) {
        source.requestAuthorization();
        waitForAuthorization(attempt, [this, done] { afterAuthorization(done); });
        return;
    }
    afterAuthorization(std::move(done));
}

void DeviceLocation::afterAuthorization(std::function<void(Result)> done) {
    // This also catches a prompt still unanswered after its 30 s: the status is then
    // notDetermined, and the caller gets the permission issue.
    if (source.authorization() != LocationAuthorization::authorized) {
        MainQueue::shared().post([done] { done(WeatherIssue::locationPermission()); });
        return;
    }
    // A position 899 s old is used as it is; one of exactly 900 s is not.
    if (const auto last = source.lastPosition(); last && MainQueue::shared().now() - last->timestamp < recentEnough) {
        MainQueue::shared().post([done, position = *last] { done(currentLocation(position)); });
        return;
    }
    requestLocation(nextAttempt++, [done](std::optional<Position> position) {
        if (!position)
            return done(WeatherIssue::locationUnavailable());
        done(currentLocation(*position));
    });
}

void DeviceLocation::waitForAuthorization(std::uint64_t attempt, std::function<void()> resume) {
    authorizationWaiters.push_back({attempt, std::move(resume)});
    std::weak_ptr<int> alive = lifetime;
    MainQueue::shared().postAfter(authorizationTimeout, [this, alive, attempt] {
        if (!alive.expired())
            resumeAuthorizationWaiters(attempt);
    });
}

void DeviceLocation::requestLocation(std::uint64_t attempt, std::function<void(std::optional<Position>)> resume) {
    // Later callers join the request already running, but each gets its own 20 s. The waiter is
    // listed before the source is asked, so even an immediate answer finds it.
    const bool first = locationWaiters.empty();
    locationWaiters.push_back({attempt, std::move(resume)});
    if (first)
        source.requestPosition();
    std::weak_ptr<int> alive = lifetime;
    MainQueue::shared().postAfter(positionTimeout, [this, alive, attempt] {
        if (!alive.expired())
            resumeLocationWaiters(std::nullopt, attempt);
    });
}

void DeviceLocation::resumeAuthorizationWaiters(std::optional<std::uint64_t> attempt) {
    std::vector<AuthorizationWaiter> taken;
    std::vector<AuthorizationWaiter> staying;
    for (auto& waiter : authorizationWaiters)
        (!attempt || waiter.attempt == *attempt ? taken : staying).push_back(std::move(waiter));
    // The list is settled before a callback runs, so one that calls locate again adds to the new
    // list and isn't resumed in this round.
    authorizationWaiters = std::move(staying);
    for (auto& waiter : taken)
        waiter.resume();
}

void DeviceLocation::resumeLocationWaiters(std::optional<Position> position, std::optional<std::uint64_t> attempt) {
    std::vector<LocationWaiter> taken;
    std::vector<LocationWaiter> staying;
    for (auto& waiter : locationWaiters)
        (!attempt || waiter.attempt == *attempt ? taken : staying).push_back(std::move(waiter));
    locationWaiters = std::move(staying);
    for (auto& waiter : taken)
        waiter.resume(position);
}

} // namespace harbex::weather
