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

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

bool isPlacing(const LayoutNode& node) {
    const Node& n = *node.node;
    return n.kind == Kind::position && n.placer && node.children.size() == 1;
}

} // namespace

void PlacedViews::find(LayoutNode& node, std::size_t parent) {
    // The same descent as `placeAgain`'s.
    if (node.repeatable || !node.node)
        return;
    const std::size_t at = above.size();
    above.push_back({&node, parent});
    if (isPlacing(node)) {
        const std::size_t entry = placed.size();
        placed.push_back({at, 0, node.node->placer.get(), node.frame.origin, &node.children.front()});
        find(node.children.front(), at);
        placed[entry].end = placed.size();
        return;
    }
    for (LayoutNode& child : node.children)
        find(child, at);
}

void PlacedViews::movedWithin(std::size_t at, std::uint32_t kinds) {
    // As `placeAgain` marks the nodes on its way back up from a view placed elsewhere.
    for (std::size_t i = at; i != none; i = above[i].parent) {
        LayoutNode& node = *above[i].node;
        if (node.kindsWithin != 0)
            node.kindsWithin |= kinds != 0 ? kinds : ~std::uint32_t(0);
        node.stamp = 0;
        node.hitBoundsKnown = false;
        kinds = node.kindsWithin;
    }
}

bool PlacedViews::placeAgain(LayoutNode& root, const LayoutState& state, std::uint64_t version) {
    if (foundIn != version || root_ != &root) {
        above.clear();
        placed.clear();
        find(root, none);
        root_ = &root;
        foundIn = version;
    }
    stillFound = true;
    bool moved = false;
    for (std::size_t entry = 0; entry < placed.size();) {
        const Placed& placing = placed[entry];
        const Rect at = (*placing.placer)();
        const Rect rect{placing.origin.x + at.minX(), placing.origin.y + at.minY(), at.width(), at.height()};
        LayoutNode& view = *placing.view;
        if (view.frame == rect && view.stamp != 0) {
            // Where it was: the views placed within it are asked next.
            ++entry;
            continue;
        }
        const LayoutNode& node = *above[placing.at].node;
        view = layoutAt(*view.node, rect, node.environment, Axis::vertical, view, state);
        moved = true;
        movedWithin(placed[entry].at, view.kindsWithin);
        // The views placed within it were placed with it, in nodes of its new layout.
        if (placed[entry].end != entry + 1 || !view.repeatable)
            stillFound = false;
        entry = placed[entry].end;
    }
    if (!stillFound)
        foundIn.reset();
    return moved;
}

void PlacedViews::placedTo(std::uint64_t version) {
    if (stillFound && foundIn)
        foundIn = version;
}

} // namespace harbex::ui
