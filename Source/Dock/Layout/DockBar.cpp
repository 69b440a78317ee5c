#include "Dock/Layout/DockBar.h"

#include "Dock/Layout/DockLayoutEngine.h"

namespace harbex {

void DockBar::rebuild(const DockSlotInput& input, const DockMetrics& metrics, DockPlacement placement) {
    metrics_ = metrics;
    slots_ = builder.build(input, metrics_, placement);
    baseLength_ = DockLayoutEngine::baseLength(slots_, metrics_);
    ++rebuilds;
    kept.fill(std::nullopt);
    placed.reset();
}

const DockLayout& DockBar::place(double axisLength, std::optional<double> cursor, double amount,
                                 std::optional<double> center) {
    const Placed asked{axisLength, cursor, amount, center};
    if (placed == asked)
        return layout_;
    DockLayoutEngine::layout(slots_, metrics_, axisLength, cursor, amount, center, layout_);
    placed = asked;
    return layout_;
}

DockLayout DockBar::layoutFor(const DockMetrics& metrics, double axisLength, std::optional<double> cursor,
                              double amount, std::optional<double> center) const {
    // The metrics last: they hold every widget's size, and the pointer is what differs.
    for (const auto& entry : kept)
        if (entry && entry->cursor == cursor && entry->amount == amount && entry->axisLength == axisLength &&
            entry->center == center && entry->metrics == metrics)
            return entry->layout;
    Kept made{metrics, axisLength, cursor,
              amount,  center,     DockLayoutEngine::layout(slots_, metrics, axisLength, cursor, amount, center)};
    DockLayout layout = made.layout;
    kept[nextKept] = std::move(made);
    nextKept = (nextKept + 1) % kept.size();
    return layout;
}

} // namespace harbex
