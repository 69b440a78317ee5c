#include "UI/Qt/LayoutPlacing.h"

#include "UI/Qt/LayoutEngine.h"

#include <string>

namespace harbex::ui {

LayoutNode layoutAt(const Node& node, const Rect& rect, const Environment& parentEnvironment, Axis stackAxis,
                    const LayoutNode& earlier, const LayoutState& state) {
    layoutengine::Engine engine(state);
    LayoutNode placed;
    engine.place(node, rect, parentEnvironment, stackAxis, std::string(), placed, &earlier);
    return placed;
}

bool placeAgain(LayoutNode& node, const LayoutState& state) {
    // A subtree that follows from its nodes alone holds no placer.
    if (node.repeatable || !node.node)
        return false;
    bool moved = false;
    const Node& n = *node.node;
    if (n.kind == Kind::position && n.placer && node.children.size() == 1) {
        const Rect at = (*n.placer)();
        const Rect rect{node.frame.minX() + at.minX(), node.frame.minY() + at.minY(), at.width(), at.height()};
        LayoutNode& placed = node.children.front();
        if (placed.frame != rect || placed.stamp == 0) {
            // Its parent's layout places it with the default stack axis, as here; one that stays
            // where it was and was never stamped is given its stamp, as a whole layout gives it
            // (what is placed within it may have moved: it counts as moved).
            moved = true;
            placed = layoutAt(*placed.node, rect, node.environment, Axis::vertical, placed, state);
        } else {
            moved = placeAgain(placed, state);
        }
        if (moved && node.kindsWithin != 0)
            node.kindsWithin |= placed.kindsWithin != 0 ? placed.kindsWithin : ~std::uint32_t(0);
    } else {
        for (LayoutNode& child : node.children)
            if (placeAgain(child, state)) {
                moved = true;
                if (node.kindsWithin != 0)
                    node.kindsWithin |= child.kindsWithin != 0 ? child.kindsWithin : ~std::uint32_t(0);
            }
    }
    if (moved) {
        // Something inside moved: the subtree is not the one an earlier frame drew.
        node.stamp = 0;
        node.hitBoundsKnown = false;
    }
    return moved;
}

} // namespace harbex::ui
