#pragma once

#include "Dock/Layout/DockBar.h"
#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Layout/DockSlotInput.h"
#include "Foundation/Subscription.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace harbex {

class DockModel;

// Keeps a bar's slot list in step with what it is made of: the model's tiles,
// entries and widgets, the folder store's anchors, the slot settings and the
// panel's metrics and edge. Any of them publishing marks the slots stale; the
// next placement makes them again once. A pointer move or an animation frame
// only lays the bar out and finds the slot under the pointer. The slot
// settings are handed in by the dock, which reads them. Main thread only.
class DockBarFeed {
public:
    DockBarFeed(DockModel& model, const DockInteractionState& state, DockSlotSettings settings);
    DockBarFeed(const DockBarFeed&) = delete;
    DockBarFeed& operator=(const DockBarFeed&) = delete;

    // The layout for the pointer as `state` holds it, the slots made again first when stale.
    // A view built from it does not follow the pointer and the magnification by
    // reading them here: most of their changes move nothing, and a rebuild per
    // pointer move costs; whoever draws from it compares the layouts itself.
    const DockLayout& place();
    // The slot under the pointer in the last placement; none off the bar.
    std::optional<std::size_t> hoveredSlot() const;

    // The slot settings as they are now; the slots are made again only when they differ.
    void setSettings(const DockSlotSettings& settings);

    const DockBar& bar() const { return bar_; }
    bool isStale() const { return stale; }

private:
    void rebuild();

    DockModel& model;
    const DockInteractionState& state;
    DockBar bar_;
    std::vector<DockFolderAnchor> anchors;
    DockSlotSettings settings;
    bool stale = true;
    std::vector<Subscription> subscriptions;
};

} // namespace harbex
