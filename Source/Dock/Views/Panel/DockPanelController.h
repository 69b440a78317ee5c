#pragma once

#include "Dock/Views/Layout/DockAutoHide.h"
#include "Dock/Views/Layout/DockInteractionState.h"
#include "Dock/Views/Layout/DockLayout.h"
#include "Dock/Views/Layout/DockMagnification.h"
#include "Dock/Views/Layout/DockPointerRules.h"
#include "Dock/Views/Layout/DockSlot.h"
#include "Foundation/Date.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Windows.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace harbex {

// Owns the dock's panel and turns pointer positions into the interface state:
// whether the panel takes clicks, hover, the magnification target, and the
// auto-hide and reveal deadlines. It reads the pointer only when told to
// (`trackPointer`) and advances its deadlines and eases only in `tick`, so the
// owner decides how often to poll: near the edge or while hovered, never at a
// fixed rate while idle. Main thread only.
class DockPanelController {
public:
    // The live layout for a cursor along the bar and a magnification amount.
    using LayoutFor = std::function<DockLayout(std::optional<double> cursor, double amount)>;
    // The bar's slots, in the order of the layout's frames.
    using SlotsFor = std::function<std::span<const DockSlot>()>;

    DockPanelController(DockInteractionState& state, ui::Scene::Body body, SlotsFor slotsFor, LayoutFor layoutFor);

    ui::Panel& panel() { return *panel_; }

    // Whether an auto-hiding dock should tuck itself away when the pointer leaves
    // ("autoHide" on, or full screen, and the dock does not float).
    void setAutoHideApplies(bool applies, Date now);

    // One tracking run for the pointer's screen position.
    void trackPointer(Point pointer, Date now);
    // Runs due hides, reveals and label changes and steps the magnification.
    // True while something is still pending (the owner keeps ticking).
    bool tick(Date now);
    // When `tick` must run next, none when nothing waits.
    std::optional<Date> nextTick(Date now) const;

private:
    void setMagnifyTarget(double target, Date now);
    void setIgnoresMouse(bool ignores);

    void hover(DockCoordinates at, const DockLayout& live, Date now);

    DockInteractionState& state;
    SlotsFor slotsFor;
    LayoutFor layoutFor;
    std::unique_ptr<ui::Panel> panel_;
    DockAutoHide autoHide;
    DockMagnification magnification;
    bool autoHideApplies = false;
    std::optional<Point> lastPointer;
};

} // namespace harbex
