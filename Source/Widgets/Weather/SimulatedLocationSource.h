#pragma once

#include "Foundation/Subscription.h"
#include "Widgets/Weather/DeviceLocation.h"

namespace harbex::weather {

// The position service of the simulated world: Location Services and the
// location permission come from the world; the world holds no position, so a
// request for one fails, as on a machine that cannot find itself.
class SimulatedLocationSource : public LocationSource {
public:
    SimulatedLocationSource();
    bool servicesEnabled() const override;
    LocationAuthorization authorization() const override;
    void requestAuthorization() override;
    void requestPosition() override;
    std::optional<Position> lastPosition() const override { return std::nullopt; }

private:
    Subscription permissionObserver;
};

} // namespace harbex::weather
