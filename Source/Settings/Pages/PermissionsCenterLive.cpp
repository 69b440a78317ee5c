/*
 * Fills the center's table of callbacks with small lambdas that reach the shared objects when they
 * are called, not when the table is built. The exceptions are the permissions and login item
 * pointers, the defaults, the home path and the safety net's label, which are taken once while
 * building. Two helpers translate other modules' enums into the center's own, and a folder scan
 * tells whether an application is installed. Changes travel back through the subscriptions from
 * watchChanges and through the notification posted after the Bluetooth answer.
 */
#include "Settings/Pages/PermissionsCenterLive.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/System/DockRestoreSafetyNet.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppBundle.h"
#include "Platform/DesktopIntegration.h"
#include "Platform/Permissions.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "Search/FileIndex.h"
#include "Settings/Pages/LoginItem.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/Engine/AIUsagePaths.h"
#include "Usage/Providers/AIProviderHub.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

#include <filesystem>

namespace harbex {

namespace {

PermissionsCenter::HelperHealth healthOf(AIUsageHelperControl::Health::Kind kind) {
    using Kind = AIUsageHelperControl::Health::Kind;
    using Health = PermissionsCenter::HelperHealth;
    switch (kind) {
    case Kind::running: return Health::running;
    case Kind::notRunning: return Health::notRunning;
    case Kind::unresponsive: return Health::unresponsive;
    case Kind::notInstalled: return Health::notInstalled;
    case Kind::disabled: return Health::disabled;
    }
    // Reached only by a value outside the named enumerators. The switch has no default, so a
    // compiler can point out a kind added later without a case here.
    return Health::notInstalled;
}

// State and source are looked up separately, so either can be present without the other. A name
// that aiProviderID doesn't know gives both empty.
PermissionsCenter::KeychainFacts keychainFacts(const std::string& provider) {
    using Facts = PermissionsCenter::KeychainFacts;
    Facts facts;
    const auto id = aiProviderID(provider);
    if (!id)
        return facts;
    AIProviderHub& hub = AIProviderHub::shared();
    if (const auto state = hub.states.get().find(*id); state != hub.states.get().end()) {
        switch (state->second.kind) {
        case AIProviderState::Case::accessDenied: facts.state = Facts::State::accessDenied; break;
        case AIProviderState::Case::needsPermission: facts.state = Facts::State::needsPermission; break;
        case AIProviderState::Case::notSignedIn: facts.state = Facts::State::notSignedIn; break;
        // A kind outside the three above still sets a value: other means the hub has an entry,
        // while an empty state means it has none.
        default: facts.state = Facts::State::other; break;
        }
    }
    if (const auto source = hub.sources.get().find(*id); source != hub.sources.get().end())
        facts.source = source->second;
    return facts;
}

} // namespace

bool isApplicationInstalled(const std::string& bundleIdentifier) {
    for (const char* place : {"/Applications", "/System/Applications", "/System/Library/CoreServices"}) {
        std::error_code error;
        const std::string folder = SystemPaths::resolve(place);
        // With the error code overload, a folder that is missing or can't be opened gives an empty
        // loop, and the search goes on to the next one. Only direct children are seen, not
        // applications in subfolders.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".app")
                continue;
            const auto bundle = AppBundle::read(entry.path().string());
            if (bundle && bundle->bundleIdentifier == bundleIdentifier)
                return true;
        }
    }
    return false;
}

PermissionsCenter::Services livePermissionsServices() {
    PermissionsCenter::Services services;
    services.permissions = &Permissions::shared();
    services.loginItem = &LoginItem::shared();
    services.defaults = UserDefaults::standard();
    services.fullDiskAccess = [] { return FileIndex::shared().status().hasFullDiskAccess.get(); };
    services.accessMayHaveChanged = [] { FileIndex::shared().accessMayHaveChanged(); };
    services.applicationInstalled = isApplicationInstalled;
    services.applicationRunning = [](const std::string& bundleID) {
        return !Workspace::shared().runningApplicationsWithIdentifier(bundleID).empty();
    };
    // The file managers' command is in place once the user turned it on.
    services.finderExtensionEnabled = [] { return DockSettings::desktopIntegration.get(*UserDefaults::standard()); };
    // The setting is stored before the entries are removed, so a failed removal is logged but
    // leaves the switch off.
    services.setFinderExtension = [](bool on) {
        DockSettings::desktopIntegration.set(*UserDefaults::standard(), on);
        // Turned off, the file managers' entries and our link handler go from the
        // desktop's files again; turning it on writes them anew.
        if (!on)
            if (auto removed = DesktopIntegration::uninstall(); !removed)
                Log::make("Permissions")
                    .error("The file managers' entries couldn't be removed: " + removed.error().message);
    };
    services.keychain = keychainFacts;
    // Neither the provider nor the prompt flag reaches the store: every row's request becomes the
    // same refresh.
    services.refreshProvider = [](const std::string&, bool) { AIUsageStore::shared().refresh(true); };
    const std::string home = SystemPaths::home();
    // The home path is copied in because the lambda outlives this function. The control is built
    // anew for each check, with the time read at that moment.
    services.helperHealth = [home] {
        return healthOf(AIUsageHelperControl(AIUsagePaths(home)).health(MainQueue::shared().now()).kind());
    };
    services.setUpHelper = [](std::function<void()> done) {
        // The steps are dropped, so done tells the center that the store called back, not how the
        // setup went. The removal below does the same.
        AIUsageStore::shared().setUp([done = std::move(done)](AIUsageStore::Steps) { done(); });
    };
    services.removeHelper = [](std::function<void()> done) {
        AIUsageStore::shared().removeHelper([done = std::move(done)](AIUsageStore::Steps) { done(); });
    };
    services.disabledLabels = [] { return BackgroundItems::disabledLabels(); };
    services.safetyNetArmed = [] { return DockRestoreSafetyNet::shared().isArmed(); };
    services.safetyNetLabel = DockRestoreSafetyNet::shared().label;
    services.startBluetooth = [] {
        // Posted whatever the answer was, so a listener has to read the status again itself.
        Permissions::shared().request(Permission::bluetooth, [](PermissionStatus) {
            NotificationCenter::shared().post(PermissionsCenter::bluetoothAccessChanged);
        });
    };
    // Both observers hold their own copy of the callback and ignore the new value. The caller owns
    // the returned subscriptions.
    services.watchChanges = [](std::function<void()> changed) {
        std::vector<Subscription> subscriptions;
        subscriptions.push_back(AIProviderHub::shared().states.observeDidChange([changed](const auto&) { changed(); }));
        subscriptions.push_back(LoginItem::shared().state.observeDidChange([changed](const auto&) { changed(); }));
        return subscriptions;
    };
    return services;
}

} // namespace harbex
