#pragma once

// Our panels on a Wayland compositor that offers layer shell: Qt here has no
// Wayland platform, so the application's windows live on XWayland, and the
// dock's panel, its popups, menus and the launcher are shown instead as layer
// surfaces of a connection of our own. Each such window stays a Qt widget (it
// is laid out, painted and handed events as before) that is never mapped on
// the X server; its frames go into shared-memory buffers of its surface, and
// the compositor's pointer and keyboard events over the surface come back to
// it as Qt's mouse, wheel and key events. Titled windows (settings, the
// assistant) stay ordinary XWayland windows.
//
// The dock's panel is anchored to its edge in the top layer and keeps an
// exclusive zone while it keeps its strip; popups and menus are surfaces of the
// top layer placed where their frames say; the launcher is in the overlay layer.
// The keyboard goes to a surface only while it wants keys (the launcher, a
// panel that can become key). Main thread only.

#include "UI/Alignment.h"

#include <memory>

class QWidget;

namespace harbex::ui {
class PointerSource;
}

namespace harbex::ui::wayland {

// Whether the application was built with Wayland support.
bool built();

// What the session's compositor ($WAYLAND_DISPLAY) offers, asked over a
// connection of its own that is closed again.
struct Compositor {
    bool reachable = false;  // a compositor answered
    bool layerShell = false; // it offers layer surfaces
};
Compositor probe();

// Connects to the compositor and from now on shows our panels there. False,
// with nothing changed, where it cannot (no compositor, no layer shell, not
// built with Wayland). Before the first panel shows.
bool start();
// Whether our panels go to the compositor.
bool running();
// Takes every surface down and closes the connection: the panels are hidden.
void stop();

enum class Layer { top, overlay };
// The layer a window's surface goes into (top unless told).
void setLayer(QWidget& window, Layer layer);
// A window now stacked by the window system above everything, or no longer: its
// surface goes to the overlay layer, over full-screen windows, or back, and so do
// the surfaces of our windows at higher levels (its menus, popups and cards) and the
// catcher beneath menus.
void stackingChanged(QWidget& window);
// Makes `panel` the dock's: anchored to `edge` of its output, the surface
// reaching from that edge to the panel's far side, keeping `exclusiveZone`
// points from the edge free of other windows (0 while it hides or floats).
void setDock(QWidget& panel, Edge edge, int exclusiveZone);

// The pointer as the compositor lets us see it: where it was last over one of
// our surfaces, far away from them once it left, and the buttons held there.
std::unique_ptr<PointerSource> makePointer();

} // namespace harbex::ui::wayland
