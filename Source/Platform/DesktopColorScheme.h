#pragma once

#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace harbex {

class DesktopBus;

// The desktop's light or dark preference, from the settings portal's
// "color-scheme" (org.freedesktop.appearance), followed as it changes. Main thread.
class DesktopColorScheme {
public:
    static DesktopColorScheme& shared();
    explicit DesktopColorScheme(DesktopBus& bus);
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

    // True: dark, false: light; none while the portal has not said or prefers nothing.
    std::optional<bool> prefersDark() const { return preference; }
    Signal<> changed;

    // The portal's value: 1 prefers dark, 2 light, anything else nothing.
    static std::optional<bool> fromPortal(std::int64_t value);

private:
    void set(std::optional<bool> value);

    std::optional<bool> preference;
    Subscription settingChanges;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
