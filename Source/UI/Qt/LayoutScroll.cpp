/*
 * Lays out one child that may be longer than the space it is seen through. The child is measured
 * with its length along the scrolling axis left open, then placed at full length and shifted back
 * by the current offset.
 */
#include "UI/Qt/LayoutEngine.h"

#include <algorithm>

namespace harbex::ui::layoutengine {

Size Engine::scrollSize(const Node& node, Proposal p, const Environment& env) {
    const bool vertical = node.axis == Axis::vertical;
    const Size content =
        measure(node.children.front().node(),
                vertical ? Proposal{p.width, std::nullopt} : Proposal{std::nullopt, p.height}, env, Axis::vertical);
    // Across the scrolling axis the answer is the content's own length; along it, the offer, or
    // the content's length if there is none.
    if (vertical)
        return {content.width, proposedOr(p.height, content.height)};
    return {proposedOr(p.width, content.width), content.height};
}

void Engine::placeScroll(Placing& at) {
    const Node& node = at.node;
    const Rect& rect = at.rect;
    LayoutNode& out = at.out;
    const bool vertical = node.axis == Axis::vertical;
    const Node& content = node.children.front().node();
    const Size s =
        measure(content, vertical ? Proposal{rect.width(), std::nullopt} : Proposal{std::nullopt, rect.height()},
                at.env, Axis::vertical);
    out.contentSize = s;
    Point offset = state.scrollOffset ? state.scrollOffset(out.key) : Point{};
    // Content of 500 in a view of 200 can scroll by 300; shorter content cannot scroll.
    const double maxX = std::max(0.0, s.width - rect.width()), maxY = std::max(0.0, s.height - rect.height());
    // A stored offset may be out of range after the content shrinks or the view grows, so it is
    // clamped on each layout. The clamped value is the one recorded and used.
    offset = {vertical ? 0 : std::clamp(offset.x, 0.0, maxX), vertical ? std::clamp(offset.y, 0.0, maxY) : 0};
    out.contentOffset = offset;
    at.addChild(content,
                {rect.minX() - offset.x, rect.minY() - offset.y, vertical ? rect.width() : s.width,
                 vertical ? s.height : rect.height()},
                0);
}

} // namespace harbex::ui::layoutengine
