#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/PaintTree.h"

#include <QPainter>

#include <algorithm>
#include <optional>

namespace harbex::ui::raster {

namespace {

// How far a shape's corners reach along its edges; none for shapes without straight edges.
std::optional<double> cornerReach(const ShapeProps& shape, const QRectF& r) {
    switch (shape.shape) {
    case ShapeKind::rectangle: return 0.0;
    case ShapeKind::roundedRectangle:
        if (shape.cornerStyle == CornerStyle::continuous)
            return 1.528 * std::min(std::max(0.0, shape.cornerRadius), std::min(r.width(), r.height()) / 2 / 1.528);
        return std::min({std::max(0.0, shape.cornerRadius), r.width() / 2, r.height() / 2});
    case ShapeKind::capsule: return std::min(r.width(), r.height()) / 2;
    default: return std::nullopt;
    }
}

// Where the painter's clip lies across the straight middle of a rectangle, a rounded
// rectangle or a capsule (clear of its corners), the shape's part there is a plain
// rectangle: the strip of a long bar that a frame repaints (under the magnifying
// pointer) fills that strip instead of rasterizing the bar's whole outline.
struct Strip {
    QRectF rect;     // the shape's part inside the clip's span
    bool horizontal; // across a horizontal bar (its top and bottom edges straight)
};

std::optional<Strip> straightStrip(const QPainter& p, const ShapeProps& shape, const Rect& frame) {
    if (!p.hasClipping() || p.worldTransform().type() > QTransform::TxScale)
        return std::nullopt;
    const QRectF r = qrect(frame);
    auto reach = cornerReach(shape, r);
    if (!reach)
        return std::nullopt;
    if (shape.stroke)
        *reach += shape.lineWidth;
    const QRectF clip = p.clipBoundingRect();
    if (clip.left() >= r.left() + *reach && clip.right() <= r.right() - *reach)
        return Strip{QRectF(clip.left(), r.top(), clip.width(), r.height()), true};
    if (clip.top() >= r.top() + *reach && clip.bottom() <= r.bottom() - *reach)
        return Strip{QRectF(r.left(), clip.top(), r.width(), clip.height()), false};
    return std::nullopt;
}

// A part of a strip, the same all along it: into the frame's waiting line while the area
// beneath waits to be cleared, else over what is drawn there.
void fillStrip(QPainter& p, const Strip& strip, const QRectF& rect, const QBrush& brush) {
    if (!fillIntoWaitingLine(p, rect, brush, strip.horizontal))
        p.fillRect(rect, brush);
}

// A strip's part of the shape's outline: its two straight edges, as the stroke draws them
// (inside the frame for a border, centred on it otherwise).
void strokeStrip(QPainter& p, const ShapeProps& shape, const Strip& strip, const QBrush& brush) {
    const double width = shape.lineWidth, outside = shape.strokeInside ? 0 : width / 2;
    const QRectF& s = strip.rect;
    if (strip.horizontal) {
        fillStrip(p, strip, QRectF(s.left(), s.top() - outside, s.width(), width), brush);
        fillStrip(p, strip, QRectF(s.left(), s.bottom() + outside - width, s.width(), width), brush);
    } else {
        fillStrip(p, strip, QRectF(s.left() - outside, s.top(), width, s.height()), brush);
        fillStrip(p, strip, QRectF(s.right() + outside - width, s.top(), width, s.height()), brush);
    }
}

void drawShape(QPainter& p, const LayoutNode& ln, const PaintState&) {
    const ShapeProps& shape = *ln.node->shape;
    const bool arc = shape.shape == ShapeKind::arc;
    if (!shape.stroke && !arc) {
        const Paint fill = shape.fill.value_or(ln.environment.foreground);
        if (const auto strip = straightStrip(p, shape, ln.frame)) {
            fillStrip(p, *strip, strip->rect, brushOf(fill, ln.environment, ln.frame));
            return;
        }
        settleWaitingArea();
        p.fillPath(shapePath(shape, ln.frame), brushOf(fill, ln.environment, ln.frame));
        return;
    }
    if (!arc) {
        if (const auto strip = straightStrip(p, shape, ln.frame)) {
            if (shape.fill)
                fillStrip(p, *strip, strip->rect, brushOf(*shape.fill, ln.environment, ln.frame));
            const Paint stroke = shape.stroke.value_or(shape.fill.value_or(ln.environment.foreground));
            strokeStrip(p, shape, *strip, brushOf(stroke, ln.environment, ln.frame));
            return;
        }
    }
    settleWaitingArea();
    const QPainterPath path = shapePath(shape, ln.frame);
    if (shape.fill && !arc)
        p.fillPath(path, brushOf(*shape.fill, ln.environment, ln.frame));
    const Paint stroke = shape.stroke.value_or(shape.fill.value_or(ln.environment.foreground));
    QPen pen(brushOf(stroke, ln.environment, ln.frame), shape.lineWidth);
    pen.setCapStyle(arc ? Qt::RoundCap : Qt::FlatCap);
    if (shape.strokeInside && !arc) {
        // A border: the same shape inset by half the line, so that the whole line lies inside.
        ShapeProps inset = shape;
        inset.cornerRadius = std::max(0.0, shape.cornerRadius - shape.lineWidth / 2);
        p.strokePath(shapePath(inset, ln.frame.insetBy(shape.lineWidth / 2, shape.lineWidth / 2)), pen);
        return;
    }
    p.strokePath(path, pen);
}

void hashShape(Hasher& h, const LayoutNode& ln, const PaintState&, double unit) {
    const Environment& env = ln.environment;
    const ShapeProps& s = *ln.node->shape;
    h.add(int(s.shape)), h.addLength(s.cornerRadius, unit), h.add(int(s.cornerStyle)), h.add(s.startDegrees),
        h.add(s.endDegrees), h.addLength(s.lineWidth, unit), h.add(s.strokeInside);
    for (const PathElement& e : s.path)
        for (const Point& point : e.points)
            h.add(int(e.op)), h.addLength(point.x, unit), h.addLength(point.y, unit);
    h.add(bool(s.fill)), h.add(bool(s.stroke));
    if (s.fill)
        h.add(*s.fill, env.scheme);
    if (s.stroke)
        h.add(*s.stroke, env.scheme);
    hashDrawnEnvironment(h, ln, unit);
}

void drawDivider(QPainter& p, const LayoutNode& ln, const PaintState&) {
    p.fillRect(qrect(ln.frame), colorOf(Style::separator, ln.environment));
}

void hashDivider(Hasher& h, const LayoutNode& ln, const PaintState&, double unit) { hashDrawnEnvironment(h, ln, unit); }

} // namespace

const ElementLook shapeLook{drawShape, hashShape};
const ElementLook dividerLook{drawDivider, hashDivider};

} // namespace harbex::ui::raster
