#pragma once

#include "Dock/Layout/DockLayout.h"
#include "Dock/Layout/DockMetrics.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Layout/DockSlotInput.h"

#include <optional>
#include <span>
#include <vector>

namespace harbex {

// The dock's geometry: the row of slots made from the model, and the row
// placed along the bar with the magnification bump under the pointer. The panel
// controller and the dock's views call the same functions with the same inputs,
// so the slot the panel finds under the pointer is the slot the view draws there.
namespace DockLayoutEngine {

// The slot list. Callers that rebuild often keep a DockBar (or a DockSlotBuilder) instead.
std::vector<DockSlot> slots(const DockSlotInput& input, const DockMetrics& metrics, DockPlacement placement);

// The bar's length without magnification.
double baseLength(std::span<const DockSlot> slots, const DockMetrics& metrics);

// Whether a layout for these inputs has a bump at all: one without is the same wherever
// the pointer is and whatever the bump's strength.
bool bumps(std::span<const DockSlot> slots, const DockMetrics& metrics, std::optional<double> cursor, double amount);

// `cursor` is the pointer along the axis, `amount` the bump's strength 0…1
// and `center` where the bar is centred when it is not centred in the view.
DockLayout layout(std::span<const DockSlot> slots, const DockMetrics& metrics, double axisLength,
                  std::optional<double> cursor, double amount, std::optional<double> center);
// The same into an existing layout, keeping its storage (for every pointer move).
void layout(std::span<const DockSlot> slots, const DockMetrics& metrics, double axisLength,
            std::optional<double> cursor, double amount, std::optional<double> center, DockLayout& into);

} // namespace DockLayoutEngine

} // namespace harbex
