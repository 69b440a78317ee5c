/*
 * Answers permission questions from the simulated world. Status calls only read, while a request
 * turns an undetermined status into the world's answer and stores it, so that later calls see it.
 * The two requests with a completion answer through the main queue; automationConsent() returns
 * its number directly.
 */
#include "Platform/Permissions.h"

#include "Foundation/MainQueue.h"

namespace harbex {

Permissions& Permissions::shared() {
    static Permissions permissions;
    return permissions;
}

PermissionStatus Permissions::status(Permission permission) const { return world.permission(permission); }

PermissionStatus Permissions::automationStatus(const std::string& bundleIdentifier) const {
    return world.automation(bundleIdentifier);
}

int Permissions::automationConsent(const std::string& bundleIdentifier, bool targetRunning, bool ask) {
    // Tested before the stored status: even an allowed app gives -600 while it is not running, and
    // nothing is asked or stored.
    if (!targetRunning)
        return automationTargetNotRunning;
    PermissionStatus status = world.automation(bundleIdentifier);
    if (status == PermissionStatus::notDetermined && ask) {
        status = world.requestAnswer();
        world.setAutomation(bundleIdentifier, status);
    }
    switch (status) {
    case PermissionStatus::allowed: return automationAllowed;
    case PermissionStatus::notDetermined: return automationNotAsked;
    case PermissionStatus::denied:
    case PermissionStatus::restricted: return automationRefused;
    }
    // Reached only by a value outside the cases above, which counts as refused.
    return automationRefused;
}

bool Permissions::locationServicesEnabled() const { return world.locationServicesEnabled(); }

void Permissions::request(Permission permission, std::function<void(PermissionStatus)> completion) {
    PermissionStatus status = world.permission(permission);
    // With location services off, a location request stays undetermined and stores nothing, so it
    // can still be asked once they are on.
    if (status == PermissionStatus::notDetermined &&
        !(permission == Permission::location && !world.locationServicesEnabled())) {
        status = world.requestAnswer();
        world.setPermission(permission, status);
    }
    // Known and fresh answers take the same way through the queue; an empty completion is allowed.
    MainQueue::shared().post([completion = std::move(completion), status] {
        if (completion)
            completion(status);
    });
}

void Permissions::requestAutomation(const std::string& bundleIdentifier,
                                    std::function<void(PermissionStatus)> completion) {
    PermissionStatus status = world.automation(bundleIdentifier);
    if (status == PermissionStatus::notDetermined) {
        status = world.requestAnswer();
        // Stored under this one bundle identifier, apart from the general permissions.
        world.setAutomation(bundleIdentifier, status);
    }
    MainQueue::shared().post([completion = std::move(completion), status] {
        if (completion)
            completion(status);
    });
}

} // namespace harbex
