#include "App/Core/AppShellServices.h"

#include "App/Core/AppDataFiles.h"
#include "App/Core/AppIdentity.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Keychain.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"

namespace harbex {

namespace DockSafetyNetFiles {

std::string folder() { return SystemPaths::dataFolder(); }
std::string marker() { return folder() + "/dock-hidden"; }
std::string script() { return folder() + "/restore-dock.sh"; }
std::string launchAgent() {
    return SystemPaths::launchAgents() + "/" + AppIdentity::bundleIdentifier() + ".restore-dock.plist";
}

} // namespace DockSafetyNetFiles

AppShellServices AppShellServices::defaults() {
    AppShellServices services;
    services.safetyNetMarkerExists = [] { return FileSystem::exists(DockSafetyNetFiles::marker()); };
    services.disarmSafetyNet = [] {
        // Each file goes on its own; the first failure is the one reported.
        Status result;
        for (const std::string& path :
             {DockSafetyNetFiles::marker(), DockSafetyNetFiles::launchAgent(), DockSafetyNetFiles::script()}) {
            if (auto removed = AppDataFiles::removeIfPresent(path); !removed && result)
                result = removed;
        }
        return result;
    };
    services.safetyNetFolder = [] { return DockSafetyNetFiles::folder(); };
    // Without the feedback service's client the identity is only forgotten
    // here; closing the conversations at the service is the client's part.
    services.forgetFeedback = [](std::function<void()> then) {
        if (auto deleted =
                Keychain::user().deleteGenericPassword(FeedbackKeychainItem::service, FeedbackKeychainItem::account);
            !deleted)
            Log::make("Feedback").error("The feedback identity could not be deleted: " + deleted.error().message);
        if (then)
            then();
    };
    // Until the settings window's transfer exists, the export is the stored
    // settings as they are.
    services.exportSettings = []() -> Expected<std::string> {
        PlistValue::Dictionary stored;
        auto defaults = UserDefaults::standard();
        for (const std::string& key : defaults->storedKeys())
            if (auto value = defaults->object(key))
                stored[key] = *value;
        return writeXMLPropertyList(PlistValue(std::move(stored)));
    };
    services.moveToTrash = [](const std::string& path) -> Status {
        auto moved = Workspace::shared().moveToTrash(path);
        if (!moved)
            return moved.error();
        return {};
    };
    return services;
}

namespace {

AppShellServices& installed() {
    static AppShellServices services = AppShellServices::defaults();
    return services;
}

} // namespace

const AppShellServices& AppShellServices::current() { return installed(); }

void AppShellServices::install(AppShellServices services) { installed() = std::move(services); }

} // namespace harbex
