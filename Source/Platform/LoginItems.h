#pragma once

#include "Foundation/Expected.h"

#include <optional>
#include <string>

namespace harbex {

// What the system reports of the application's own login item, with the raw
// values the settings read it by.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// The application's own login item (the main-app service). Linux has a real
// counterpart: an XDG autostart entry, "<identifier>.desktop" in
// "$XDG_CONFIG_HOME/autostart" (else "~/.config/autostart"), that starts the
// bundle's executable when the user logs in. There is no approval step here.
namespace MainAppLoginItem {

// The entry's path, named by the bundle's identifier, or by the application's
// own when that one can't name a file (MainBundle::isUsableIdentifier); none
// without a bundle.
std::optional<std::string> entryPath();

// notFound without a bundle to start, enabled while the entry exists.
LoginItemStatus status();
// Writes the entry for the running bundle.
Status registerItem();
// Removes the entry; succeeds when there was none.
Status unregisterItem();

// The status as the system's raw number. Linux knows only "registered" and
// "not registered"; the simulation can answer any number instead (requires
// approval, not found, or one the product doesn't know), while registering and
// unregistering still write and remove the entry.
int rawStatus();
void setSimulatedRawStatus(std::optional<int> raw);

} // namespace MainAppLoginItem

} // namespace harbex
