/*
 * Sizes and places children laid over one another in the same space. When `firstThatFits` is set,
 * one child alone is used: fittingAlternative picks it for sizing and again for placing, so both
 * need the same proposal to agree.
 */
#include "UI/Qt/LayoutEngine.h"

#include <algorithm>

namespace harbex::ui::layoutengine {

// Only width is tested, against each child's ideal, with 0.001 of tolerance. Ideal widths 180, 120
// and 90 in a width of 100 give the third; in 80 none fits and the last non-empty child is taken.
// Null means there was no non-empty child.
const Node* Engine::fittingAlternative(const Node& node, Proposal p, const Environment& env) {
    const Node* last = nullptr;
    for (const View& child : node.children) {
        if (isEmpty(child))
            continue;
        last = &child.node();
        if (!p.width || measure(*last, Proposal{}, env, Axis::vertical).width <= *p.width + 0.001)
            return last;
    }
    return last;
}

Size Engine::zstackSize(const Node& node, Proposal p, const Environment& env) {
    if (node.firstThatFits) {
        const Node* chosen = fittingAlternative(node, p, env);
        return chosen ? measure(*chosen, p, env, Axis::vertical) : Size{};
    }
    Size total;
    for (const View& child : node.children) {
        if (isEmpty(child))
            continue;
        const Size s = measure(child.node(), p, env, Axis::vertical);
        total = {std::max(total.width, s.width), std::max(total.height, s.height)};
    }
    return total;
}

void Engine::placeZStack(Placing& at) {
    const Node& node = at.node;
    const Node* chosen = node.firstThatFits ? fittingAlternative(node, at.here, at.env) : nullptr;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const Node& child = node.children[i].node();
        if (child.kind == Kind::empty || (node.firstThatFits && &child != chosen))
            continue;
        at.addChild(child, aligned(node.alignment, at.rect, measure(child, at.here, at.env, Axis::vertical)), i);
    }
}

} // namespace harbex::ui::layoutengine
