#pragma once

#include "Dock/Layout/DockLayout.h"
#include "Dock/Layout/DockMetrics.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Layout/DockSlotBuilder.h"
#include "Dock/Layout/DockSlotInput.h"
#include "Look/DockPlacement.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace harbex {

// The bar as the panel drives it: the slot list, made again only when told
// that its inputs changed (the model or the settings published), and for
// every pointer move and animation frame only the layout and the hit test,
// into storage kept from one call to the next. Main thread only.
class DockBar {
public:
    // Makes the slot list again from `input`, which is borrowed for this call only.
    void rebuild(const DockSlotInput& input, const DockMetrics& metrics, DockPlacement placement);

    // Valid until the next rebuild.
    std::span<const DockSlot> slots() const { return slots_; }
    const DockMetrics& metrics() const { return metrics_; }
    // The bar's length without magnification.
    double baseLength() const { return baseLength_; }

    // Places the slots for the pointer at `cursor` along the axis (none: off
    // the bar) with the bump's strength `amount` 0…1; see DockLayoutEngine::layout.
    // Asked again for the same, it is the same layout: the dock's view asks for each
    // slot's frame at every layout.
    const DockLayout& place(double axisLength, std::optional<double> cursor, double amount,
                            std::optional<double> center);
    const DockLayout& layout() const { return layout_; }
    // The layout for these inputs, as DockLayoutEngine::layout makes it with `metrics`, for
    // asking again and again: the last few asked for are kept until the next rebuild. The
    // panel looks at the pointer sixty times a second while it follows it, and each look
    // asks for the same few layouts (where the bump is, where it is going).
    DockLayout layoutFor(const DockMetrics& metrics, double axisLength, std::optional<double> cursor, double amount,
                         std::optional<double> center) const;
    // The slot at `position` along the axis in the last placement.
    std::optional<std::size_t> slotAt(double position) const { return layout_.index(position, metrics_.spacing()); }

    // How often the slot list was made (tests).
    int rebuildCount() const { return rebuilds; }

private:
    DockSlotBuilder builder;
    std::span<const DockSlot> slots_;
    DockMetrics metrics_;
    double baseLength_ = 0;
    DockLayout layout_;
    // What `layout_` was placed for; none: not placed since the last rebuild.
    struct Placed {
        double axisLength = 0;
        std::optional<double> cursor;
        double amount = 0;
        std::optional<double> center;
        bool operator==(const Placed&) const = default;
    };
    std::optional<Placed> placed;
    int rebuilds = 0;
    struct Kept {
        DockMetrics metrics;
        double axisLength = 0;
        std::optional<double> cursor;
        double amount = 0;
        std::optional<double> center;
        DockLayout layout;
    };
    mutable std::array<std::optional<Kept>, 4> kept;
    mutable std::size_t nextKept = 0;
};

} // namespace harbex
