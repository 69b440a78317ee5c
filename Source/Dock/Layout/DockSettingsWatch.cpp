/*
 * Learns which settings a pass reads, remembers their values and subscribes to each. A notice goes
 * through heard, which compares the value with the remembered one before calling back. It also
 * writes the icon size within its declared range.
 */
#include "Dock/Layout/DockSettingsWatch.h"

#include <algorithm>
#include <set>

namespace harbex {

DockSettingsWatch::DockSettingsWatch(std::shared_ptr<UserDefaults> defaults) : defaults(std::move(defaults)) {}

void DockSettingsWatch::record(const std::function<void()>& pass) {
    std::set<std::string> keys;
    {
        const UserDefaults::ReadKeys reads;
        pass();
        keys = reads.keys();
    }
    for (const auto& key : keys) {
        // Values are taken after the pass, so what the pass itself wrote becomes the value to
        // compare with.
        seen.insert_or_assign(key, defaults->object(key));
        // Later passes keep the existing subscription. The callback holds `this`, so the object
        // must not move while subscribed.
        if (!subscriptions.contains(key))
            subscriptions.emplace(key, defaults->observe(key, [this, key] { heard(key); }));
    }
}

void DockSettingsWatch::start(std::function<void()> callback) { onChange = std::move(callback); }

std::vector<std::string> DockSettingsWatch::keys() const {
    std::vector<std::string> names;
    for (const auto& entry : seen)
        names.push_back(entry.first);
    return names;
}

void DockSettingsWatch::heard(const std::string& key) {
    auto value = defaults->object(key);
    auto& last = seen[key];
    if (last == value)
        return;
    // Stored before the callback, which may run record again. Changes heard before start are
    // remembered without a call.
    last = std::move(value);
    if (onChange)
        onChange();
}

double DockIconSize::clamped(double size) { return std::clamp(size, minimum, maximum); }

bool DockIconSize::set(UserDefaults& defaults, double size) {
    const double value = clamped(size);
    if (DockSettings::iconSize.get(defaults) == value)
        return false;
    DockSettings::iconSize.setValue(defaults, value);
    return true;
}

} // namespace harbex
