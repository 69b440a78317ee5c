#include "UI/Qt/DrawnGeometry.h"

namespace harbex::ui {

QTransform ownTransform(const LayoutNode& ln) {
    const Decoration& d = ln.node->decoration;
    const double scale = d.scale * ln.animatedScale;
    QTransform t;
    if (scale != 1 || d.scaleX != 1 || d.scaleY != 1 || d.rotationDegrees != 0) {
        const QPointF anchor(ln.frame.minX() + d.scaleAnchor.x * ln.frame.width(),
                             ln.frame.minY() + d.scaleAnchor.y * ln.frame.height());
        t.translate(anchor.x(), anchor.y());
        t.rotate(d.rotationDegrees);
        t.scale(scale * d.scaleX, scale * d.scaleY);
        t.translate(-anchor.x(), -anchor.y());
    }
    // The layout's scale goes about the centre, around whatever the node does of its own.
    if (ln.placedScale != 1) {
        const QPointF centre(ln.frame.midX(), ln.frame.midY());
        QTransform placed;
        placed.translate(centre.x(), centre.y());
        placed.scale(ln.placedScale, ln.placedScale);
        placed.translate(-centre.x(), -centre.y());
        t = t * placed;
    }
    return t;
}

std::vector<const LayoutNode*> pathTo(const LayoutNode& root, const std::string& key) {
    std::vector<const LayoutNode*> path{&root};
    // Keys are paths from the root: each step goes to the child whose key begins the one sought.
    while (path.back()->key != key) {
        const LayoutNode* next = nullptr;
        for (const LayoutNode& child : path.back()->children)
            if (key.compare(0, child.key.size(), child.key) == 0 &&
                (key.size() == child.key.size() || key[child.key.size()] == '/')) {
                next = &child;
                break;
            }
        if (!next)
            return {};
        path.push_back(next);
    }
    return path;
}

QTransform drawnTransform(const std::vector<const LayoutNode*>& path) {
    QTransform t;
    // Inner transforms apply first: the node's own, then its parent's, out to the root's.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        t = t * ownTransform(**it);
    return t;
}

std::optional<Point> undrawnPoint(const std::vector<const LayoutNode*>& path, Point location) {
    bool invertible = true;
    const QTransform back = drawnTransform(path).inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    const QPointF p = back.map(QPointF(location.x, location.y));
    return Point{p.x(), p.y()};
}

Rect drawnFrame(const std::vector<const LayoutNode*>& path) {
    if (path.empty())
        return {};
    const Rect& f = path.back()->frame;
    const QRectF drawn = drawnTransform(path).mapRect(QRectF(f.minX(), f.minY(), f.width(), f.height()));
    return {drawn.x(), drawn.y(), drawn.width(), drawn.height()};
}

} // namespace harbex::ui
