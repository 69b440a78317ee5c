#include "Dock/Layout/DockBar.h"

#include "Dock/Layout/DockLayoutEngine.h"

namespace harbex {

void DockBar::rebuild(const DockSlotInput& input, const DockMetrics& metrics, DockPlacement placement) {
    metrics_ = metrics;
    slots_ = builder.build(input, metrics_, placement);
    baseLength_ = DockLayoutEngine::baseLength(slots_, metrics_);
    ++rebuilds;
}

const DockLayout& DockBar::place(double axisLength, std::optional<double> cursor, double amount,
                                 std::optional<double> center) {
    DockLayoutEngine::layout(slots_, metrics_, axisLength, cursor, amount, center, layout_);
    return layout_;
}

} // namespace harbex
