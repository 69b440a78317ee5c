#include "UI/Qt/ElementLook.h"

#include "UI/Qt/DrawnGeometry.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui::raster {

const void* activeFrame = nullptr; // set while a renderer paints a window's frame
double activeScale = 0;

void hashDrawnEnvironment(Hasher& h, const LayoutNode& ln, double unit) {
    const Environment& env = ln.environment;
    h.addLength(env.font.size, unit), h.add(int(env.font.weight)), h.add(int(env.font.design)),
        h.add(env.font.monospacedDigitsOn), h.addLength(env.font.trackingPoints, unit);
    h.add(env.foreground, env.scheme);
    h.add(int(env.scheme)), h.add(env.disabled);
}

// What a node draws itself, apart from where (its frame), its decoration and a control's
// part of the frame's state (a canvas adds the frame's time). Given a `unit`, lengths count
// in 256ths of it: the same drawing at another scale hashes alike.
void hashOwnContentAfresh(Hasher& h, const LayoutNode& ln, const PaintState& state, double unit) {
    h.add(int(ln.node->kind));
    if (const ElementLook* look = elementLook(ln.node->kind))
        look->hash(h, ln, state, unit);
}

// A node's content and decoration follow from its node and its environment alone,
// which a laid-out node keeps for its whole life: each is hashed once, when first asked
// for, and copies of the tree carry it. A canvas draws from the frame's time and is hashed
// every time; a control's part of the frame's state is added to its kept hash each time.
void hashOwnContent(Hasher& h, const LayoutNode& ln, const PaintState& state) {
    const Node& n = *ln.node;
    if (n.kind == Kind::canvas) {
        hashOwnContentAfresh(h, ln, state);
        return;
    }
    if (ln.contentLook == 0) {
        Hasher own;
        hashOwnContentAfresh(own, ln, state);
        ln.contentLook = keptLook(own.value());
    }
    h.add(ln.contentLook);
    // What a control draws from the frame: whether it is held down, whose editors draw
    // its text, and a spinner's turn.
    if (const ElementLook* look = elementLook(n.kind); look && look->hashFrameState && n.control)
        look->hashFrameState(h, ln, state);
}

// All of a decoration but what a host's animations multiply in.
void hashStillDecoration(Hasher& h, const LayoutNode& ln, double unit) {
    const Decoration& d = ln.node->decoration;
    h.add(d.opacity), h.add(d.scale), h.add(d.scaleAnchor.x), h.add(d.scaleAnchor.y);
    h.add(d.scaleX), h.add(d.scaleY);
    h.add(d.rotationDegrees), h.addLength(d.blurRadius, unit), h.add(d.clips);
    if (d.shadow)
        h.add(d.shadow->color), h.addLength(d.shadow->radius, unit), h.addLength(d.shadow->x, unit),
            h.addLength(d.shadow->y, unit);
    if (d.material)
        h.add(*d.material, ln.environment.scheme);
    if (d.clipShape)
        h.add(int(d.clipShape->shape->shape)), h.addLength(d.clipShape->shape->cornerRadius, unit),
            h.add(int(d.clipShape->shape->cornerStyle));
    const Drawing& drawing = ln.node->drawing;
    const ImageFilters& f = drawing.filters;
    h.add(int(drawing.blendMode)), h.add(drawing.zIndex), h.add(f.brightness), h.add(f.saturation), h.add(f.grayscale);
    h.add(f.colorMultiply.value_or(Color::clear)), h.add(f.alphaShade.value_or(Color::clear));
    if (const Node* mask = drawing.mask.get()) {
        h.add(int(mask->shape->shape)), h.add(mask->shape->cornerRadius), h.add(int(mask->shape->cornerStyle));
        h.add(mask->shape->fill.value_or(Paint(Color::black)), ln.environment.scheme);
    }
}

void hashDecoration(Hasher& h, const LayoutNode& ln) {
    h.add(ln.animatedOpacity), h.add(ln.animatedScale), h.add(ln.placedScale);
    if (ln.decorationLook == 0) {
        Hasher still;
        hashStillDecoration(still, ln);
        ln.decorationLook = keptLook(still.value());
    }
    h.add(ln.decorationLook);
}

// A subtree's look independent of where it is and how large: frames relative to `origin`'s,
// quantised. Shadows and blurs are kept per this, and scaled slightly to the size drawn.
// At `anyScale` every length counts relative to `origin` too (a tile's corners and fonts grow
// with it): the look of a subtree that only grows or shrinks stays the same.
std::uint64_t relativeLook(const LayoutNode& ln, const Rect& origin, const PaintState& state, bool anyScale) {
    Hasher h;
    if (anyScale && !ln.node->control && ln.node->kind != Kind::canvas) {
        const double unit = std::max(origin.height(), 1.0);
        hashOwnContentAfresh(h, ln, state, unit);
        h.add(ln.animatedOpacity), h.add(ln.animatedScale), h.add(ln.placedScale);
        hashStillDecoration(h, ln, unit);
    } else {
        hashOwnContent(h, ln, state);
        hashDecoration(h, ln);
    }
    const double w = std::max(origin.width(), 1.0), hgt = std::max(origin.height(), 1.0);
    h.add(int(std::lround((ln.frame.minX() - origin.minX()) / w * 64))),
        h.add(int(std::lround((ln.frame.minY() - origin.minY()) / hgt * 64)));
    h.add(int(std::lround(ln.frame.width() / w * 64))), h.add(int(std::lround(ln.frame.height() / hgt * 64)));
    for (const LayoutNode& child : ln.children)
        h.add(relativeLook(child, origin, state, anyScale));
    return h.value();
}

QTransform decorationTransform(const LayoutNode& ln, const QTransform& t) { return ownTransform(ln) * t; }

// How far a node's own drawing may reach outside its frame, in points.
double ownOverhang(const LayoutNode& ln) {
    const Node& n = *ln.node;
    double margin = 1;
    if (n.kind == Kind::text || (n.kind == Kind::image && n.image.source == ImageProps::Source::symbol))
        margin += ln.environment.font.size * 0.35 + n.image.symbolPoints * 0.35;
    if (n.kind == Kind::shape && n.shape->stroke)
        margin += n.shape->lineWidth;
    if (n.control && n.kind != Kind::progress)
        margin += 2; // its focus ring too (a progress view takes no focus)
    return margin;
}

namespace {

void hashLook(Hasher& h, const LayoutNode& ln, Point origin, const PaintState& state) {
    if (drawsNothing(ln))
        return;
    hashOwnContent(h, ln, state);
    hashDecoration(h, ln);
    h.add(Rect(ln.frame.minX() - origin.x, ln.frame.minY() - origin.y, ln.frame.width(), ln.frame.height()));
    h.add(int(ln.children.size()));
    for (const LayoutNode& child : ln.children)
        hashLook(h, child, origin, state);
}

} // namespace

} // namespace harbex::ui::raster

namespace harbex::ui {

std::uint64_t drawnLook(const LayoutNode& root) {
    raster::Hasher h;
    if (root.node)
        raster::hashLook(h, root, root.frame.origin, PaintState{});
    return h.value();
}

} // namespace harbex::ui
