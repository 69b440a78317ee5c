#pragma once

// What only the X server tells or does: the pointer and buttons anywhere on the
// desktop, and a window's shapes (the part of it that is shown, and the part
// that takes the pointer).
// Everything here answers "not available" off X11 (offscreen, Wayland).

#include "Foundation/Geometry.h"

#include <QMargins>
#include <QRegion>

#include <optional>

class QWindow;

namespace harbex::ui::x11 {

// True when the application runs on the xcb platform with a connection.
bool available();

struct PointerReading {
    Point location;       // desktop pixels of the X screen, as Qt's device-independent points at scale 1
    unsigned buttons = 0; // MouseButtons
};
std::optional<PointerReading> queryPointer();

// Sets the part of `window` that takes the pointer (window pixels); none gives
// the whole window back. False when the X server or its shape extension is
// missing. Qt sets input shapes only all-or-nothing (transparent for input).
bool setInputShape(QWindow& window, const std::optional<QRegion>& region);
// Cuts `window` to a region (window pixels): nothing outside it is shown or
// takes the pointer. None gives the whole window back.
bool setBoundingShape(QWindow& window, const std::optional<QRegion>& region);

// The frame the window manager draws around `window`, its title bar and borders
// (window pixels), as its `_NET_FRAME_EXTENTS` tells; none until the manager has said.
std::optional<QMargins> frameExtents(QWindow& window);
// Asks the window manager to tell the frame it will draw around `window` before it
// is shown (`_NET_REQUEST_FRAME_EXTENTS`); the answer comes as a change of that property.
bool requestFrameExtents(QWindow& window);
// Whether a window manager holds `window` still: it keeps the window's
// WM_STATE, other than withdrawn, or its frame around it. False off X11.
bool isManaged(QWindow& window);

// Whether an event Qt hands a window (an xcb_generic_event_t) says that its frame extents changed.
bool isFrameExtentsChange(const void* event);

} // namespace harbex::ui::x11
