/*
 * Connects the automatic switcher to the running system: it gathers the situation that rules are
 * matched against, gives the switcher its access to the profile store, and has it look again on
 * system events. Profile URLs take a separate path that activates a profile in the store directly,
 * without asking the switcher. The shared switcher lives in a static slot that is filled on first
 * use.
 */
#include "Dock/Profiles/ProfileSwitching.h"

#include "Dock/Model/DockProfileStore.h"
#include "Dock/Profiles/ProfileShortcuts.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Permissions.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/URLComponents.h"
#include "Platform/Workspace.h"
#include "Platform/WorkspaceNotification.h"

#include <memory>

namespace harbex::ProfileSwitching {

namespace {

std::unique_ptr<ProfileAutoSwitch>& sharedSlot() {
    static std::unique_ptr<ProfileAutoSwitch> slot;
    return slot;
}

} // namespace

ProfileContext currentContext(Date now, const Calendar& calendar) {
    const DateComponents parts = calendar.components(now);
    ProfileContext context;
    // A weekday of 0 is outside the 1 to 7 that rules use and is taken as Sunday. The minute
    // counts from midnight: 14:30 gives 870.
    context.weekday = parts.weekday == 0 ? 1 : parts.weekday;
    context.minute = parts.hour * 60 + parts.minute;
    for (const auto& display : SimulatedWorld::shared().displays()) {
        if (!display.isBuiltIn)
            context.externalDisplays.push_back(display.name);
    }
    // Without the permission the network stays unset, and then no Wi-Fi trigger applies.
    if (Permissions::shared().status(Permission::location) == PermissionStatus::allowed)
        context.network = SimulatedWorld::shared().wifiNetwork();
    return context;
}

ProfileSwitchServices services(DockProfileStore& store) {
    // profileIDs and activate keep a reference to `store`, which must therefore outlive the
    // result. Each call reads the profiles afresh.
    ProfileSwitchServices result;
    result.currentContext = [] { return currentContext(MainQueue::shared().now()); };
    result.profileIDs = [&store] {
        std::vector<UUID> ids;
        for (const auto& profile : store.profiles.get())
            ids.push_back(profile.id);
        return ids;
    };
    result.activate = [&store](const UUID& id) { store.activate(id); };
    result.locationStatus = [] { return Permissions::shared().status(Permission::location); };
    result.requestLocation = [](std::function<void(PermissionStatus)> answer) {
        Permissions::shared().request(Permission::location, std::move(answer));
    };
    return result;
}

ProfileAutoSwitch& shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<ProfileAutoSwitch>(UserDefaults::standard(), services(DockProfileStore::shared()));
    return *slot;
}

// Destroys the switcher, so references taken from shared() and subscriptions made over it must no
// longer be used afterwards.
void resetShared() { sharedSlot().reset(); }

std::vector<Subscription> observeSystem(ProfileAutoSwitch& switcher, Workspace& workspace) {
    std::vector<Subscription> subscriptions;
    // The switcher outlives these subscriptions (its owner keeps both), so the
    // work posted to the main queue checks a token that ends with them.
    auto alive = std::make_shared<bool>(true);
    subscriptions.push_back(workspace.notificationCenter.observe(
        WorkspaceNotification::didWake, [&switcher](const Notification&) { switcher.evaluate(); }));
    subscriptions.push_back(
        SimulatedWorld::shared().displaysChanged.connect([&switcher, weak = std::weak_ptr<bool>(alive)] {
            // Evaluation waits for a later turn of the queue. The token is checked when the work
            // runs, not when it is posted, so subscriptions dropped in between stop it.
            MainQueue::shared().post([&switcher, weak] {
                if (weak.lock())
                    switcher.evaluate();
            });
        }));
    // The Wi-Fi name shows only with the location permission: look again when it changes.
    subscriptions.push_back(SimulatedWorld::shared().permissionChanged.connect(
        [&switcher, weak = std::weak_ptr<bool>(alive)](Permission permission) {
            if (permission != Permission::location)
                return;
            MainQueue::shared().post([&switcher, weak] {
                if (weak.lock())
                    switcher.locationAuthorizationChanged();
            });
        }));
    // Once the function returns, this closure holds the only strong reference to the token. When
    // the subscriptions end it is released, and work still queued finds weak.lock() empty.
    subscriptions.push_back(Subscription([alive]() mutable { alive.reset(); }));
    return subscriptions;
}

bool isProfileURL(const URLComponents& url) { return url.scheme == "harbex" && url.host == "profile"; }

bool handle(const URLComponents& url, DockProfileStore& store) {
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    for (const auto& item : url.queryItems)
        items.emplace_back(item.name, item.value);
    std::vector<std::pair<UUID, std::string>> profiles;
    for (const auto& profile : store.profiles.get())
        profiles.emplace_back(profile.id, profile.name);
    const auto chosen = ProfileShortcuts::profileForURL(items, profiles);
    if (!chosen)
        return false;
    store.activate(*chosen);
    return true;
}

bool handleURLText(std::string_view text, DockProfileStore& store) {
    const auto url = URLComponents::parse(text);
    if (!url || !isProfileURL(*url))
        return false;
    // The result is not passed on: a profile URL that names no existing profile still counts as
    // handled and is not left to the other receivers.
    handle(*url, store);
    return true;
}

} // namespace harbex::ProfileSwitching
