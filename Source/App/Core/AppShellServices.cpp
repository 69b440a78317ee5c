/*
 * Supplies the shell services this layer can perform alone and keeps track of which set is in use.
 * The free functions in AppShellDefaults do the work, and AppShellLayerServices forwards virtual
 * methods to them, so a subclass can override some and keep the rest. current() reads one
 * process-wide pointer, which starts at the layer's own set and which install() redirects.
 */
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

namespace AppShellDefaults {

bool safetyNetMarkerExists() { return FileSystem::exists(DockSafetyNetFiles::marker()); }

Status disarmSafetyNet() {
    Status result;
    for (const std::string& path :
         {DockSafetyNetFiles::marker(), DockSafetyNetFiles::launchAgent(), DockSafetyNetFiles::script()}) {
        // Testing result as well keeps the first error: if the marker and the script both fail,
        // the marker's is returned, and the launch agent is still tried in between.
        if (auto removed = AppDataFiles::removeIfPresent(path); !removed && result)
            result = removed;
    }
    return result;
}

std::string safetyNetFolder() { return DockSafetyNetFiles::folder(); }

void forgetFeedback(std::function<void()> then) {
    if (auto deleted =
            Keychain::user().deleteGenericPassword(FeedbackKeychainItem::service, FeedbackKeychainItem::account);
        !deleted)
        Log::make("Feedback").error("The feedback identity could not be deleted: " + deleted.error().message);
    // Runs after a failed deletion too, which is only logged, so a clean install that waits on
    // this still goes on.
    if (then)
        then();
}

// Until the settings window's transfer exists, the export is the stored
// settings as they are.
Expected<std::string> exportSettings() {
    PlistValue::Dictionary stored;
    auto defaults = UserDefaults::standard();
    // Walks the stored keys only, and leaves out one whose lookup gives nothing.
    for (const std::string& key : defaults->storedKeys())
        if (auto value = defaults->object(key))
            stored[key] = *value;
    return writeXMLPropertyList(PlistValue(std::move(stored)));
}

Status moveToTrash(const std::string& path) {
    auto moved = Workspace::shared().moveToTrash(path);
    if (!moved)
        return moved.error();
    return {};
}

} // namespace AppShellDefaults

bool AppShellLayerServices::safetyNetMarkerExists() { return AppShellDefaults::safetyNetMarkerExists(); }
Status AppShellLayerServices::disarmSafetyNet() { return AppShellDefaults::disarmSafetyNet(); }
std::string AppShellLayerServices::safetyNetFolder() { return AppShellDefaults::safetyNetFolder(); }
void AppShellLayerServices::forgetFeedback(std::function<void()> then) {
    AppShellDefaults::forgetFeedback(std::move(then));
}
Expected<std::string> AppShellLayerServices::exportSettings() { return AppShellDefaults::exportSettings(); }
Status AppShellLayerServices::moveToTrash(const std::string& path) { return AppShellDefaults::moveToTrash(path); }

namespace {

// AppShellLayerServices has a protected destructor, so a static of that type would not compile;
// this final subclass can be one.
class LayerServices final : public AppShellLayerServices {};

// Returns a reference to the pointer itself, so that install() can assign through it.
AppShellServices*& installed() {
    static AppShellServices* services = &AppShellServices::defaults();
    return services;
}

} // namespace

AppShellServices& AppShellServices::defaults() {
    static LayerServices services;
    return services;
}

AppShellServices& AppShellServices::current() { return *installed(); }

void AppShellServices::install(AppShellServices& services) { installed() = &services; }

} // namespace harbex
