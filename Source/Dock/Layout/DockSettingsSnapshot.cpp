/*
 * Filters the stored defaults into a dictionary and compares it with the one kept from the last
 * change, so that a caller can skip needless work. It also writes the icon size within its limits.
 */
#include "Dock/Layout/DockSettingsSnapshot.h"

#include "Shell/ShellSettings.h"

#include <algorithm>

namespace harbex {

bool DockSettingsSnapshot::isIgnored(std::string_view key) {
    return key.starts_with("NS") || key == ShellSettings::settingsTab.name ||
           key == ShellSettings::settingsWindowSize.name;
}

PlistValue::Dictionary DockSettingsSnapshot::of(const UserDefaults& defaults) {
    PlistValue::Dictionary snapshot;
    for (const auto& key : defaults.storedKeys()) {
        if (isIgnored(key))
            continue;
        if (auto value = defaults.object(key))
            snapshot.emplace(key, std::move(*value));
    }
    return snapshot;
}

bool DockSettingsSnapshot::changed(PlistValue::Dictionary snapshot) {
    // An empty `last` never matches, so even an empty first snapshot counts as a change.
    if (last && *last == snapshot)
        return false;
    last = std::move(snapshot);
    return true;
}

double DockIconSize::clamped(double size) { return std::clamp(size, minimum, maximum); }

bool DockIconSize::set(UserDefaults& defaults, double size) {
    // Clamping comes before the comparison: asking for 200 when the size is already 128 writes
    // nothing.
    const double value = clamped(size);
    if (DockSettings::iconSize.get(defaults) == value)
        return false;
    DockSettings::iconSize.setValue(defaults, value);
    return true;
}

} // namespace harbex
