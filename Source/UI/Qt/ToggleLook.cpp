/*
 * Draws a switch: an optional title from the frame's left edge, then the capsule track, then the
 * knob on top of it.
 */
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/ControlLook.h"
#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/TextEngine.h"

#include <QPainter>

#include <algorithm>

namespace harbex::ui::raster {

namespace {

void drawToggle(QPainter& p, const LayoutNode& ln, const PaintState&) {
    const ControlProps& c = *ln.node->control;
    const Environment& env = ln.environment;
    const QColor text = colorOf(env.foreground, env);
    // The title leaves titleClearance of the width free, down to width 0 in a narrow frame. At
    // font size 20 and midY 50 its box runs from 37 to 65.
    if (!c.text.empty())
        drawText(p, TextProps{c.text}, env.font,
                 {ln.frame.minX(), ln.frame.midY() - env.font.size * 0.65,
                  std::max(0.0, ln.frame.width() - ToggleGeometry::titleClearance), env.font.size * 1.4},
                 text);
    const QRectF track = qrect(ToggleGeometry::track(ln.frame));
    fillCapsule(p, track, c.isOn ? qtColor(Color::green) : colorOf(Paint(Style::primary).opacity(0.12), env));
    // With a track from 100 to 140 and an inset of 10, the knob's centre is at 130 when on and at
    // 110 when off.
    drawKnob(p,
             QPointF(c.isOn ? track.right() - ToggleGeometry::knobInset : track.left() + ToggleGeometry::knobInset,
                     track.center().y()),
             ToggleGeometry::knobRadius);
}

} // namespace

const ElementLook toggleLook{drawToggle, hashControl, hashControlFrameState};

} // namespace harbex::ui::raster
