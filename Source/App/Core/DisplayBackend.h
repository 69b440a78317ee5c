#pragma once

// Which desktop the dock is drawn on: the X server (an X11 session, or
// XWayland on a Wayland desktop), or a Wayland compositor's layer surfaces.
// Chosen once at start, before Qt connects anywhere.

#include "Foundation/Setting.h"

#include <string>

namespace harbex {

class UserDefaults;

enum class DisplayBackend { x11, wayland };

// What the session offers, as main reads it.
struct DisplaySession {
    std::string forced;          // HARBEX_BACKEND: "x11", "wayland" or empty
    bool waylandSession = false; // a Wayland compositor answered
    bool layerShell = false;     // and it lets clients put surfaces in layers at the screen edges
    bool waylandBuilt = false;   // this copy of Harbex can draw on Wayland
    bool xDisplay = false;       // an X server (XWayland on a Wayland desktop) is named in DISPLAY
};

struct DisplayBackendChoice {
    DisplayBackend backend = DisplayBackend::x11;
    // A Wayland desktop that the dock shows on through XWayland: its native
    // apps are out of the X server's sight, and the user is told so once.
    bool nativeAppsUnlisted = false;
    // Why the forced backend can't run (the app says so and ends); empty when it can.
    std::string error;
};

DisplayBackendChoice chooseDisplayBackend(const DisplaySession& session);

// The word for a Wayland desktop without layer surfaces, given once a home.
inline constexpr const char* nativeAppsUnlistedTitle = "Harbex runs through XWayland here";
inline constexpr const char* nativeAppsUnlistedBody =
    "This desktop doesn't let a dock sit at the screen edge as a Wayland surface, so Harbex shows as an X11 "
    "dock. Apps that run natively on Wayland can't be listed in the Dock on this desktop.";
inline constexpr SettingKey nativeAppsUnlistedTold{"waylandNativeAppsUnlistedTold"};
// Whether the word is still to be given in this home; marks it given.
bool takeNativeAppsUnlistedNotice(UserDefaults& defaults);

} // namespace harbex
