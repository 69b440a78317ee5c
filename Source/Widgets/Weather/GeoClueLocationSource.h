#pragma once

#include "Foundation/Subscription.h"
#include "Widgets/Weather/DeviceLocation.h"

#include <memory>
#include <optional>
#include <string>

namespace harbex {
class DesktopBus;
}

namespace harbex::weather {

// The user's desktop's position service: GeoClue over the system bus. A
// request asks the manager for a client, names us (the desktop id GeoClue's
// agent shows), asks for a city's accuracy, starts it and takes the first
// location it reports, then stops it. Without GeoClue (no daemon, or its agent
// refuses us) the request fails and the weather says the location is
// unavailable. Linux asks no permission of its own: the agent decides.
class GeoClueLocationSource : public LocationSource {
public:
    static constexpr const char* service = "org.freedesktop.GeoClue2";
    static constexpr const char* managerPath = "/org/freedesktop/GeoClue2/Manager";
    static constexpr const char* desktopId = "harbex";
    static constexpr unsigned cityAccuracy = 4; // GClueAccuracyLevel's "city"

    // The system bus unless given.
    explicit GeoClueLocationSource(DesktopBus* bus = nullptr);
    bool servicesEnabled() const override { return true; }
    LocationAuthorization authorization() const override { return LocationAuthorization::authorized; }
    void requestAuthorization() override {}
    void requestPosition() override;
    std::optional<Position> lastPosition() const override { return last; }

private:
    void started(const std::string& client);
    void located(const std::string& client, const std::string& location);
    void fail();

    DesktopBus& bus;
    Subscription updates;
    std::optional<Position> last;
    bool requesting = false;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex::weather
