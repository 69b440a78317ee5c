#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include <optional>
#include <string_view>

namespace harbex {

// Decides whether a change of the application's defaults should re-apply the
// dock. Keys the system writes on its own ("NS…") and the settings window's page
// and size change often and never affect the dock, so they are left out; a
// write of an equal value changes nothing.
class DockSettingsSnapshot {
public:
    static bool isIgnored(std::string_view key);
    // The stored values of the domain without the ignored keys.
    static PlistValue::Dictionary of(const UserDefaults& defaults);

    // True when `snapshot` differs from the last one acted on (always the
    // first time), and remembers it.
    bool changed(PlistValue::Dictionary snapshot);

private:
    std::optional<PlistValue::Dictionary> last;
};

// The dock's icon size as a user resize writes it.
namespace DockIconSize {
constexpr double minimum = 24;
constexpr double maximum = 128;

double clamped(double size);
// Writes the clamped size under "iconSize" unless it equals the stored number;
// true when it wrote.
bool set(UserDefaults& defaults, double size);
} // namespace DockIconSize

} // namespace harbex
