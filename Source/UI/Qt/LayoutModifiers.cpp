/*
 * Sizes and places nodes that wrap a child to pad, shift, position, proportion or decorate it. The
 * size methods adjust the offer on its way to the child and the answer on its way back; the place
 * methods then turn the final rectangle into the child's. Wrappers that stand in for their child
 * in a stack pass the stack axis on, so that a spacer or divider inside still knows its direction.
 */
#include "UI/Qt/LayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui::layoutengine {

Size Engine::paddingSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis) {
    const EdgeInsets& e = node.insets;
    // An open length stays open, and a closed one stops at 0. An offer of 10 with insets of 8 and
    // 8 offers the child 0, yet the answer still includes all 16.
    auto shrink = [](std::optional<double> length, double by) {
        return length ? std::optional<double>(std::max(0.0, *length - by)) : std::nullopt;
    };
    const Size child =
        measure(node.children.front().node(),
                {shrink(p.width, e.leading + e.trailing), shrink(p.height, e.top + e.bottom)}, env, stackAxis);
    return {child.width + e.leading + e.trailing, child.height + e.top + e.bottom};
}

void Engine::placePadding(Placing& at) {
    const Rect& rect = at.rect;
    const EdgeInsets& e = at.node.insets;
    // The child gets the whole inner rectangle without being measured again.
    at.addChild(at.node.children.front().node(),
                {rect.minX() + e.leading, rect.minY() + e.top, std::max(0.0, rect.width() - e.leading - e.trailing),
                 std::max(0.0, rect.height() - e.top - e.bottom)},
                0, at.stackAxis);
}

Size Engine::fixedSizeSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis) {
    // Dropping the offer on a fixed axis lets the child choose its own length there, even one
    // longer than the space available.
    return measure(node.children.front().node(),
                   {node.fixedHorizontal ? std::nullopt : p.width, node.fixedVertical ? std::nullopt : p.height}, env,
                   stackAxis);
}

void Engine::placeFixedSize(Placing& at) {
    const Node& node = at.node;
    const Node& child = node.children.front().node();
    const Size s = measure(
        child,
        {node.fixedHorizontal ? std::nullopt : at.here.width, node.fixedVertical ? std::nullopt : at.here.height},
        at.env, at.stackAxis);
    // The child keeps that length when placed, so it can overhang the rectangle equally on both
    // sides.
    at.addChild(child, aligned(Alignment::center, at.rect, s), 0, at.stackAxis);
}

Size Engine::modifiedSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis) {
    return measure(node.children.front().node(), p, env, stackAxis);
}

void Engine::placeOffset(Placing& at) {
    // Only the child moves; the space its parent gave this node stays where it was.
    at.addChild(at.node.children.front().node(), at.rect.offsetBy(at.node.point.x, at.node.point.y), 0, at.stackAxis);
}

// Takes the space offered without measuring the child, whose size does not affect the answer.
Size Engine::positionSize(Proposal p) const { return {proposedOr(p.width, 0), proposedOr(p.height, 0)}; }

void Engine::placePosition(Placing& at) {
    const Node& node = at.node;
    const Rect& rect = at.rect;
    const Node& child = node.children.front().node();
    if (node.placer) {
        // The placer's rectangle is relative to this node's origin and sets the child's size too,
        // so nothing is measured. placeAgain and PlacedViews repeat this sum and must stay in step
        // with it.
        const Rect placed = (*node.placer)();
        at.addChild(child, {rect.minX() + placed.minX(), rect.minY() + placed.minY(), placed.width(), placed.height()},
                    0);
        return;
    }
    const Size s = measure(child, at.here, at.env, Axis::vertical);
    // The point is where the child's centre goes: a 20 by 10 child at (50, 40) starts at (40, 35).
    at.addChild(
        child, {rect.minX() + node.point.x - s.width / 2, rect.minY() + node.point.y - s.height / 2, s.width, s.height},
        0);
}

Size Engine::aspectRatioSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis) {
    // Infinity stands for a missing length, so open and infinite offers are treated alike. With
    // both open there is nothing to proportion, and the child's own answer is used.
    const double w = proposedOr(p.width, infinity), h = proposedOr(p.height, infinity);
    if (std::isinf(w) && std::isinf(h))
        return measure(node.children.front().node(), p, env, stackAxis);
    const bool fit = node.contentMode == ContentMode::fit;
    double width = std::isinf(w) ? h * node.ratio : w;
    // The width leads unless the height disagrees. At ratio 2 in 100 by 40, the width alone asks
    // for a height of 50: fit falls back to 80 by 40, while fill keeps 100 by 50 and overflows.
    if (!std::isinf(h) && ((fit && width / node.ratio > h) || (!fit && width / node.ratio < h)))
        width = h * node.ratio;
    return {width, width / node.ratio};
}

void Engine::placeAspectRatio(Placing& at) {
    const Node& child = at.node.children.front().node();
    at.addChild(child, aligned(Alignment::center, at.rect, at.rect.size), 0, at.stackAxis);
}

void Engine::placeBackgroundOrOverlay(Placing& at) {
    const Node& node = at.node;
    const Rect& rect = at.rect;
    // The modified view takes the whole rectangle; the secondary view is offered its size.
    const Node& primary = node.children[0].node();
    const Node& secondary = node.children[1].node();
    const Rect secondaryFrame = aligned(node.alignment, rect, measure(secondary, at.here, at.env, Axis::vertical));
    // A background is added before the primary view and an overlay after it. The index passed
    // stays 1 either way, as it names the child's place in the node, not the order of adding.
    if (node.kind == Kind::background)
        at.addChild(secondary, secondaryFrame, 1);
    at.addChild(primary, rect, 0, at.stackAxis);
    if (node.kind == Kind::overlay)
        at.addChild(secondary, secondaryFrame, 1);
}

} // namespace harbex::ui::layoutengine
