/*
 * Plays the position service out of simulated state, so that DeviceLocation goes through its usual
 * steps. Permission answers are written to the simulated world and come back through its change
 * signal, while positions and failures come from SimulatedPosition after a set delay.
 */
#include "Widgets/Weather/SimulatedLocationSource.h"

#include "Foundation/MainQueue.h"
#include "Platform/SimulatedPosition.h"
#include "Platform/SimulatedWorld.h"

namespace harbex::weather {

SimulatedLocationSource::SimulatedLocationSource() {
    permissionObserver = SimulatedWorld::shared().permissionChanged.connect([this](Permission permission) {
        if (permission != Permission::location)
            return;
        // Posted because DeviceLocation lists its waiter only after requestAuthorization returns.
        // A report from inside that call would find no waiter, and the request would sit until its
        // time-out.
        MainQueue::shared().post([this] {
            if (authorizationChanged)
                authorizationChanged();
        });
    });
}

bool SimulatedLocationSource::servicesEnabled() const { return SimulatedWorld::shared().locationServicesEnabled(); }

LocationAuthorization SimulatedLocationSource::authorization() const {
    switch (SimulatedWorld::shared().permission(Permission::location)) {
    case PermissionStatus::notDetermined: return LocationAuthorization::notDetermined;
    case PermissionStatus::denied: return LocationAuthorization::denied;
    case PermissionStatus::restricted: return LocationAuthorization::restricted;
    case PermissionStatus::allowed: return LocationAuthorization::authorized;
    }
    // Reached only by a status outside the cases above, which then counts as a refusal.
    return LocationAuthorization::denied;
}

void SimulatedLocationSource::requestAuthorization() {
    // The simulated user answers the prompt as the world says.
    SimulatedWorld::shared().setPermission(Permission::location, SimulatedWorld::shared().requestAnswer());
}

void SimulatedLocationSource::requestPosition() {
    // The state is copied when the request is made, so changes during the delay don't affect its
    // outcome.
    const SimulatedPosition::State world = SimulatedPosition::shared().state();
    std::weak_ptr<int> alive = lifetime;
    MainQueue::shared().postAfter(world.delaySeconds, [this, alive, world] {
        if (alive.expired())
            return;
        if (world.fails || !world.latitude || !world.longitude) {
            if (failed)
                failed();
            return;
        }
        if (positionsDelivered)
            positionsDelivered({Position{*world.latitude, *world.longitude, MainQueue::shared().now()}});
    });
}

std::optional<Position> SimulatedLocationSource::lastPosition() const {
    const SimulatedPosition::State world = SimulatedPosition::shared().state();
    if (!world.lastFixAge || !world.latitude || !world.longitude)
        return std::nullopt;
    // The age is counted back from now at each call, so the fix never grows older: one set to 600
    // s always passes DeviceLocation's 900 s limit, one set to 1000 s never does.
    return Position{*world.latitude, *world.longitude, MainQueue::shared().now() - *world.lastFixAge};
}

} // namespace harbex::weather
