/*
 * Sizes and places nodes that put a fixed length, a range, a width fraction or a scale on one
 * child. Measuring turns the offer into the child's offer with frameProposal, measures the child,
 * then lets frameSize weigh the answer against the original offer. placeFrame derives the child's
 * offer again and aligns the child in the rectangle given. Width fractions and scaled content
 * branch off early in both passes, so a change to one pass needs its match in the other.
 */
#include "UI/Qt/LayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui::layoutengine {

namespace {

double clampTo(double value, std::optional<double> low, std::optional<double> high) {
    // The low bound is applied last and wins if the two cross: 50 held between 80 and 60 gives 80,
    // where std::clamp would be undefined.
    if (high)
        value = std::min(value, *high);
    if (low)
        value = std::max(value, *low);
    return value;
}

} // namespace

Proposal Engine::frameProposal(const Node& node, Proposal p) const {
    const Frame& f = node.frame;
    Proposal child = p;
    // A fraction needs a finite width; otherwise the child's width is left open. The early return
    // bypasses the frame's own limits, and the height offer passes through as it came.
    if (node.widthFraction) {
        child.width =
            p.width && !std::isinf(*p.width) ? std::optional<double>(*p.width * *node.widthFraction) : std::nullopt;
        return child;
    }
    // A fixed length replaces the offer and a range bounds it. With no offer the ideal length is
    // used, which may be absent too.
    if (f.width)
        child.width = f.width;
    else if (f.minWidth || f.maxWidth || f.idealWidth)
        child.width = p.width ? std::optional<double>(clampTo(*p.width, f.minWidth, f.maxWidth)) : f.idealWidth;
    if (f.height)
        child.height = f.height;
    else if (f.minHeight || f.maxHeight || f.idealHeight)
        child.height = p.height ? std::optional<double>(clampTo(*p.height, f.minHeight, f.maxHeight)) : f.idealHeight;
    return child;
}

Size Engine::frameSize(const Node& node, Proposal p, Size child) const {
    const Frame& f = node.frame;
    if (node.widthFraction) {
        const double w = p.width && !std::isinf(*p.width) ? *p.width * *node.widthFraction : child.width;
        return {std::max(0.0, w), child.height};
    }
    auto dimension = [](std::optional<double> fixed, std::optional<double> minimum, std::optional<double> ideal,
                        std::optional<double> maximum, std::optional<double> proposed, double childLength) {
        if (fixed)
            return *fixed;
        // An ideal length alone leaves the frame at its child's length; it has already acted
        // through the child's offer.
        if (!minimum && !maximum)
            return childLength;
        // The child's length stands in for a missing bound. With only a maximum of 200 and a child
        // of 50, an offer of 120 gives 120 and an offer of 30 gives 50.
        const double low = minimum.value_or(std::min(childLength, maximum.value_or(childLength)));
        // Never below low, as std::clamp requires.
        const double high = std::max(low, maximum.value_or(childLength));
        const double wanted = proposed ? *proposed : ideal.value_or(childLength);
        return std::clamp(wanted, low, high);
    };
    return {dimension(f.width, f.minWidth, f.idealWidth, f.maxWidth, p.width, child.width),
            dimension(f.height, f.minHeight, f.idealHeight, f.maxHeight, p.height, child.height)};
}

Size Engine::framedSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis) {
    // A frame that scales its content takes the size it is offered, its content's otherwise.
    if (node.scalesContent)
        return {proposedOr(p.width, node.frame.width.value_or(0)), proposedOr(p.height, node.frame.height.value_or(0))};
    // A frame of fixed width and height is that size whatever its content: a tile's content is
    // measured only when it is placed.
    if (node.frame.width && node.frame.height && !node.widthFraction)
        return {*node.frame.width, *node.frame.height};
    const Size child = measure(node.children.front().node(), frameProposal(node, p), env, stackAxis);
    return frameSize(node, p, child);
}

void Engine::placeFrame(Placing& at) {
    const Node& node = at.node;
    const Rect& rect = at.rect;
    const Node& child = node.children.front().node();
    if (node.scalesContent) {
        const Size design{node.frame.width.value_or(0), node.frame.height.value_or(0)};
        // The content is laid out at its design size, even where that overhangs the rectangle;
        // only the scale stored below fits it.
        at.addChild(child, aligned(Alignment::center, rect, design), 0, at.stackAxis);
        // The smaller ratio keeps all of the content inside: 100 by 50 in 200 by 150 gives 2, not
        // 3. A design without area would divide by zero, so it keeps scale 1.
        const double scale = design.width > 0 && design.height > 0
                                 ? std::min(rect.width() / design.width, rect.height() / design.height)
                                 : 1;
        LayoutNode& content = at.out.children.back();
        content.placedScale = scale;
        // The same content at another scale is not the subtree it was.
        const LayoutNode* was = at.earlier && !at.earlier->children.empty() ? &at.earlier->children.front() : nullptr;
        if (!was || was->placedScale != scale) {
            content.stamp = 0;
            content.hitBoundsKnown = false;
        }
        return;
    }
    const Proposal proposal = frameProposal(node, at.here);
    Size s = measure(child, proposal, at.env, at.stackAxis);
    // The fraction was already taken when the frame was sized, so the child fills the rectangle's
    // width.
    if (node.widthFraction)
        s.width = rect.width();
    at.addChild(child, aligned(node.frame.alignment, rect, s), 0, at.stackAxis);
}

} // namespace harbex::ui::layoutengine
