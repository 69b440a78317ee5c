/*
 * Keeps one picture of the six switches and routes changes through it. A request goes to the
 * system object, or to a preferences domain for desktop icons when the system has no switch of its
 * own, and refresh then reads everything back and publishes it. Keep-awake differs: its state is
 * the assertion held here, not something read from the system. Callbacks given to the system and
 * the main queue hold a weak reference to a liveness flag, so those that arrive after destruction
 * do nothing.
 */
#include "Widgets/Toggles/QuickToggleStore.h"

#include "Platform/PreferencesDomains.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

std::unique_ptr<QuickToggleStore>& sharedSlot() {
    static std::unique_ptr<QuickToggleStore> store;
    return store;
}

} // namespace

QuickToggleStore::QuickToggleStore(std::shared_ptr<QuickToggleSystem> system, PreferencesDomains& preferences)
    : system(std::move(system)), preferences(preferences) {
    std::weak_ptr<bool> weak = alive;
    // A report without text only triggers a new reading and leaves the last problem standing. The
    // completions in set overwrite the problem instead, so success there clears it.
    this->system->setObserver([this, weak](std::optional<std::string> text) {
        if (!weak.lock())
            return;
        if (text)
            problem = std::move(text);
        refresh();
    });
    refresh();
}

QuickToggleStore::~QuickToggleStore() {
    *alive = false;
    awakeTimer.cancel();
}

QuickToggleStore& QuickToggleStore::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<QuickToggleStore>(std::make_shared<SimulatedQuickToggleSystem>(),
                                                  PreferencesDomains::shared());
    return *slot;
}

// Assigning the slot destroys the store it held, so a reference taken from shared() earlier must
// not be used afterwards.
void QuickToggleStore::install(std::unique_ptr<QuickToggleStore> store) { sharedSlot() = std::move(store); }

void QuickToggleStore::resetSharedForTesting(std::unique_ptr<QuickToggleStore> store) {
    sharedSlot() = std::move(store);
}

// A switch that refresh could not read has no entry in the map and counts as off.
bool QuickToggleStore::isOn(QuickToggle toggle) const {
    const auto& map = states.get();
    auto found = map.find(toggle);
    return found != map.end() && found->second;
}

void QuickToggleStore::refresh() {
    ++refreshes;
    system->sample();
    std::map<QuickToggle, bool> next;
    std::set<QuickToggle> missing;
    next[QuickToggle::keepAwake] = awakeAssertion.has_value();
    // A held assertion keeps the switch usable even if the system stops offering keep-awake, so it
    // can still be turned off.
    if (!awakeAssertion && !system->keepAwakeAvailable())
        missing.insert(QuickToggle::keepAwake);
    next[QuickToggle::darkMode] = system->isDark();
    if (!system->darkModeAvailable())
        missing.insert(QuickToggle::darkMode);
    if (auto muted = system->isMuted())
        next[QuickToggle::mute] = *muted;
    else
        missing.insert(QuickToggle::mute);
    if (auto wifi = system->wifiPower())
        next[QuickToggle::wifi] = *wifi;
    else
        missing.insert(QuickToggle::wifi);
    // Without permission the power is not asked for. No permission and an unreadable controller
    // both put Bluetooth in the unavailable set.
    auto bluetooth = system->bluetoothAllowed() ? system->bluetoothPower() : std::nullopt;
    if (bluetooth)
        next[QuickToggle::bluetooth] = *bluetooth;
    else
        missing.insert(QuickToggle::bluetooth);
    if (system->hasDesktopIconsSwitch()) {
        if (auto iconsHidden = system->desktopIconsHidden())
            next[QuickToggle::hideDesktopIcons] = *iconsHidden;
        else
            missing.insert(QuickToggle::hideDesktopIcons);
    } else {
        preferences.synchronize(desktopIconsDomain);
        auto hidden = preferences.copyValue(desktopIconsDomain, desktopIconsKey);
        // Missing or not a Boolean reads as off.
        next[QuickToggle::hideDesktopIcons] = hidden && hidden->isBool() && *hidden->asBool();
    }

    // Assigned only on a difference, so a poll that finds nothing new leaves both published values
    // untouched.
    if (next != states.get())
        states = std::move(next);
    if (missing != unavailable.get())
        unavailable = std::move(missing);
}

void QuickToggleStore::set(QuickToggle toggle, bool on) {
    assertMainThread();
    problem = std::nullopt;
    switch (toggle) {
    case QuickToggle::keepAwake: setKeepAwake(on ? std::optional<double>(INFINITY) : std::nullopt); break;
    case QuickToggle::darkMode: {
        std::weak_ptr<bool> weak = alive;
        system->setDark(on, [this, weak](std::optional<std::string> text) {
            if (!weak.lock())
                return;
            problem = std::move(text);
            refresh();
        });
        break;
    }
    case QuickToggle::mute:
        if (!system->setMuted(on))
            problem = std::string("The sound output in use can't be muted from here.");
        break;
    case QuickToggle::wifi:
        if (system->wifiPower())
            if (auto error = system->setWifiPower(on))
                problem = "Wi-Fi couldn't be turned " + std::string(on ? "on" : "off") + ": " + *error;
        break;
    case QuickToggle::bluetooth:
        if (!system->bluetoothAllowed()) {
            problem = std::string("Allow Bluetooth in Harbex's Settings \u203a Permissions to switch it from here.");
            return;
        }
        // Only switching off asks first. A refusal returns before the system is touched, so there
        // is nothing to read back.
        if (!on && !system->confirmBluetoothOff())
            return;
        if (!system->setBluetoothPower(on))
            problem = std::string("Bluetooth can't be switched from here on this computer.");
        break;
    case QuickToggle::hideDesktopIcons: {
        if (system->hasDesktopIconsSwitch()) {
            if (!system->desktopIconsHidden())
                return; // unavailable: nothing to switch
            std::weak_ptr<bool> weak = alive;
            system->setDesktopIconsHidden(on, [this, weak](std::optional<std::string> text) {
                if (!weak.lock())
                    return;
                problem = std::move(text);
                refresh();
            });
            break;
        }
        // The system applies its own setting; a failed write is not reported.
        preferences.setValue(desktopIconsDomain, desktopIconsKey, PlistValue(on));
        preferences.synchronize(desktopIconsDomain);
        break;
    }
    }
    // Dark mode and the desktop's own icon switch may still read as their old value here; their
    // completions and the delayed refresh pick up the change.
    refresh();
    std::weak_ptr<bool> weak = alive;
    MainQueue::shared().postAfter(settleRefresh, [this, weak] {
        if (weak.lock())
            refresh();
    });
}

void QuickToggleStore::setKeepAwake(std::optional<double> seconds) {
    assertMainThread();
    // The earlier end has to go first. With 15 minutes running, choosing 60 would otherwise still
    // end keep-awake after 900 s instead of 3600 s.
    awakeTimer.cancel();
    awakeTimer = TaskHandle();
    if (!seconds) {
        if (awakeAssertion)
            system->releaseAwakeAssertion(*awakeAssertion);
        awakeAssertion.reset();
        awakeUntil = std::nullopt;
        refresh();
        return;
    }
    // An assertion already held stays; a new duration only moves the end.
    if (!awakeAssertion) {
        awakeAssertion = system->createAwakeAssertion(assertionName);
        if (!awakeAssertion)
            problem = std::string("The system didn't allow keeping the computer awake.");
    }
    // A finite span gets an end time and a timer that calls back here with none; infinity gets
    // neither.
    if (std::isfinite(*seconds)) {
        awakeUntil = MainQueue::shared().now() + *seconds;
        std::weak_ptr<bool> weak = alive;
        awakeTimer = MainQueue::shared().postAfter(*seconds, [this, weak] {
            if (weak.lock())
                setKeepAwake(std::nullopt);
        });
    } else {
        awakeUntil = std::nullopt;
    }
    refresh();
}

void QuickToggleStore::startWatching() {
    assertMainThread();
    ++watchers;
    // One timer serves all watchers: a second start only raises the count to 2, and polling lasts
    // until both have stopped.
    if (refreshTimer.isValid())
        return;
    refresh();
    std::weak_ptr<bool> weak = alive;
    refreshTimer = MainQueue::shared().scheduleRepeating(pollInterval, 0, [this, weak] {
        if (weak.lock())
            refresh();
    });
}

void QuickToggleStore::stopWatching() {
    assertMainThread();
    // The floor absorbs a stop without a start. At -1, two later starts would count only 1, and
    // the first stop would end polling while a view still watched.
    watchers = std::max(0, watchers - 1);
    if (watchers == 0)
        refreshTimer.invalidate();
}

} // namespace harbex
