/*
 * Paints a canvas node by running its QPainter callback in the node's own coordinates; a drawer of
 * another type draws nothing.
 */
#include "UI/Qt/Canvas.h"
#include "UI/Qt/ElementLook.h"

#include <QPainter>

namespace harbex::ui::raster {

namespace {

void drawCanvas(QPainter& p, const LayoutNode& ln, const PaintState&) {
    if (auto* drawer = dynamic_cast<const QtCanvasDrawer*>(ln.node->canvas.get())) {
        // Save and restore keep the drawer's translation, clip and pen changes away from whatever
        // is painted next.
        p.save();
        p.translate(ln.frame.minX(), ln.frame.minY());
        p.setClipRect(QRectF(0, 0, ln.frame.width(), ln.frame.height()));
        drawer->draw(p, ln.frame.size);
        p.restore();
    }
}

void hashCanvas(Hasher& h, const LayoutNode& ln, const PaintState& state, double) {
    const Node& n = *ln.node;
    h.add(state.time), h.add(&n); // its drawing is opaque to us: always repaint it
}

} // namespace

const ElementLook canvasLook{drawCanvas, hashCanvas};

} // namespace harbex::ui::raster
