#pragma once

#include "Platform/HotKeys.h"

#include <functional>
#include <memory>

namespace harbex {

class DesktopBus;

// Hot keys on a Wayland desktop, where no program may grab keys: through the
// desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts),
// which lets the user confirm and change each key. Our keys are handed over as
// one set in a session of the portal's, again whenever the set changes, each
// with its description and its combination as the preferred trigger; a key
// the portal reports pressed comes back through HotKeys::press.
namespace WaylandShortcuts {

inline constexpr const char* portalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* interfaceName = "org.freedesktop.portal.GlobalShortcuts";

// The combination as the portal's preferred trigger ("CTRL+ALT+1"); empty
// for a key this has no name for.
std::string trigger(const HotKeys::HotKey& key);
// The shortcut's id in the portal: the signature's four characters, "-" and
// the key's id ("HXPR-3").
std::string shortcutID(const HotKeys::HotKey& key);

// The portal's system for `keys`, over `bus`. It asks nothing until keys are registered.
std::unique_ptr<HotKeys::System> portalSystem(HotKeys& keys, DesktopBus& bus);

// Asks `bus` whether the desktop offers the portal's global shortcuts; where
// it does, `keys` use it from then on and reach the whole desktop; where it
// does not, they stay as they were, heard inside Harbex only. `done` (may be
// empty) gets the answer, on the main queue.
void install(HotKeys& keys, DesktopBus& bus, std::function<void(bool offered)> done = {});

} // namespace WaylandShortcuts

} // namespace harbex
