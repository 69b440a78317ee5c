/*
 * Draws a progress control as a bar, a spinner or, for what is neither, a ring. Bar and ring show
 * the value clamped to 0 through 1, or move with state.time when there is none; the spinner takes
 * no notice of the value. hashProgressFrameState must follow the same cases as drawProgress, so
 * that the clock enters the frame's hash just where the picture depends on it. progressLook hands
 * both out together with hashControl.
 */
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/ControlLook.h"
#include "UI/Qt/DrawPrimitives.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace harbex::ui::raster {

namespace {

void drawProgress(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const ControlProps& c = *ln.node->control;
    const Environment& env = ln.environment;
    const QColor track = colorOf(Paint(Style::primary).opacity(0.1), env);
    const QColor accent = colorOf(ln.node->foreground.value_or(Style::accent), env);
    const QRectF r = qrect(ln.frame);
    if (c.progressStyle == ProgressStyle::bar) {
        fillCapsule(p, r, track);
        if (c.value) {
            const double fraction = std::clamp(*c.value, 0.0, 1.0);
            // The fill is at least as wide as the bar is high, so its ends stay round: at 0.01 a
            // bar of 200 by 8 fills 8, not 2. At 0 the track stands alone.
            if (fraction > 0)
                fillCapsule(p, QRectF(r.x(), r.y(), std::max(r.height(), r.width() * fraction), r.height()), accent);
        } else {
            const double phase = std::fmod(state.time / 1.2, 1.0);
            const double w = r.width() * 0.3;
            fillCapsule(p, QRectF(r.x() + (r.width() - w) * phase, r.y(), w, r.height()), accent);
        }
        return;
    }
    if (c.progressStyle == ProgressStyle::spinner) {
        const QPointF center = r.center();
        const double outer = std::min(r.width(), r.height()) / 2, inner = outer * 0.45;
        const int step = SpinnerGeometry::step(state.time);
        for (int i = 0; i < 8; ++i) {
            const double angle = i * M_PI / 4;
            QColor spoke = colorOf(Style::secondary, env);
            // With step 3, spoke 2 gets 7 and is opaque, spoke 3 gets 0 and has alpha 0.25: the
            // brightest is the one just before the step, and the tail fades behind it.
            spoke.setAlphaF(float(0.25 + 0.75 * ((i - step + 8) % 8) / 7.0));
            p.setPen(QPen(spoke, std::max(1.5, outer * 0.22), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(center + QPointF(std::sin(angle) * inner, -std::cos(angle) * inner),
                       center + QPointF(std::sin(angle) * outer, -std::cos(angle) * outer));
        }
        return;
    }
    const double width = std::max(2.0, std::min(r.width(), r.height()) * 0.12);
    // A pen straddles its path, so the ring is drawn in by half its width to stay within the
    // frame.
    const QRectF box = r.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, width));
    p.drawEllipse(box);
    const double fraction = c.value ? std::clamp(*c.value, 0.0, 1.0) : 0.25;
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. 90 * 16 is
    // the top and a negative span runs clockwise: 0.25 spans -1440, from the top to three o'clock.
    const int start = c.value ? 90 * 16 : int(90 - std::fmod(state.time, 1.0) * 360) * 16;
    p.setPen(QPen(accent, width, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(box, start, -int(fraction * 360 * 16));
}

// A spinner's turn, or the clock for a bar or ring that glides without a value.
void hashProgressFrameState(Hasher& h, const LayoutNode& ln, const PaintState& state) {
    const ControlProps* c = ln.node->control.get();
    if (c->progressStyle == ProgressStyle::spinner)
        h.add(SpinnerGeometry::step(state.time));
    else if (!c->value)
        h.add(state.time);
    hashControlFrameState(h, ln, state);
}

} // namespace

const ElementLook progressLook{drawProgress, hashControl, hashProgressFrameState};

} // namespace harbex::ui::raster
