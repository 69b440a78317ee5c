#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Tells when a write changes a setting the dock read. Each pass over the
// settings (reading what the dock follows, applying it) is recorded: the keys it
// read and their values. Only writes of those keys are heard, one key's notice at
// a time, and only when the value differs from the one last seen; the keys the
// dock never reads (the system's own "NS…" keys, the settings window's page and
// size) and a write of an equal value change nothing.
class DockSettingsWatch {
public:
    explicit DockSettingsWatch(std::shared_ptr<UserDefaults> defaults);

    // Runs `pass` and watches the keys it read too.
    void record(const std::function<void()>& pass);
    // From now on a change of a watched key calls `onChange`.
    void start(std::function<void()> onChange);
    // The keys watched, in order.
    std::vector<std::string> keys() const;

private:
    void heard(const std::string& key);

    std::shared_ptr<UserDefaults> defaults;
    std::function<void()> onChange;
    std::map<std::string, std::optional<PlistValue>> seen; // each watched key with what it held
    std::map<std::string, Subscription> subscriptions;
};

// The dock's icon size as a user resize writes it.
namespace DockIconSize {
// The declared range of "iconSize".
constexpr double minimum = DockSettings::iconSize.range->minimum;
constexpr double maximum = DockSettings::iconSize.range->maximum;

double clamped(double size);
// Writes the clamped size under "iconSize" unless it equals the stored number;
// true when it wrote.
bool set(UserDefaults& defaults, double size);
} // namespace DockIconSize

} // namespace harbex
