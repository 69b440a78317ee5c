#include "Dock/Model/AppActivator.h"

#include "Foundation/MainQueue.h"
#include "Platform/Permissions.h"

namespace harbex::AppActivator {

void bringForward(const RunningApplicationRef& app) {
    if (!app)
        return;
    // The simulated Accessibility element of an app is the app itself, so both
    // roads end in the workspace's activation, which lives on the main thread.
    const bool trusted = Permissions::shared().status(Permission::accessibility) == PermissionStatus::allowed;
    MainQueue::shared().post([app, trusted] {
        if (trusted && app->activate())
            return;
        app->activate(true);
    });
}

} // namespace harbex::AppActivator
