/*
 * Keeps the last light or dark preference the settings portal gave, and tells listeners when it
 * changes. The constructor subscribes to changes first and then asks for the current value, so a
 * change in between is not missed. Both paths arrive on the main queue and end in `set`.
 */
#include "Platform/DesktopColorScheme.h"

#include "Platform/DesktopBus.h"

namespace harbex {

DesktopColorScheme& DesktopColorScheme::shared() {
    static DesktopColorScheme* scheme = new DesktopColorScheme(DesktopBus::session());
    return *scheme;
}

std::optional<bool> DesktopColorScheme::fromPortal(std::int64_t value) {
    if (value == 1)
        return true;
    if (value == 2)
        return false;
    return std::nullopt;
}

DesktopColorScheme::DesktopColorScheme(DesktopBus& bus) {
    std::weak_ptr<bool> weak = alive;
    // The signal carries namespace, key and value, hence the three arguments and index 2. A value
    // that is not an integer leaves the preference as it was, while an integer such as 0 clears
    // it.
    settingChanges = bus.subscribe("type='signal',interface='org.freedesktop.portal.Settings',member='SettingChanged',"
                                   "arg0='org.freedesktop.appearance',arg1='color-scheme'",
                                   [this, weak](const BusSignal& signal) {
                                       if (!weak.lock() || signal.arguments.size() < 3)
                                           return;
                                       if (auto value = signal.arguments[2].integer())
                                           set(fromPortal(*value));
                                   });
    const std::vector<BusValue> key{BusValue::string("org.freedesktop.appearance"), BusValue::string("color-scheme")};
    // `bus` is held by reference, which works because DesktopBus drops replies once it is gone.
    bus.call({"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
              "ReadOne", key},
             [this, weak, &bus, key](BusReply reply) {
                 if (!weak.lock())
                     return;
                 // Only an error or an empty reply leads on to Read. If that fails too, the
                 // preference stays as it is.
                 if (reply && !reply->empty()) {
                     if (auto value = reply->front().integer())
                         set(fromPortal(*value));
                     return;
                 }
                 // Portals before ReadOne answer Read, one variant deeper.
                 bus.call({"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Settings", "Read", key},
                          [this, weak](BusReply older) {
                              if (weak.lock() && older && !older->empty())
                                  if (auto value = older->front().integer())
                                      set(fromPortal(*value));
                          });
             });
}

DesktopColorScheme::~DesktopColorScheme() { *alive = false; }

// Stores before emitting, so listeners read the new value. A repeated 1 from the portal emits
// once.
void DesktopColorScheme::set(std::optional<bool> value) {
    if (value == preference)
        return;
    preference = value;
    changed.emit();
}

} // namespace harbex
