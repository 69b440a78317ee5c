#pragma once

// What the built-in controls are drawn and hashed with: their faces, borders, tracks and
// knobs, and the part of their look that comes from their properties and from the frame's
// state. Each control's own source draws it from these. Only the renderer's own sources
// (UI/Qt) include this header.

#include "UI/Qt/ElementLook.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace harbex::ui::raster {

void fillCapsule(QPainter& p, const QRectF& r, const QColor& color);
void drawKnob(QPainter& p, const QPointF& center, double radius);
void drawRoundedBox(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border);
QColor controlFace(const Environment& env, bool pressed);
QColor fieldFace(const Environment& env);

// The line around a bordered control.
QColor controlBorder(const Environment& env);

// Whether the pointer holds the control down in this frame.
inline bool heldDown(const LayoutNode& ln, const PaintState& state) {
    return !state.pressedKey.empty() && state.pressedKey == ln.key; // empty: nothing is pressed
}

// A control's look: its properties, then its environment (`ElementLook::Hash`).
void hashControl(Hasher& h, const LayoutNode& ln, const PaintState& state, double unit);

// What a control draws from the frame: whether it is held down or focused, and whose
// editors draw its text (`ElementLook::HashFrameState`).
void hashControlFrameState(Hasher& h, const LayoutNode& ln, const PaintState& state);

} // namespace harbex::ui::raster
