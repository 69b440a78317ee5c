#pragma once

// What each kind of element draws of its own, and the hash of that look the renderer keeps
// to tell which pixels a frame changes. An element's source holds its drawing and its hash
// side by side, as an `ElementLook`, and the renderer reaches both through `elementLook`:
// a look is not drawn without being hashed. Only the renderer's own sources (UI/Qt) include
// this header.

#include "UI/Qt/Layout.h"
#include "UI/Qt/LookHasher.h"
#include "UI/Qt/Render.h"

#include <QTransform>

#include <cstdint>

class QPainter;

namespace harbex::ui::raster {

struct ElementLook {
    // Draws the element's own content (not its children) in its frame, in points.
    using Draw = void (*)(QPainter& p, const LayoutNode& ln, const PaintState& state);
    // Adds what the element draws to `h`, apart from where (its frame), its decoration and the
    // frame's state. Given a `unit`, lengths count in 256ths of it: the same drawing at another
    // scale hashes alike.
    using Hash = void (*)(Hasher& h, const LayoutNode& ln, const PaintState& state, double unit);
    // Adds what it draws from the frame's state each frame (held down, focused, a spinner's turn).
    using HashFrameState = void (*)(Hasher& h, const LayoutNode& ln, const PaintState& state);

    constexpr ElementLook(Draw draw, Hash hash, HashFrameState frameState = nullptr)
        : draw(draw), hash(hash), hashFrameState(frameState) {}

    Draw draw;
    Hash hash;
    HashFrameState hashFrameState;
};

extern const ElementLook textLook, imageLook, shapeLook, dividerLook, canvasLook, chartLook, progressLook;
extern const ElementLook buttonLook, toggleLook, sliderLook, pickerLook, stepperLook, textInputLook;

// The look of an element of `kind`; none for the kinds that draw nothing of their own
// (stacks, frames, paddings: their children draw).
inline const ElementLook* elementLook(Kind kind) {
    switch (kind) {
    case Kind::text: return &textLook;
    case Kind::image: return &imageLook;
    case Kind::shape: return &shapeLook;
    case Kind::divider: return &dividerLook;
    case Kind::progress: return &progressLook;
    case Kind::chart: return &chartLook;
    case Kind::canvas: return &canvasLook;
    case Kind::button: return &buttonLook;
    case Kind::toggle: return &toggleLook;
    case Kind::slider: return &sliderLook;
    case Kind::picker: return &pickerLook;
    case Kind::stepper: return &stepperLook;
    case Kind::textField:
    case Kind::textEditor: return &textInputLook;
    default: return nullptr;
    }
}

inline bool drawsOwnContent(const Node& n) { return elementLook(n.kind) != nullptr; }

inline void drawOwnContent(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    if (const ElementLook* look = elementLook(ln.node->kind))
        look->draw(p, ln, state);
}

// What every element but a canvas draws from its environment: the font, the foreground,
// the scheme and whether it is disabled.
void hashDrawnEnvironment(Hasher& h, const LayoutNode& ln, double unit);

// The renderer painting a window's frame now; none while a picture is drawn off screen.
extern const void* activeFrame;
// That window's pixels per point (0 off screen).
extern double activeScale;

void hashOwnContentAfresh(Hasher& h, const LayoutNode& ln, const PaintState& state, double unit = 0);
void hashOwnContent(Hasher& h, const LayoutNode& ln, const PaintState& state);
void hashStillDecoration(Hasher& h, const LayoutNode& ln, double unit = 0);
void hashDecoration(Hasher& h, const LayoutNode& ln);
std::uint64_t relativeLook(const LayoutNode& ln, const Rect& origin, const PaintState& state, bool anyScale = false);

inline bool drawsNothing(const LayoutNode& ln) {
    const Node& n = *ln.node;
    return n.isHidden || n.kind == Kind::empty || n.decoration.opacity * ln.animatedOpacity <= 0.001;
}

// Whether painting a node of `n` is painting its children as they are, for as long as the laid-out
// node adds no opacity or scale of its own: it draws nothing of its own and sets nothing on the
// painter (no opacity, transform, blend, clip, effect, material or kept picture, no focus ring).
inline bool paintsOnlyChildren(const Node& n) {
    const Decoration& d = n.decoration;
    return !n.isHidden && n.kind != Kind::empty && d.opacity == 1 && d.scale == 1 && d.scaleX == 1 && d.scaleY == 1 &&
           d.rotationDegrees == 0 && n.drawing.blendMode == BlendMode::normal && !d.shadow && d.blurRadius <= 0 &&
           !n.drawing.filters.any() && !n.drawing.mask && !d.material && !d.clips && !d.clipShape &&
           !n.drawing.keepsPicture && !n.control && !drawsOwnContent(n);
}

QTransform decorationTransform(const LayoutNode& ln, const QTransform& t);

// How far a node's own drawing may reach outside its frame, in points.
double ownOverhang(const LayoutNode& ln);

} // namespace harbex::ui::raster
