/*
 * Sizes and places the children of horizontal and vertical stacks. stackSizes does the dividing:
 * it measures each non-empty child's ideal and largest length, then shares the proposed length
 * through shareExtraRoom when the ideals fit and shareScarceRoom when they do not. stackSize adds
 * the results up, and placeStack repeats the same division before laying frames one after another.
 * Sizes stay in child order; only the entries used for dividing are sorted.
 */
#include "UI/Qt/LayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui::layoutengine {

namespace {

// layout sorts them at every measurement that divides space.
template <class T, class Less>
void sortStably(std::vector<T>& items, Less less) {
    if (items.size() > 32) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    for (std::size_t i = 1; i < items.size(); ++i) {
        const T item = items[i];
        std::size_t j = i;
        // The strict comparison stops at an equal item, so ties keep their order here as they do
        // in std::stable_sort.
        for (; j > 0 && less(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

// A stack's children measured along its axis.
struct StackMeasure {
    Engine& engine;
    const std::vector<const Node*>& kids;
    const Environment& env;
    Proposal p;
    bool horizontal;

    // Replaces only the length along the stack; across it every child is offered what the stack
    // was offered.
    Proposal along(std::optional<double> length) const {
        return horizontal ? Proposal{length, p.height} : Proposal{p.width, length};
    }
    double lengthOf(Size s) const { return horizontal ? s.width : s.height; }
    Size measure(std::size_t i, std::optional<double> length) const {
        return engine.measure(*kids[i], along(length), env, horizontal ? Axis::horizontal : Axis::vertical);
    }
};

// `minimum` stays 0 until stackSizes measures it, which happens only when the ideals do not fit;
// `index` leads back to the child after sorting.
struct StackEntry {
    std::size_t index;
    double minimum, ideal, maximum, priority;
};

// Each child's ideal and largest length along the stack; `idealTotal` gets the ideals' sum.
std::vector<StackEntry> stackEntries(const StackMeasure& m, double& idealTotal) {
    std::vector<StackEntry> entries;
    entries.reserve(m.kids.size());
    for (std::size_t i = 0; i < m.kids.size(); ++i) {
        const double ideal = m.lengthOf(m.measure(i, std::nullopt));
        const double maximum = m.lengthOf(m.measure(i, infinity));
        entries.push_back({i, 0, ideal, maximum, m.kids[i]->layoutPriority});
        idealTotal += ideal;
    }
    return entries;
}

// Everyone gets their ideal; what is left goes to those that can grow, spacers last.
void shareExtraRoom(const StackMeasure& m, const std::vector<StackEntry>& entries, double extra,
                    std::vector<Size>& sizes) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const StackEntry& e = entries[k];
        std::size_t growing = 0;
        // Counts this entry and the later ones of its priority that can grow, so what one child
        // declines passes to the next. With 60 extra and two growers, the first is offered 30
        // above its ideal; if it takes 10, the second is offered the remaining 50.
        for (std::size_t j = k; j < entries.size(); ++j)
            if (entries[j].priority == e.priority && entries[j].maximum > entries[j].ideal)
                ++growing;
        const double share = e.maximum > e.ideal && growing > 0 ? extra / double(growing) : 0;
        sizes[e.index] = m.measure(e.index, e.ideal + share);
        extra -= std::max(0.0, m.lengthOf(sizes[e.index]) - e.ideal);
    }
}

// Not everyone gets their ideal: each priority in turn shares what the lower ones' minimums leave.
void shareScarceRoom(const StackMeasure& m, const std::vector<StackEntry>& entries, double available,
                     std::vector<Size>& sizes) {
    double remaining = available;
    // A spacer yields: while others want more than there is, it keeps its minimum length and
    // takes no share, so that a text beside it keeps the room to show itself whole.
    auto isSpacer = [&](const StackEntry& e) { return m.kids[e.index]->kind == Kind::spacer; };
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const double priority = entries[k].priority;
        double reservedBelow = 0;
        std::size_t sameGroupLeft = 0;
        // The entries are sorted, so a different priority further on is a lower one and its
        // minimum is held back. With 100 remaining and a lower child whose minimum is 20, a lone
        // higher one is offered 80; if it takes 50, the lower one is offered 50.
        for (std::size_t j = k; j < entries.size(); ++j) {
            if (entries[j].priority == priority && (isSpacer(entries[k]) || !isSpacer(entries[j])))
                ++sameGroupLeft;
            else
                reservedBelow += entries[j].minimum;
        }
        // The entry counts itself, so the divisor is at least 1. A child may take more than its
        // share; the clamp then offers later ones 0 instead of a negative length.
        const double share = std::max(0.0, (remaining - reservedBelow) / double(sameGroupLeft));
        const std::size_t i = entries[k].index;
        sizes[i] = m.measure(i, share);
        remaining -= m.lengthOf(sizes[i]);
    }
}

} // namespace

// `kids` must arrive empty: it is filled with the non-empty children, and the returned sizes run
// parallel to it.
std::vector<Size> Engine::stackSizes(const Node& node, Proposal p, const Environment& env,
                                     std::vector<const Node*>& kids) {
    kids.reserve(node.children.size());
    for (const View& child : node.children)
        if (!isEmpty(child))
            kids.push_back(&child.node());
    std::vector<Size> sizes(kids.size());
    if (kids.empty())
        return sizes;
    const bool horizontal = node.kind == Kind::hstack;
    const StackMeasure m{*this, kids, env, p, horizontal};
    const std::optional<double> along = horizontal ? p.width : p.height;
    const double spacing = node.spacing * double(kids.size() - 1);

    // With no length, or an endless one, there is nothing to divide: each child is measured with
    // that same proposal.
    if (!along || std::isinf(*along)) {
        for (std::size_t i = 0; i < kids.size(); ++i)
            sizes[i] = m.measure(i, along);
        return sizes;
    }

    // Fixed children first, then the rest shares by priority, least flexible first.
    double idealTotal = 0;
    std::vector<StackEntry> entries = stackEntries(m, idealTotal);
    const double available = *along - spacing;
    const bool idealsFit = idealTotal <= available;
    // Minimum sizes matter only when not everyone gets their ideal.
    if (!idealsFit)
        for (StackEntry& e : entries)
            e.minimum = m.lengthOf(m.measure(e.index, 0.0));
    // Both sharing functions depend on this order: higher priorities choose first, and within one
    // the child with the smallest range goes before those that can absorb what it leaves.
    sortStably(entries, [&](const StackEntry& a, const StackEntry& b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return idealsFit ? a.maximum - a.ideal < b.maximum - b.ideal : a.maximum - a.minimum < b.maximum - b.minimum;
    });
    if (idealsFit)
        shareExtraRoom(m, entries, available - idealTotal, sizes);
    else
        shareScarceRoom(m, entries, available, sizes);
    return sizes;
}

Size Engine::stackSize(const Node& node, Proposal p, const Environment& env) {
    std::vector<const Node*> kids;
    const std::vector<Size> sizes = stackSizes(node, p, env, kids);
    Size total;
    const bool horizontal = node.kind == Kind::hstack;
    for (const Size& s : sizes) {
        if (horizontal) {
            total.width += s.width;
            total.height = std::max(total.height, s.height);
        } else {
            total.height += s.height;
            total.width = std::max(total.width, s.width);
        }
    }
    // The count is unsigned, so one less than an empty list would wrap round to a huge spacing.
    const double spacing = kids.empty() ? 0 : node.spacing * double(kids.size() - 1);
    (horizontal ? total.width : total.height) += spacing;
    return total;
}

void Engine::placeStack(Placing& at) {
    const Node& node = at.node;
    const Rect& rect = at.rect;
    const Environment& env = at.env;
    std::vector<const Node*> kids;
    // Divides by the proposal in `at.here`, not by the rect's size; the rect gives the origin and
    // the room for alignment across the stack.
    const std::vector<Size> sizes = stackSizes(node, at.here, env, kids);
    const bool horizontal = node.kind == Kind::hstack;
    std::vector<double> baselines;
    double maxBaseline = 0;
    if (horizontal && node.alignment.vertical == VAlign::firstTextBaseline) {
        for (std::size_t i = 0; i < kids.size(); ++i) {
            baselines.push_back(baseline(*kids[i], sizes[i], env));
            maxBaseline = std::max(maxBaseline, baselines.back());
        }
    }
    double cursor = horizontal ? rect.minX() : rect.minY();
    std::size_t childIndex = 0, kidIndex = 0;
    for (const View& child : node.children) {
        // Counts empty children too, so it is the position in node.children, while kidIndex
        // follows the sizes, which have no entry for empty ones.
        const std::size_t index = childIndex++;
        if (isEmpty(child))
            continue;
        const Size s = sizes[kidIndex];
        Rect frame;
        if (horizontal) {
            // With baselines 12 and 20, the first child moves down by 8 and the second by 0, so
            // their baselines meet.
            const double y = baselines.empty() ? alignedY(node.alignment.vertical, rect.minY(), rect.height(), s.height)
                                               : rect.minY() + (maxBaseline - baselines[kidIndex]);
            frame = {cursor, y, s.width, s.height};
            cursor += s.width + node.spacing;
        } else {
            frame = {alignedX(node.alignment.horizontal, rect.minX(), rect.width(), s.width), cursor, s.width,
                     s.height};
            cursor += s.height + node.spacing;
        }
        ++kidIndex;
        at.addChild(child.node(), frame, index, horizontal ? Axis::horizontal : Axis::vertical);
    }
}

} // namespace harbex::ui::layoutengine
