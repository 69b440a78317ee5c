#include "UI/Qt/PaintTree.h"

#include "UI/Qt/ControlLook.h"
#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/LayerCaches.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace harbex::ui::raster {

// The renderer's view of the frame being painted: records for culling; none off screen.
const PaintRecords* activeRecords = nullptr;
QRect activeCull;
WaitingArea* waitingArea = nullptr;

namespace {

// Whether `brush` paints the same colour all along a strip that runs along x (or y).
bool sameAlong(const QBrush& brush, bool alongX) {
    if (!brush.transform().isIdentity())
        return false;
    if (brush.style() == Qt::SolidPattern)
        return true;
    if (brush.style() != Qt::LinearGradientPattern || brush.gradient()->coordinateMode() != QGradient::LogicalMode)
        return false;
    const auto* linear = static_cast<const QLinearGradient*>(brush.gradient());
    return alongX ? linear->start().x() == linear->finalStop().x() : linear->start().y() == linear->finalStop().y();
}

// Whether painting `ln` draws over the waiting area's pixels with more than strips the line
// takes: its own content (but a shape's), a kept picture, an effect's layer, a material's
// readback or a focus ring. A container that only holds its children does not.
bool needsSettledPixels(const LayoutNode& ln) {
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (node.drawing.keepsPicture || d.material || d.shadow || d.blurRadius > 0 || node.drawing.filters.any() ||
        node.drawing.mask || node.control)
        return true;
    return drawsOwnContent(node) && node.kind != Kind::shape;
}

// Whether the painting takes `ln` as a container that paints only its children without reading
// its view node: the frame's collection found so, and the laid-out node adds no opacity or scale.
bool paintsThroughAsLaidOut(const LayoutNode& ln) {
    return ln.paintsThrough == 1 && ln.animatedOpacity == 1 && ln.animatedScale == 1 && ln.placedScale == 1;
}

// Asks the memory for what painting each child reads first: its record, and the lines of its
// view node that say whether and how it draws (kind, decoration, drawing). The painting thread
// meets the nodes cold, one miss after another, a sixth of its time where each child waited
// for its own; asked for together, they arrive while the first child is drawn.
void prefetchForPainting(const LayoutNode& ln) {
    for (const LayoutNode& child : ln.children) {
        if (!paintsThroughAsLaidOut(child)) {
            const char* node = reinterpret_cast<const char*>(child.node);
            for (int line = 0; line < 6; ++line)
                __builtin_prefetch(node + 64 * line);
        }
        if (activeRecords && child.keyHash)
            activeRecords->prefetch(child.keyHash);
    }
}

// Whether drawing the node's own content puts back whatever it sets on the painter: a picture
// does, and so does a button without a border unless it is held down (it draws nothing of its
// own, and held down fades what it holds).
bool leavesPainterAsFound(const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    if (node.kind == Kind::image)
        return node.image.source != ImageProps::Source::symbol && !node.control;
    if (node.kind != Kind::button || !node.control)
        return false;
    const ButtonStyle style = node.control->buttonStyle;
    return style != ButtonStyle::bordered && style != ButtonStyle::borderedProminent &&
           (style == ButtonStyle::custom || !heldDown(ln, state));
}

// Sets `count` pixels to `value`, four at a time: left to the compiler, a loop stores one
// pixel at a time, and for a dock's area that cost several times Qt's own fill.
void fillPixels(std::uint32_t* pixels, std::size_t count, std::uint32_t value) {
    if (value == 0) {
        std::memset(pixels, 0, count * sizeof(std::uint32_t));
        return;
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int(value));
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), four);
#endif
    for (; i < count; ++i)
        pixels[i] = value;
}

// The line of the strips a frame drew, kept for the next: a magnifying dock's bar draws the
// same strips every frame, and a painter begun on a new line for them cost several times
// their few hundred pixels.
struct KeptLine {
    bool alongX = false;
    QSize size;
    QPainter::RenderHints hints;
    std::vector<LineFill> fills;
    QImage line;
};

// Whether two strips give the same line: they may lie anywhere along it (the bar moves and
// grows under a magnifying pointer), as what a strip paints is the same all along it.
bool sameAcross(const LineFill& a, const LineFill& b, bool alongX) {
    if (a.opacity != b.opacity || a.brush.style() != b.brush.style() || a.brush.transform() != b.brush.transform())
        return false;
    const QTransform &s = a.transform, &t = b.transform;
    if (s.m11() != t.m11() || s.m12() != t.m12() || s.m21() != t.m21() || s.m22() != t.m22() || s.m13() != t.m13() ||
        s.m23() != t.m23() || s.m33() != t.m33() || s.m12() != 0 || s.m21() != 0)
        return false;
    const bool across = alongX
                            ? s.m32() == t.m32() && a.rect.top() == b.rect.top() && a.rect.height() == b.rect.height()
                            : s.m31() == t.m31() && a.rect.left() == b.rect.left() && a.rect.width() == b.rect.width();
    if (!across)
        return false;
    if (a.brush.style() == Qt::SolidPattern)
        return a.brush.color() == b.brush.color();
    const auto* g = static_cast<const QLinearGradient*>(a.brush.gradient());
    const auto* h = static_cast<const QLinearGradient*>(b.brush.gradient());
    if (g->stops() != h->stops() || g->spread() != h->spread() || g->coordinateMode() != h->coordinateMode() ||
        g->interpolationMode() != h->interpolationMode())
        return false;
    return alongX ? g->start().y() == h->start().y() && g->finalStop().y() == h->finalStop().y()
                  : g->start().x() == h->start().x() && g->finalStop().x() == h->finalStop().x();
}

bool sameLine(const std::vector<LineFill>& a, const std::vector<LineFill>& b, bool alongX) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](const LineFill& x, const LineFill& y) {
               return sameAcross(x, y, alongX);
           });
}

// The line of `waiting`'s strips: the kept one where the same strips made it. It is drawn
// whole, not only across the area, so that a frame repainting other rows (the magnified
// tiles are taller under one pointer than under the next) finds it too.
const QImage& lineOf(const WaitingArea& waiting, bool alongX) {
    thread_local KeptLine kept;
    const QImage& image = *waiting.image;
    const QSize size = alongX ? QSize(1, image.height()) : QSize(image.width(), 1);
    if (!kept.line.isNull() && kept.alongX == alongX && kept.size == size && kept.hints == waiting.hints &&
        sameLine(kept.fills, waiting.fills, alongX))
        return kept.line;
    QImage line(size, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::transparent);
    QPainter painter(&line);
    painter.setRenderHints(waiting.hints);
    for (const LineFill& fill : waiting.fills) {
        painter.setWorldTransform(fill.transform);
        painter.setOpacity(fill.opacity);
        painter.fillRect(fill.rect, fill.brush);
    }
    painter.end();
    kept = {alongX, size, waiting.hints, waiting.fills, std::move(line)};
    return kept.line;
}

} // namespace

void settleWaitingArea() {
    WaitingArea* waiting = std::exchange(waitingArea, nullptr);
    if (!waiting)
        return;
    const QImage& image = *waiting->image;
    const QRect& area = waiting->area;
    const QImage* line = waiting->alongX ? &lineOf(*waiting, *waiting->alongX) : nullptr;
    // The memory the frame's painter draws into: bits() would part a shared image from it.
    auto* bits = const_cast<uchar*>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    const std::size_t width = std::size_t(area.width());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bits + y * stride) + area.left();
        if (!waiting->alongX)
            fillPixels(row, width, 0);
        else if (*waiting->alongX)
            fillPixels(row, width, reinterpret_cast<const std::uint32_t*>(line->constScanLine(y))[0]);
        else
            std::memcpy(row, reinterpret_cast<const std::uint32_t*>(line->constScanLine(0)) + area.left(), width * 4);
    }
}

bool fillIntoWaitingLine(QPainter& p, const QRectF& rect, const QBrush& brush, bool alongX) {
    WaitingArea* waiting = waitingArea;
    if (!waiting)
        return false;
    if (p.device() != waiting->image || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !sameAlong(brush, alongX) || (waiting->alongX && *waiting->alongX != alongX)) {
        settleWaitingArea();
        return false;
    }
    const QRect& area = waiting->area;
    if (!waiting->alongX) {
        // A column through the area's middle (for a horizontal bar) or a row: away from the
        // area's edges, where a strip's own ends might fall.
        waiting->alongX = alongX;
        waiting->hints = p.renderHints();
        waiting->fills.clear();
    }
    // Moved across the bar by whole pixels only: what each pixel along the strip gets is
    // what the same pixel of the area would.
    const int middle = alongX ? area.left() + area.width() / 2 : area.top() + area.height() / 2;
    waiting->fills.push_back(
        {rect, brush, p.worldTransform() * QTransform::fromTranslate(alongX ? -middle : 0, alongX ? 0 : -middle),
         p.opacity()});
    return true;
}

namespace {

void paintChildren(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    prefetchForPainting(ln);
    if (!layersChildren(ln)) {
        for (const LayoutNode& child : ln.children)
            paintNode(p, child, state);
        return;
    }
    // Siblings with a higher z-index draw later, the rest in their order.
    std::vector<const LayoutNode*> order;
    for (const LayoutNode& child : ln.children)
        order.push_back(&child);
    std::stable_sort(order.begin(), order.end(), [](const LayoutNode* a, const LayoutNode* b) {
        return a->node->drawing.zIndex < b->node->drawing.zIndex;
    });
    for (const LayoutNode* child : order)
        paintNode(p, *child, state);
}

} // namespace

void paintContent(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (d.material)
        paintMaterial(p, ln);
    const bool clips = d.clips || d.clipShape;
    if (clips) {
        // A strip drawn inside a clip is no longer the same across the whole area.
        settleWaitingArea();
        p.save();
        if (d.clipShape && d.clipShape->shape->shape != ShapeKind::rectangle)
            p.setClipPath(shapePath(*d.clipShape->shape, ln.frame), Qt::IntersectClip);
        else
            p.setClipRect(qrect(ln.frame), Qt::IntersectClip);
    }
    drawOwnContent(p, ln, state);
    paintChildren(p, ln, state);
    if (clips)
        p.restore();
}

QPainter::CompositionMode compositionOf(BlendMode mode) {
    switch (mode) {
    case BlendMode::normal: return QPainter::CompositionMode_SourceOver;
    case BlendMode::multiply: return QPainter::CompositionMode_Multiply;
    case BlendMode::screen: return QPainter::CompositionMode_Screen;
    case BlendMode::overlay: return QPainter::CompositionMode_Overlay;
    case BlendMode::darken: return QPainter::CompositionMode_Darken;
    case BlendMode::lighten: return QPainter::CompositionMode_Lighten;
    case BlendMode::colorDodge: return QPainter::CompositionMode_ColorDodge;
    case BlendMode::colorBurn: return QPainter::CompositionMode_ColorBurn;
    case BlendMode::difference: return QPainter::CompositionMode_Difference;
    case BlendMode::plusLighter: return QPainter::CompositionMode_Plus;
    case BlendMode::destinationOut: return QPainter::CompositionMode_DestinationOut;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The ring around the control the keyboard is on, in the accent colour, as the system draws one.
void paintFocusRing(QPainter& p, const LayoutNode& ln) {
    // Within the control's overhang (3 points): 1.5 out, with half the pen beyond.
    const QRectF around = qrect(ln.frame).adjusted(-1.5, -1.5, 1.5, 1.5);
    const double radius = std::min(8.0, std::min(around.width(), around.height()) / 2);
    const Color accent = Paint(Style::accent).resolved(ln.environment.scheme);
    QPen pen(
        QColor::fromRgbF(float(accent.redComponent), float(accent.greenComponent), float(accent.blueComponent), 0.75f));
    pen.setWidthF(2.5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(around, radius, radius);
    p.restore();
}

void paintNode(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    // A container that paints only its children: its record alone says whether any of them lies
    // in the area.
    if (activeRecords && paintsThroughAsLaidOut(ln)) {
        const PaintRecord* record = activeRecords->find(recordKey(ln));
        if (record && record->treeBounds.intersects(activeCull))
            paintChildren(p, ln, state);
        return;
    }
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (drawsNothing(ln))
        return;
    if (activeRecords) {
        const PaintRecord* record = activeRecords->find(recordKey(ln));
        if (!record || !record->treeBounds.intersects(activeCull))
            return;
    }
    if (waitingArea && needsSettledPixels(ln))
        settleWaitingArea();
    if (node.drawing.keepsPicture && paintKeptPicture(p, ln, state))
        return;
    // A disabled control (and its label) is drawn faded, as the system draws one.
    const double opacity = d.opacity * ln.animatedOpacity * (node.control && ln.environment.disabled ? 0.45 : 1.0);
    const double scale = d.scale * ln.animatedScale;
    const bool transforms =
        scale != 1 || ln.placedScale != 1 || d.scaleX != 1 || d.scaleY != 1 || d.rotationDegrees != 0;
    const bool sized = ln.frame.width() > 0 && ln.frame.height() > 0;
    const bool effects =
        sized && ((d.shadow && state.shadows) || d.blurRadius > 0 || node.drawing.filters.any() || node.drawing.mask);
    // A container that sets nothing on the painter (no opacity, transform, blend, effect or
    // material, nothing drawn of its own) leaves it as it found it: each child undoes its own
    // changes, and a clip is undone where it is set. Saving the state allocates, and most of
    // a frame's nodes are such containers. A picture leaves it as found too (its drawing
    // puts back what it sets): the icons of a moving dock are most of what it draws.
    if (opacity == 1 && !transforms && node.drawing.blendMode == BlendMode::normal && !effects && !d.material &&
        (!drawsOwnContent(node) || leavesPainterAsFound(ln, state))) {
        paintContent(p, ln, state);
        if (node.control && !state.focusedKey.empty() && state.focusedKey == ln.key)
            paintFocusRing(p, ln);
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * opacity);
    if (transforms)
        p.setWorldTransform(decorationTransform(ln, p.worldTransform()));
    if (node.drawing.blendMode != BlendMode::normal)
        p.setCompositionMode(compositionOf(node.drawing.blendMode));
    if (d.shadow && sized && state.shadows)
        drawLayer(p, effectLayer(p, ln, state, true), ln.frame, d.shadow->x, d.shadow->y);
    if (d.blurRadius > 0 && sized)
        drawLayer(p, effectLayer(p, ln, state, false), ln.frame, 0, 0);
    else if ((node.drawing.filters.any() || node.drawing.mask) && sized)
        drawLayer(p, filteredLayer(p, ln, state), ln.frame, 0, 0);
    else
        paintContent(p, ln, state);
    if (node.control && !state.focusedKey.empty() && state.focusedKey == ln.key)
        paintFocusRing(p, ln);
    p.restore();
}

} // namespace harbex::ui::raster
