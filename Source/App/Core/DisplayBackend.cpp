/*
 * Decides from the session's facts alone which backend draws the dock, and hands out the one-time
 * notice for desktops where native apps go unlisted. A forced backend stays chosen even when it
 * can't run, with the error telling why; without a forced one, the choice falls back to X11.
 */
#include "App/Core/DisplayBackend.h"

#include "Foundation/UserDefaults.h"

namespace harbex {

DisplayBackendChoice chooseDisplayBackend(const DisplaySession& session) {
    DisplayBackendChoice choice;
    if (session.forced == "x11") {
        choice.nativeAppsUnlisted = session.waylandSession;
        if (!session.xDisplay)
            choice.error = "HARBEX_BACKEND=x11 needs an X server, and DISPLAY names none.";
        return choice;
    }
    if (session.forced == "wayland") {
        choice.backend = DisplayBackend::wayland;
        // Only the first missing need is reported, from the most basic on: without a compositor
        // the message names that, not the layer shell that is then missing too.
        if (!session.waylandBuilt)
            choice.error = "HARBEX_BACKEND=wayland: this copy of Harbex was built without Wayland support.";
        else if (!session.waylandSession)
            choice.error = "HARBEX_BACKEND=wayland: no Wayland compositor answers (WAYLAND_DISPLAY).";
        else if (!session.layerShell)
            choice.error = "HARBEX_BACKEND=wayland: this compositor offers no layer shell, so the Dock can't sit at "
                           "the screen edge. Start Harbex without HARBEX_BACKEND to run it through XWayland.";
        else if (!session.xDisplay)
            choice.error = "HARBEX_BACKEND=wayland: Harbex's other windows need XWayland, and DISPLAY names none.";
        return choice;
    }
    if (!session.forced.empty()) {
        choice.error = "HARBEX_BACKEND is \"" + session.forced + "\": it must be x11 or wayland.";
        return choice;
    }
    // The settings window and the assistant are drawn by Qt, which knows only X11 here:
    // without XWayland nothing of Harbex but the dock could show.
    if (session.waylandSession && session.layerShell && session.waylandBuilt && session.xDisplay) {
        choice.backend = DisplayBackend::wayland;
        return choice;
    }
    // On a Wayland session this is reached when the layer shell, the Wayland build or the X server
    // is missing. On a plain X11 session the flag stays false.
    choice.nativeAppsUnlisted = session.waylandSession;
    return choice;
}

bool takeNativeAppsUnlistedNotice(UserDefaults& defaults) {
    if (nativeAppsUnlistedTold.boolValue(defaults))
        return false;
    // Marked before the caller can show anything, so a second call returns false even if the
    // notice never appeared.
    nativeAppsUnlistedTold.set(defaults, PlistValue(true));
    return true;
}

} // namespace harbex
