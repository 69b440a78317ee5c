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

namespace {

// The inputs a layout follows from: without a bump, neither where the pointer is nor the bump's
// strength moves a slot, and the layouts of every such pointer are one.
void withoutUnusedPointer(std::span<const DockSlot> slots, const DockMetrics& metrics, std::optional<double>& cursor,
                          double& amount) {
    if (DockLayoutEngine::bumps(slots, metrics, cursor, amount))
        return;
    cursor.reset();
    amount = 0;
}

} // namespace

const DockLayout& DockBar::place(double axisLength, std::optional<double> cursor, double amount,
                                 std::optional<double> center) {
    withoutUnusedPointer(slots_, metrics_, cursor, amount);
    const Placed asked{axisLength, cursor, amount, center};
    if (placed == asked)
        return layout_;
    placed = asked;
    // The panel has most often asked for this very layout as it looked at the pointer, a moment
    // before the view places its tiles for it.
    for (const auto& entry : kept)
        if (entry && entry->cursor == cursor && entry->amount == amount && entry->axisLength == axisLength &&
            entry->center == center && entry->metrics == metrics_) {
            layout_ = entry->layout;
            return layout_;
        }
    DockLayoutEngine::layout(slots_, metrics_, axisLength, cursor, amount, center, layout_);
    return layout_;
}

DockLayout DockBar::layoutFor(const DockMetrics& metrics, double axisLength, std::optional<double> cursor,
                              double amount, std::optional<double> center) const {
    withoutUnusedPointer(slots_, metrics, cursor, amount);
    // The metrics last: they hold every widget's size, and the pointer is what differs.
    for (const auto& entry : kept)
        if (entry && entry->cursor == cursor && entry->amount == amount && entry->axisLength == axisLength &&
            entry->center == center && entry->metrics == metrics)
            return entry->layout;
    if (placed && placed->cursor == cursor && placed->amount == amount && placed->axisLength == axisLength &&
        placed->center == center && metrics == metrics_)
        return layout_;
    Kept made{metrics, axisLength, cursor,
              amount,  center,     DockLayoutEngine::layout(slots_, metrics, axisLength, cursor, amount, center)};
    DockLayout layout = made.layout;
    kept[nextKept] = std::move(made);
    nextKept = (nextKept + 1) % kept.size();
    return layout;
}

} // namespace harbex
