#include "Widgets/Weather/SimulatedLocationSource.h"

#include "Foundation/MainQueue.h"
#include "Platform/SimulatedWorld.h"

namespace harbex::weather {

SimulatedLocationSource::SimulatedLocationSource() {
    permissionObserver = SimulatedWorld::shared().permissionChanged.connect([this](Permission permission) {
        if (permission != Permission::location)
            return;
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
    return LocationAuthorization::denied;
}

void SimulatedLocationSource::requestAuthorization() {
    // The simulated user answers the prompt as the world says.
    SimulatedWorld::shared().setPermission(Permission::location, SimulatedWorld::shared().requestAnswer());
}

void SimulatedLocationSource::requestPosition() {
    MainQueue::shared().post([this] {
        if (failed)
            failed();
    });
}

} // namespace harbex::weather
