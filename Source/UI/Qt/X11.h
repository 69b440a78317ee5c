#pragma once

// What only the X server tells or does: the pointer and buttons anywhere on the
// desktop, and a window's shapes (the part of it that is shown, and the part
// that takes the pointer).
// Everything here answers "not available" off X11 (offscreen, Wayland).

#include "Foundation/Geometry.h"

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

} // namespace harbex::ui::x11
