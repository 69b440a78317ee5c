#include "UI/Qt/PaintTree.h"

#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/LayerCaches.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace harbex::ui::raster {

// The renderer's view of the frame being painted: records for culling; none off screen.
const PaintRecords* activeRecords = nullptr;
QRect activeCull;

void paintContent(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (d.material)
        paintMaterial(p, ln);
    const bool clips = d.clips || d.clipShape;
    if (clips) {
        p.save();
        if (d.clipShape && d.clipShape->shape->shape != ShapeKind::rectangle)
            p.setClipPath(shapePath(*d.clipShape->shape, ln.frame), Qt::IntersectClip);
        else
            p.setClipRect(qrect(ln.frame), Qt::IntersectClip);
    }
    drawOwnContent(p, ln, state);
    if (!layersChildren(ln)) {
        for (const LayoutNode& child : ln.children)
            paintNode(p, child, state);
    } else {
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
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (drawsNothing(ln))
        return;
    if (activeRecords) {
        const PaintRecord* record = activeRecords->find(recordKey(ln));
        if (!record || !record->treeBounds.intersects(activeCull))
            return;
    }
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
    // a frame's nodes are such containers.
    if (opacity == 1 && !transforms && node.drawing.blendMode == BlendMode::normal && !effects && !d.material &&
        !drawsOwnContent(node)) {
        paintContent(p, ln, state);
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
