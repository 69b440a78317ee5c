/*
 * Gathers the state of the permissions, keychain logins and background items the app depends on,
 * turns it into sections of rows, and carries out each row's button. A refresh fills a private
 * working map in steps, on the main thread and on a serial background queue, and publishes it
 * whole at the end. sections() only reads the published statuses and notes, so it does no checking
 * of its own. enable() and disable() choose an action from the row's id and then schedule a later
 * refresh. Callbacks that may outlive the center hold a weak pointer to alive and return when it
 * no longer locks.
 */
#include "Settings/Pages/PermissionsCenter.h"

#include "Dock/Core/DockMode.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SerialQueue.h"
#include "Platform/Permissions.h"
#include "Platform/PlatformWorld.h"
#include "Settings/Pages/LoginItem.h"

namespace harbex {

namespace {

using RowStatus = PermissionRow::Status;

// Returning from a settings page activates the app, so observing this name rereads the statuses
// just when they may have changed there.
constexpr const char* activeNotification = "NSApplicationDidBecomeActiveNotification";

// The rows that stand for one permission or service each, by the id the
// statuses and the views know them by. The keychain and automation rows carry
// their provider or app after a prefix instead.
enum class RowKind {
    accessibility,
    screen,
    fullDisk,
    location,
    bluetooth,
    notifications,
    launchAtLogin,
    safetyNet,
    finderExtension,
    aiHelper
};

// The returned literals are the keys of the status map, the notes and the row tables, so a changed
// id must keep agreeing with whatever the views pass back. Being constexpr, it can fill the tables
// below.
constexpr const char* rowID(RowKind kind) {
    switch (kind) {
    case RowKind::accessibility: return "accessibility";
    case RowKind::screen: return "screen";
    case RowKind::fullDisk: return "fullDisk";
    case RowKind::location: return "location";
    case RowKind::bluetooth: return "bluetooth";
    case RowKind::notifications: return "notifications";
    case RowKind::launchAtLogin: return "launchAtLogin";
    case RowKind::safetyNet: return "safetyNet";
    case RowKind::finderExtension: return "finderExtension";
    case RowKind::aiHelper: return "aiHelper";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// Reverses rowID by trying each listed kind: "screen" gives RowKind::screen, while
// "keychain.claude" gives nullopt. A new kind has to be added to this list as well as to rowID, or
// enable() and disable() will ignore its row.
std::optional<RowKind> rowKindNamed(const std::string& id) {
    for (RowKind kind : {RowKind::accessibility, RowKind::screen, RowKind::fullDisk, RowKind::location,
                         RowKind::bluetooth, RowKind::notifications, RowKind::launchAtLogin, RowKind::safetyNet,
                         RowKind::finderExtension, RowKind::aiHelper})
        if (id == rowID(kind))
            return kind;
    return std::nullopt;
}

struct RowText {
    const char* id;
    const char* title;
    const char* purpose;
};

// The order here is the order on the page. sections() appends the automation rows after these and
// replaces the title and purpose of the fullDisk row on a desktop platform.
const RowText privacyRows[] = {
    {rowID(RowKind::accessibility), "Accessibility",
     "Keeping windows clear of the Dock, apps' own commands in their Dock menu, bringing a clicked app forward, "
     "notification badges."},
    {rowID(RowKind::screen), "Screen Recording", "Window previews and Show All Windows. Nothing is recorded or saved."},
    {rowID(RowKind::fullDisk), "Full Disk Access",
     "Searching Desktop, Documents, Downloads and iCloud Drive by name, in Tilegrove and in Search. Without it, the "
     "rest of your home folder is searched."},
    {rowID(RowKind::location), "Location Services", "The Weather widget's local forecast when no city is chosen."},
    {rowID(RowKind::bluetooth), "Bluetooth",
     "The battery levels of connected headsets and other Bluetooth devices, as the Bluetooth menu shows them, in the "
     "Devices widget. Without it, only Apple input devices and AirPods report theirs."},
    {rowID(RowKind::notifications), "Notifications",
     "Clock widget alarms, timers and reminders; replies to feedback you sent."},
};

// The part of the id after "keychain." is the provider name handed to keychainStatus, the consent
// key and refreshProvider. refresh() fills these two ids by literal, so a row added here also
// needs a line there or it stays at "Checking…".
const RowText keychainRows[] = {
    {"keychain.claude", "Claude Code's login", "Claude's 5-hour and weekly limits in AI Usage."},
    {"keychain.codex", "Codex's login", "Codex's limits in AI Usage."},
};

// Carries its own button titles, because these rows differ in what their buttons do, whereas the
// privacy rows share one pair.
struct BackgroundRowText {
    RowText text;
    const char* onTitle;  // while notAllowed
    const char* offTitle; // while allowed
};

// The safety net has the same title both ways because enable() and disable() both open Login Items
// for it.
const BackgroundRowText backgroundRows[] = {
    {{rowID(RowKind::launchAtLogin), "Launch at Login", "Harbex opens when you log in, ready in place of the Dock."},
     "Turn On",
     "Turn Off"},
    {{rowID(RowKind::safetyNet), "macOS Dock safety net",
      "Puts the macOS Dock back if Harbex ever quits unexpectedly while it's hidden. Managed by Harbex."},
     "Open Login Items\u2026",
     "Open Login Items\u2026"},
    {{rowID(RowKind::finderExtension), "File manager integration",
      "Add to Harbex in the file managers' right-click menus, for files, folders and apps, and harbex: links opened by "
      "Harbex. Turning it on adds these to the desktop's own files (its default apps and the file managers' "
      "actions)."},
     "Turn On",
     "Turn Off"},
    {{rowID(RowKind::aiHelper), "AI Usage helper",
      "Keeps AI Usage's history up to date in the background, using no CPU while idle."},
     "Set Up",
     "Remove"},
};

// Sets at most one button title: the enabling one while notAllowed, the disabling one while
// allowed. A row that is checking or not applicable gets neither. The note starts empty and is
// filled in by sections().
PermissionRow makeRow(const std::string& id, const std::string& title, const std::string& purpose,
                      const RowStatus& status, const std::string& onTitle, const std::string& offTitle) {
    PermissionRow row{id, title, purpose, status, std::nullopt, std::nullopt, std::nullopt};
    if (status.kind == RowStatus::Kind::notAllowed)
        row.enableTitle = onTitle;
    else if (status.kind == RowStatus::Kind::allowed)
        row.disableTitle = offTitle;
    return row;
}

// Used for display only; an unknown provider is shown by its raw name.
std::string providerName(const std::string& provider) {
    if (provider == "claude")
        return "Claude";
    if (provider == "codex")
        return "Codex";
    if (provider == "antigravity")
        return "Antigravity";
    return provider;
}

// Guards the consent setting: an id such as "keychain.other" passes the prefix test in enable()
// and disable() but must not write a key to the defaults.
bool isProvider(const std::string& provider) {
    return provider == "claude" || provider == "codex" || provider == "antigravity";
}

RowStatus allowedOr(bool allowed, const char* otherwise) {
    return allowed ? RowStatus::allowed("Allowed") : RowStatus::notAllowed(otherwise);
}

// Denied and restricted read the same to the user. An undetermined status leaves the switch and
// becomes "Not asked yet", which is still notAllowed, so the row keeps its enabling button.
RowStatus askedStatus(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::allowed: return RowStatus::allowed("Allowed");
    case PermissionStatus::denied:
    case PermissionStatus::restricted: return RowStatus::notAllowed("Not allowed");
    case PermissionStatus::notDetermined: break;
    }
    return RowStatus::notAllowed("Not asked yet");
}

// needsApproval counts as notAllowed so that the row keeps its "Turn On" button, which
// enableLaunchAtLogin then sends to Login Items. unavailable is notApplicable and so has no
// button.
RowStatus loginItemStatus(LoginItem::State state) {
    switch (state) {
    case LoginItem::State::on: return RowStatus::allowed("On");
    case LoginItem::State::off: return RowStatus::notAllowed("Off");
    case LoginItem::State::needsApproval: return RowStatus::notAllowed("Waiting for approval");
    case LoginItem::State::unavailable: return RowStatus::notApplicable("Not available");
    }
    return RowStatus::notAllowed("Off");
}

// Every state but running is notAllowed and offers "Set Up". The text for disabled is compared
// word for word in enableHelper, so the two must change together.
RowStatus helperStatus(PermissionsCenter::HelperHealth health) {
    using Health = PermissionsCenter::HelperHealth;
    switch (health) {
    case Health::running: return RowStatus::allowed("Running");
    case Health::notRunning: return RowStatus::notAllowed("Set up, but not running");
    case Health::unresponsive: return RowStatus::notAllowed("Not responding");
    case Health::notInstalled: return RowStatus::notAllowed("Not set up");
    case Health::disabled: return RowStatus::notAllowed("Turned off in Login Items");
    }
    return RowStatus::notAllowed("Not set up");
}

// A function-local static is built on first use, so the slot is ready however early shared() is
// called.
std::unique_ptr<PermissionsCenter>& sharedCenter() {
    static std::unique_ptr<PermissionsCenter> slot;
    return slot;
}

std::function<PermissionsCenter::Services()>& sharedServices() {
    static std::function<PermissionsCenter::Services()> make;
    return make;
}

} // namespace

// The list order decides both the order of the rows and the order in which continueRefresh checks
// the apps. Each bundle id becomes part of a row id, so the ids must stay distinct.
const std::vector<AutomationTarget>& AutomationTarget::all() {
    static const std::vector<AutomationTarget> targets{
        {"Finder", "com.apple.finder", "Empty Trash, from the Trash's menu."},
        {"Music", "com.apple.Music", "The Media widget: play, pause, skip and artwork."},
        {"Spotify", "com.spotify.client", "The Media widget, for Spotify."},
    };
    return targets;
}

// An app that isn't running can't be asked yet, so its row is notApplicable and has no button.
// Refusals and unexpected answers share the default case.
PermissionRow::Status AutomationTarget::statusFor(int answer) {
    switch (answer) {
    case Permissions::automationAllowed: return RowStatus::allowed("Allowed");
    case Permissions::automationNotAsked: return RowStatus::notAllowed("Not asked yet");
    case Permissions::automationTargetNotRunning: return RowStatus::notApplicable("Asked when first used");
    default: return RowStatus::notAllowed("Not allowed");
    }
}

// The services maker is consulted only when the slot is empty, so setSharedServices has to run
// before the first call here, or be followed by resetShared(). Without a maker the center gets
// empty Services, which the constructor partly fills in.
PermissionsCenter& PermissionsCenter::shared() {
    auto& slot = sharedCenter();
    if (!slot)
        slot = std::make_unique<PermissionsCenter>(sharedServices() ? sharedServices()() : Services{});
    return *slot;
}

void PermissionsCenter::setSharedServices(std::function<Services()> make) { sharedServices() = std::move(make); }

// Drops the instance but keeps the maker, so the next shared() builds a fresh center from the same
// services. References obtained earlier dangle after this.
void PermissionsCenter::resetShared() { sharedCenter().reset(); }

// Only permissions and defaults receive fallbacks, so later code uses those two unchecked. The
// other services may stay empty and are tested where they are called. The member is reached
// through this-> because the parameter of the same name has already been moved from.
PermissionsCenter::PermissionsCenter(Services services)
    : services(std::move(services)), background(std::make_unique<SerialQueue>("QZ.Harbex.permissions")) {
    if (!this->services.permissions)
        this->services.permissions = &Permissions::shared();
    if (!this->services.defaults)
        this->services.defaults = UserDefaults::standard();
    // One handler serves both notifications, and delivery on the main queue satisfies the
    // main-thread assertion in refresh().
    auto again = [alive = std::weak_ptr<bool>(alive), this](const Notification&) {
        if (alive.lock())
            refresh();
    };
    observers.push_back(
        NotificationCenter::shared().observe(activeNotification, again, NotificationCenter::Delivery::mainQueue));
    observers.push_back(
        NotificationCenter::shared().observe(bluetoothAccessChanged, again, NotificationCenter::Delivery::mainQueue));
}

// The observers go first, so no new notification starts a refresh during teardown, and then the
// background queue. Callbacks still queued hold only weak pointers to alive and return once that
// member is gone.
PermissionsCenter::~PermissionsCenter() {
    *alive = false;
    observers.clear();
    background.reset();
}

// Builds the rows afresh from the static tables on each call, looking up each status by row id. It
// changes nothing, and its result follows statuses and notes.
std::vector<PermissionSection> PermissionsCenter::sections() const {
    const Statuses& now = statuses.get();
    // An id with no entry reads as checking, which is how rows look before the first refresh
    // finishes. Later refreshes publish only when complete, so rows keep their previous status
    // meanwhile instead of falling back to "Checking…".
    auto statusOf = [&now](const std::string& id) {
        const auto found = now.find(id);
        return found == now.end() ? RowStatus::checking() : found->second;
    };
    const bool desktop = PlatformWorld::isDesktop();
    PermissionSection privacy{
        "Privacy & Security",
        desktop ? "Turn Off\u2026 opens the desktop's own settings page for one where it has such a page. Harbex "
                  "works without any of them; only the features listed need them."
                : "macOS asks before Harbex can use these, and only System Settings can turn one off: Turn Off\u2026 "
                  "opens the exact page there. Harbex works without any of them; only the features listed need them.",
        {}};
    for (const RowText& row : privacyRows) {
        // Linux has no Full Disk Access and no iCloud Drive: what the row stands for here is reading those folders.
        const bool files = desktop && std::string_view(row.id) == rowID(RowKind::fullDisk);
        // Only the wording changes on a desktop platform; the id stays "fullDisk", so the status
        // lookup and the buttons work as before.
        privacy.rows.push_back(makeRow(row.id, files ? "File Access" : row.title,
                                       files ? "Searching Desktop, Documents and Downloads by name, in Tilegrove and "
                                               "in Search. Without it, the rest of your home folder is searched."
                                             : row.purpose,
                                       statusOf(row.id), "Allow\u2026", "Turn Off\u2026"));
    }
    for (const AutomationTarget& target : AutomationTarget::all())
        privacy.rows.push_back(makeRow(target.rowId(), "Automation: " + target.name, target.purpose,
                                       statusOf(target.rowId()), "Allow\u2026", "Turn Off\u2026"));
    PermissionSection keychain{
        "Keychain",
        "Only when you allow it, Harbex reads the login Claude Code or Codex already keeps on this computer, to show "
        "your plan's limits. It never changes or sends it anywhere else. Turn Off stops Harbex reading it.",
        {}};
    for (const RowText& row : keychainRows)
        keychain.rows.push_back(makeRow(row.id, row.title, row.purpose, statusOf(row.id), "Allow\u2026", "Turn Off"));
    PermissionSection login{"Login & Background",
                            DockModes::besideMacDock() && !desktop
                                ? "These run without a window. macOS lists them in System Settings \u203A General "
                                  "\u203A Login Items & Extensions, where each can also be switched off."
                                : "These run without a window, and each can be switched off here.",
                            {}};
    for (const BackgroundRowText& row : backgroundRows) {
        // Without a macOS Dock there is none to put back, and no net for it.
        if (std::string_view(row.text.id) == rowID(RowKind::safetyNet) && !DockModes::besideMacDock())
            continue;
        login.rows.push_back(
            makeRow(row.text.id, row.text.title, row.text.purpose, statusOf(row.text.id), row.onTitle, row.offTitle));
    }
    // Notes are kept apart from the statuses, so a refresh that replaces the statuses leaves them
    // in place. They are attached last, by id, across the three sections.
    const auto& said = notes.get();
    std::vector<PermissionSection> all{privacy, keychain, login};
    for (PermissionSection& section : all)
        for (PermissionRow& row : section.rows)
            if (const auto note = said.find(row.id); note != said.end())
                row.note = note->second;
    return all;
}

// The computer-wide switch is checked first, because with it off the app's own grant has no effect
// and would read misleadingly as "Allowed".
PermissionRow::Status PermissionsCenter::locationStatus() const {
    Permissions& permissions = *services.permissions;
    if (!permissions.locationServicesEnabled())
        return RowStatus::notAllowed("Off for this computer");
    // The simulated world has one "allowed": it is what a when-in-use request
    // grants, so it reads "Allowed" like the always grant.
    return askedStatus(permissions.status(Permission::location));
}

// Combines the user's consent, kept in the defaults, with what the provider's reader last
// reported. A definite report (refused, waiting, not signed in) wins over consent; otherwise
// consent decides, and without it the source does.
PermissionRow::Status PermissionsCenter::keychainStatus(const std::string& provider) const {
    const bool consent = services.defaults->boolValue(keychainAccessKey(provider));
    const KeychainFacts facts = services.keychain ? services.keychain(provider) : KeychainFacts{};
    if (facts.state) {
        switch (*facts.state) {
        case KeychainFacts::State::accessDenied: return RowStatus::notAllowed("Refused by the Keychain");
        case KeychainFacts::State::needsPermission:
            // The same report reads differently by consent: with it, the app is waiting for the
            // Keychain to agree; without it, the user hasn't allowed reading at all.
            return RowStatus::notAllowed(consent ? "Waiting for the Keychain" : "Not allowed");
        case KeychainFacts::State::notSignedIn:
            return RowStatus::notApplicable("No " + providerName(provider) + " login on this computer");
        case KeychainFacts::State::other: break;
        }
    }
    if (consent)
        return RowStatus::allowed("Allowed");
    // Without consent, permission matters only if the login comes from the Keychain or its source
    // is unknown. A source text that doesn't contain "Keychain" means the limits are obtained
    // another way, so the row says "Not needed" and has no button.
    if (!facts.source || facts.source->find("Keychain") != std::string::npos)
        return RowStatus::notAllowed("Not allowed");
    return RowStatus::notApplicable("Not needed");
}

// Refreshes pass ask = false and the row's button passes true. A missing applicationInstalled
// service counts as not installed, and a missing applicationRunning service as not running. It is
// called on the background queue, so the services it uses must tolerate that.
PermissionRow::Status PermissionsCenter::automationStatus(const AutomationTarget& target, bool ask) const {
    if (!services.applicationInstalled || !services.applicationInstalled(target.bundleID))
        return RowStatus::notApplicable(target.name + " isn't installed");
    const bool running = services.applicationRunning && services.applicationRunning(target.bundleID);
    return AutomationTarget::statusFor(services.permissions->automationConsent(target.bundleID, running, ask));
}

// Starts one pass: the quick checks run here, the notification status in a later main-queue turn,
// then automation, the helper and the safety net through the background queue. finishRefresh ends
// the pass, so every path through it must get there or checking stays set and later calls only
// mark themselves pending.
void PermissionsCenter::refresh() {
    assertMainThread();
    if (checking) {
        // Keep one refresh for the end of this one, so a change made meanwhile
        // (a button's follow-up among them) is not lost.
        refreshPending = true;
        return;
    }
    checking = true;
    // Shared between the callbacks of this pass, each of which fills in its own keys. Nothing of
    // it is visible to the views until finishRefresh.
    auto working = std::make_shared<Statuses>();
    Permissions& permissions = *services.permissions;
    (*working)[rowID(RowKind::accessibility)] =
        allowedOr(permissions.status(Permission::accessibility) == PermissionStatus::allowed, "Not allowed");
    (*working)[rowID(RowKind::screen)] =
        allowedOr(permissions.status(Permission::screenRecording) == PermissionStatus::allowed, "Not allowed");
    (*working)[rowID(RowKind::fullDisk)] =
        allowedOr(services.fullDiskAccess && services.fullDiskAccess(), "Not allowed");
    if (services.accessMayHaveChanged)
        services.accessMayHaveChanged();
    (*working)[rowID(RowKind::location)] = locationStatus();
    (*working)[rowID(RowKind::bluetooth)] = askedStatus(permissions.status(Permission::bluetooth));
    (*working)[rowID(RowKind::launchAtLogin)] =
        loginItemStatus(services.loginItem ? services.loginItem->state.get() : LoginItem::State::off);
    // The state was read just above, before this call, because the new value is published later
    // from the background. This pass therefore shows the last published state.
    if (services.loginItem)
        services.loginItem->refresh();
    (*working)[rowID(RowKind::finderExtension)] = services.finderExtensionEnabled && services.finderExtensionEnabled()
                                                      ? RowStatus::allowed("On")
                                                      : RowStatus::notAllowed("Off");
    (*working)["keychain.claude"] = keychainStatus("claude");
    (*working)["keychain.codex"] = keychainStatus("codex");
    // The notification settings arrive asynchronously, as the system gives them.
    MainQueue::shared().post([this, alive = std::weak_ptr<bool>(alive), working] {
        // The center may have been destroyed between posting and running, so this test must come
        // before any use of a member.
        if (!alive.lock())
            return;
        (*working)[rowID(RowKind::notifications)] =
            askedStatus(services.permissions->status(Permission::notifications));
        continueRefresh(working, 0);
    });
}

// Walks the automation targets one at a time: each reply stores its status and calls this again
// with the next index. With three targets, indexes 0, 1 and 2 are checks and index 3 goes on to
// the helper and the safety net.
void PermissionsCenter::continueRefresh(std::shared_ptr<Statuses> working, std::size_t automationIndex) {
    const auto& targets = AutomationTarget::all();
    if (automationIndex < targets.size()) {
        // A copy, since the lambdas run after this call has returned.
        const AutomationTarget target = targets[automationIndex];
        background->asyncThenMain(
            [this, target] { return automationStatus(target, false); },
            [this, alive = std::weak_ptr<bool>(alive), working, target, automationIndex](RowStatus status) {
                if (!alive.lock())
                    return;
                (*working)[target.rowId()] = status;
                continueRefresh(working, automationIndex + 1);
            });
        return;
    }
    // Copied out so that the background lambdas below call their own copies and don't read
    // services from another thread.
    auto health = services.helperHealth;
    auto labels = services.disabledLabels;
    auto armed = services.safetyNetArmed;
    const std::string safetyLabel = services.safetyNetLabel;
    background->asyncThenMain(
        [health] { return health ? health() : HelperHealth::notInstalled; },
        [this, alive = std::weak_ptr<bool>(alive), working, labels, armed, safetyLabel](HelperHealth helper) {
            if (!alive.lock())
                return;
            (*working)[rowID(RowKind::aiHelper)] = helperStatus(helper);
            background->asyncThenMain(
                [labels] { return labels ? labels() : std::set<std::string>{}; },
                [this, alive, working, armed, safetyLabel](std::set<std::string> disabled) {
                    if (!alive.lock())
                        return;
                    // An empty label means there is nothing to look up, so the net can't be
                    // reported as turned off. Otherwise both outcomes are allowed and differ only
                    // in text: "Ready" when armed, "Allowed" when not. armed() itself runs on the
                    // main thread, in this reply.
                    if (!safetyLabel.empty() && disabled.count(safetyLabel))
                        (*working)[rowID(RowKind::safetyNet)] = RowStatus::notAllowed("Turned off in Login Items");
                    else
                        (*working)[rowID(RowKind::safetyNet)] =
                            armed && armed() ? RowStatus::allowed("Ready") : RowStatus::allowed("Allowed");
                    finishRefresh(std::move(*working));
                });
        });
}

// Assigns only when something differs, so the periodic refresh doesn't republish identical
// statuses.
void PermissionsCenter::finishRefresh(Statuses working) {
    if (working != statuses.get())
        statuses = std::move(working);
    // Cleared before the pending pass starts; otherwise refresh() would see a pass still running,
    // mark itself pending again and return.
    checking = false;
    if (refreshPending) {
        refreshPending = false;
        refresh();
    }
}

void PermissionsCenter::startWatching() {
    // Several pages can watch at once (the settings window's Permissions page
    // and the setup assistant's step): each start refreshes, and the periodic
    // refresh lasts until the last of them stops.
    ++watchers;
    refresh();
    // With a second page open, watchers is 2 and the timer already runs, so the refresh above is
    // enough. The validity test lets a later start set the timer up again if it has lapsed.
    if (watchers > 1 && timer.isValid())
        return;
    timer.invalidate();
    timer = MainQueue::shared().scheduleRepeating(watchInterval, 0, [alive = std::weak_ptr<bool>(alive), this] {
        if (alive.lock())
            refresh();
    });
    // Earlier watches are released before new ones are made, so they don't pile up if the timer
    // had to be set up again.
    watched.clear();
    if (services.watchChanges)
        watched = services.watchChanges([alive = std::weak_ptr<bool>(alive), this] {
            if (alive.lock())
                refresh();
        });
}

// Pairs with startWatching: with two pages open, the first stop goes from 2 to 1 and keeps the
// timer, the second reaches 0 and ends it. An extra stop leaves the count at 0 and doesn't make it
// negative.
void PermissionsCenter::stopWatching() {
    if (watchers > 0)
        --watchers;
    if (watchers > 0)
        return;
    timer.invalidate();
    watched.clear();
}

// Posts the refresh instead of running it, so the caller needn't be on the main thread for
// refresh()'s assertion to hold.
void PermissionsCenter::locationAuthorizationChanged() {
    MainQueue::shared().post([alive = std::weak_ptr<bool>(alive), this] {
        if (alive.lock())
            refresh();
    });
}

// Catches changes that take effect shortly after a button press and send no callback of their own.
// If a pass is running by then, the refresh waits as pending.
void PermissionsCenter::followUp() {
    MainQueue::shared().postAfter(followUpDelay, [alive = std::weak_ptr<bool>(alive), this] {
        if (alive.lock())
            refresh();
    });
}

// A value replaces the row's note and nullopt removes it. The map is modified for a removal only
// when the row has a note, so clearing nothing isn't published as a change.
void PermissionsCenter::setNote(const std::string& row, std::optional<std::string> note) {
    if (note)
        notes.modify([&](auto& map) { map[row] = *note; });
    else if (notes.get().contains(row))
        notes.modify([&](auto& map) { map.erase(row); });
}

// A supplied openPage service replaces the system call and leaves the notes alone. Otherwise
// success clears an old note on the row, and failure puts the reason under it.
void PermissionsCenter::open(SystemSettings::Page page, const std::string& row) {
    if (services.openPage) {
        services.openPage(page);
        return;
    }
    setNote(row, SystemSettings::open(page) ? std::nullopt : std::optional(SystemSettings::unavailableText(page)));
}

void PermissionsCenter::openLoginItems(const std::string& row) {
    if (services.openLoginItems) {
        services.openLoginItems();
        return;
    }
    setNote(row, SystemSettings::openLoginItems() ? std::nullopt
                                                  : std::optional(SystemSettings::loginItemsUnavailableText()));
}

// Ids with a prefix are handled first, since rowKindNamed doesn't know them. An unknown id does
// nothing beyond the follow-up refresh. Most actions finish later, so their callbacks check weak
// before touching the center.
void PermissionsCenter::enable(const std::string& id) {
    assertMainThread();
    using Page = SystemSettings::Page;
    Permissions& permissions = *services.permissions;
    auto weak = std::weak_ptr<bool>(alive);
    // rfind with position 0 can only match at the start, so this is a prefix test. "keychain." has
    // nine characters, so substr(9) turns "keychain.claude" into "claude".
    if (id.rfind("keychain.", 0) == 0) {
        allowKeychain(id.substr(9));
    } else if (id.rfind("automation.", 0) == 0) {
        askAutomation(id);
    } else if (const auto kind = rowKindNamed(id)) {
        switch (*kind) {
        case RowKind::accessibility:
            // The settings page opens only if the request ends in anything but allowed, so a user
            // who has just agreed isn't sent there as well.
            permissions.request(Permission::accessibility, [this, weak, id](PermissionStatus answer) {
                if (weak.lock() && answer != PermissionStatus::allowed)
                    open(Page::accessibility, id);
            });
            break;
        case RowKind::screen:
            permissions.request(Permission::screenRecording, [this, weak, id](PermissionStatus answer) {
                if (weak.lock() && answer != PermissionStatus::allowed)
                    open(Page::screenRecording, id);
            });
            break;
        case RowKind::fullDisk: open(Page::fullDiskAccess, id); break;
        case RowKind::location: enableLocation(id); break;
        case RowKind::bluetooth:
            // Once the user has answered, only the settings page can change the choice. Before
            // that, starting Bluetooth stands in for a request, and the bluetoothAccessChanged
            // observer refreshes the row when the answer arrives.
            if (permissions.status(Permission::bluetooth) != PermissionStatus::notDetermined)
                open(Page::bluetooth, id);
            else if (services.startBluetooth)
                services.startBluetooth();
            break;
        case RowKind::notifications: enableNotifications(id); break;
        case RowKind::launchAtLogin: enableLaunchAtLogin(id); break;
        case RowKind::safetyNet: openLoginItems(id); break;
        case RowKind::finderExtension: enableFinderExtension(); break;
        case RowKind::aiHelper: enableHelper(id); break;
        }
    }
    followUp();
}

// Consent is stored before the provider is refreshed, so a reader that checks the key during that
// refresh already finds it set.
void PermissionsCenter::allowKeychain(const std::string& provider) {
    if (!isProvider(provider))
        return;
    services.defaults->set(keychainAccessKey(provider), true);
    if (services.refreshProvider)
        services.refreshProvider(provider, true);
}

// Asking is slow: it runs in the background, and a refusal opens the page to allow it.
void PermissionsCenter::askAutomation(const std::string& id) {
    auto weak = std::weak_ptr<bool>(alive);
    for (const AutomationTarget& target : AutomationTarget::all()) {
        if (target.rowId() != id)
            continue;
        // Shares the serial queue with the refresh steps, so a question the user leaves open can
        // hold up a running pass. The row ids are distinct, so at most one target is asked.
        background->asyncThenMain([this, target] { return automationStatus(target, true); },
                                  [this, weak, id](RowStatus status) {
                                      if (!weak.lock())
                                          return;
                                      if (status.kind == RowStatus::Kind::notAllowed)
                                          open(SystemSettings::Page::automation, id);
                                      refresh();
                                  });
    }
}

// Asked once; after that, or with location services off, only the settings page can change it.
void PermissionsCenter::enableLocation(const std::string& id) {
    Permissions& permissions = *services.permissions;
    auto weak = std::weak_ptr<bool>(alive);
    if (permissions.status(Permission::location) != PermissionStatus::notDetermined ||
        !permissions.locationServicesEnabled())
        open(SystemSettings::Page::locationServices, id);
    else
        permissions.request(Permission::location, [this, weak](PermissionStatus) {
            if (weak.lock())
                locationAuthorizationChanged();
        });
}

void PermissionsCenter::enableNotifications(const std::string& id) {
    Permissions& permissions = *services.permissions;
    auto weak = std::weak_ptr<bool>(alive);
    // An answered question goes to the settings page; an open one is put to the user, and the
    // status is reread when the reply comes.
    if (permissions.status(Permission::notifications) != PermissionStatus::notDetermined) {
        open(SystemSettings::Page::notifications, id);
        refresh();
    } else {
        permissions.request(Permission::notifications, [this, weak](PermissionStatus) {
            if (weak.lock())
                refresh();
        });
    }
}

// An item awaiting approval is already registered, so registering again wouldn't help and the user
// is sent to Login Items. Without a loginItem service nothing happens.
void PermissionsCenter::enableLaunchAtLogin(const std::string& id) {
    if (services.loginItem && services.loginItem->state.get() == LoginItem::State::needsApproval)
        openLoginItems(id);
    else if (services.loginItem)
        services.loginItem->setEnabled(true);
}

// Switches the extension directly where a service can, and refreshes at once because the call
// reports nothing back. Otherwise it shows the system's extension management, and later refreshes
// pick up the user's choice.
void PermissionsCenter::enableFinderExtension() {
    if (services.setFinderExtension) {
        services.setFinderExtension(true);
        refresh();
    } else if (services.showExtensionManagement)
        services.showExtensionManagement();
}

// A helper turned off in Login Items is turned on there; otherwise it is set up.
void PermissionsCenter::enableHelper(const std::string& id) {
    auto weak = std::weak_ptr<bool>(alive);
    // Decides from the last published status, not a fresh check. Equality covers kind and text, so
    // the wording must match helperStatus exactly; before the first refresh there is no entry, and
    // the helper is set up.
    const auto current = statuses.get().find(rowID(RowKind::aiHelper));
    if (current != statuses.get().end() && current->second == RowStatus::notAllowed("Turned off in Login Items"))
        openLoginItems(id);
    else if (services.setUpHelper)
        services.setUpHelper([this, weak] {
            if (weak.lock())
                refresh();
        });
}

// Mirrors enable(), but the app can withdraw only what it controls itself: keychain consent, the
// login item, the extension and the helper. For the rest it opens the page where the user can turn
// the item off.
void PermissionsCenter::disable(const std::string& id) {
    assertMainThread();
    using Page = SystemSettings::Page;
    auto weak = std::weak_ptr<bool>(alive);
    if (id.rfind("keychain.", 0) == 0) {
        const std::string provider = id.substr(9);
        if (isProvider(provider)) {
            // Stored before the provider is told, as in allowKeychain, so its refresh runs with
            // consent already withdrawn.
            services.defaults->set(keychainAccessKey(provider), false);
            if (services.refreshProvider)
                services.refreshProvider(provider, false);
        }
    } else if (id.rfind("automation.", 0) == 0) {
        open(Page::automation, id);
    } else if (const auto kind = rowKindNamed(id)) {
        switch (*kind) {
        case RowKind::accessibility: open(Page::accessibility, id); break;
        case RowKind::screen: open(Page::screenRecording, id); break;
        case RowKind::fullDisk: open(Page::fullDiskAccess, id); break;
        case RowKind::location: open(Page::locationServices, id); break;
        case RowKind::bluetooth: open(Page::bluetooth, id); break;
        case RowKind::notifications: open(Page::notifications, id); break;
        case RowKind::launchAtLogin:
            if (services.loginItem)
                services.loginItem->setEnabled(false);
            break;
        case RowKind::safetyNet: openLoginItems(id); break;
        case RowKind::finderExtension:
            if (services.setFinderExtension) {
                services.setFinderExtension(false);
                refresh();
            } else if (services.showExtensionManagement)
                services.showExtensionManagement();
            break;
        case RowKind::aiHelper:
            if (services.removeHelper)
                services.removeHelper([this, weak] {
                    if (weak.lock())
                        refresh();
                });
            break;
        }
    }
    followUp();
}

} // namespace harbex
