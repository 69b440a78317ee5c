/*
 * Paints a slider as a faint full-length track, an accent-coloured part up to the value and a knob
 * over both, and pairs that drawing with the hashes from the control code.
 */
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/ControlLook.h"
#include "UI/Qt/DrawPrimitives.h"

#include <QPainter>

#include <algorithm>

namespace harbex::ui::raster {

namespace {

void drawSlider(QPainter& p, const LayoutNode& ln, const PaintState&) {
    const ControlProps& c = *ln.node->control;
    const Environment& env = ln.environment;
    const QColor accent = qtColor(Paint(Style::accent).resolved(env.scheme));
    const double span = c.maximum - c.minimum;
    // A missing value counts as the minimum, and an empty or reversed range gives 0 without
    // dividing; 20 in 0 to 50 gives 0.4.
    const double fraction = span > 0 ? std::clamp((c.value.value_or(c.minimum) - c.minimum) / span, 0.0, 1.0) : 0;
    const QRectF track = qrect(SliderGeometry::track(ln.frame));
    fillCapsule(p, track, colorOf(Paint(Style::primary).opacity(0.12), env));
    fillCapsule(p, QRectF(track.left(), track.top(), track.width() * fraction, track.height()), accent);
    drawKnob(p, QPointF(track.left() + track.width() * fraction, track.center().y()), SliderGeometry::knobRadius);
}

} // namespace

const ElementLook sliderLook{drawSlider, hashControl, hashControlFrameState};

} // namespace harbex::ui::raster
