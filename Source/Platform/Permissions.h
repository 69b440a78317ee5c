#pragma once

#include "Platform/SimulatedWorld.h"

#include <functional>
#include <string>

namespace harbex {

// The system's privacy permissions as the product asks about them: a status
// without a prompt, and a request that may show the system's prompt. Simulated:
// statuses come from the world; a request of a permission that is not
// determined yet takes the world's request answer.
class Permissions {
public:
    static Permissions& shared();

    explicit Permissions(SimulatedWorld& world = SimulatedWorld::shared()) : world(world) {}

    PermissionStatus status(Permission permission) const;
    // Sending Apple Events to the app with this bundle identifier.
    PermissionStatus automationStatus(const std::string& bundleIdentifier) const;
    // The Apple Event consent check's answer as the system's status number: 0
    // allowed, -1744 consent not asked yet, -600 the target isn't running (so
    // nothing can be told), -1743 refused. With `ask` a consent not asked yet is
    // asked now and takes the world's request answer. Blocks like the real check.
    int automationConsent(const std::string& bundleIdentifier, bool targetRunning, bool ask);
    static constexpr int automationAllowed = 0, automationNotAsked = -1744, automationTargetNotRunning = -600,
                         automationRefused = -1743;
    // Whether location services are on for the whole machine.
    bool locationServicesEnabled() const;

    // The answer arrives on the main queue. A status that is already determined
    // is answered as it is: the system asks only once.
    void request(Permission permission, std::function<void(PermissionStatus)> completion);
    void requestAutomation(const std::string& bundleIdentifier, std::function<void(PermissionStatus)> completion);

private:
    SimulatedWorld& world;
};

} // namespace harbex
