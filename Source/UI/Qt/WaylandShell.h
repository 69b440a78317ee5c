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

#include <QRect>
#include <QRegion>

#include <memory>
#include <optional>
#include <string>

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
// Makes `panel` the dock's: anchored to `edge` of its output, the surface
// reaching from that edge to the panel's far side, keeping `exclusiveZone`
// points from the edge free of other windows (0 while it hides or floats).
void setDock(QWidget& panel, Edge edge, int exclusiveZone);

// The pointer as the compositor lets us see it: where it was last over one of
// our surfaces, far away from them once it left, and the buttons held there.
std::unique_ptr<PointerSource> makePointer();

// What a window's surface asked of the compositor, for tests and diagnostics.
struct SurfaceState {
    bool configured = false; // the compositor answered with its size
    Layer layer = Layer::top;
    unsigned anchor = 0; // the protocol's anchor bits: top 1, bottom 2, left 4, right 8
    int exclusiveZone = 0;
    QRect margins;                // left, top as x, y; right, bottom as width, height
    QSize size;                   // as configured by the compositor
    QPoint contentOffset;         // where the window's picture lies in the surface
    unsigned keyboard = 0;        // none 0, exclusive 1, on demand 2
    std::optional<QRegion> input; // surface coordinates; none: all of it
};
std::optional<SurfaceState> surfaceState(const QWidget& window);
// Frames sent to the compositor since start.
int framesPresented();
// The name of the output (as the compositor calls it) a window's surface is on.
std::string outputName(const QWidget& window);

} // namespace harbex::ui::wayland
