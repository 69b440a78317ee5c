#pragma once

#include "Foundation/Subscription.h"
#include "Widgets/Weather/DeviceLocation.h"

#include <memory>

namespace harbex::weather {

// The position service of the simulated world: Location Services and the
// location permission come from the world, and so does the position: a fix
// arrives after the world's delay, or the request fails when the world has no
// place or says it fails.
class SimulatedLocationSource : public LocationSource {
public:
    SimulatedLocationSource();
    bool servicesEnabled() const override;
    LocationAuthorization authorization() const override;
    void requestAuthorization() override;
    void requestPosition() override;
    std::optional<Position> lastPosition() const override;

private:
    Subscription permissionObserver;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex::weather
