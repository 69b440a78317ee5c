#pragma once

#include "Dock/Layout/DockAnchors.h"
#include "Dock/Layout/DockAutoHide.h"
#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Layout/DockLayout.h"
#include "Dock/Layout/DockMagnification.h"
#include "Dock/Layout/DockPointerRules.h"
#include "Dock/Layout/DockSlot.h"
#include "Foundation/Date.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Windows.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace harbex {

// Owns the dock's panel and turns pointer positions into the interface state:
// whether the panel takes clicks, hover, the magnification target, and the
// auto-hide and reveal deadlines. It reads the pointer only when told to
// (`trackPointer`) and advances its deadlines and eases only in `tick`, so the
// owner decides how often to poll: near the edge or while hovered, never at a
// fixed rate while idle. Main thread only.
class DockPanelController {
public:
    // What the controller asks of the dock about the bar and what lies over it.
    class Link {
    public:
        // The bar's slots, in the order of the layout's frames.
        virtual std::span<const DockSlot> barSlots() const = 0;
        // The live layout for a cursor along the bar and a magnification amount.
        virtual DockLayout liveLayout(std::optional<double> cursor, double amount) = 0;
        // Whether a screen point (y up) lies under another window above the dock;
        // the dock then lets that window have the pointer.
        virtual bool isCovered(Point point) = 0;
        // Whether a screen point (y up) lies on the notice toast: the panel takes
        // clicks there even away from the bar, so that its button can be pressed.
        virtual bool isOverNotice(Point point) const = 0;
        // Whether a screen point (y up) lies on a shown window preview card: the
        // dock keeps its hover as it is while the pointer rests there.
        virtual bool isOverPreview(Point point) = 0;
        // The hover preview's hand-off, told at each tracking run over the bar:
        // the slot under the pointer as an index into `layout` (the layout the
        // hover was found in), or none when the pointer left the tiles.
        virtual void updatePreview(const DockLayout& layout, std::optional<std::size_t> index) = 0;

    protected:
        ~Link() = default;
    };

    DockPanelController(DockInteractionState& state, ui::Scene::Body body, Link& dock);

    ui::Panel& panel() { return *panel_; }

    // The window system's frames have y down from the top of the first screen;
    // the rules speak of y up. With the first screen's top given, the panel's
    // frame is turned over before the rules see it (none: taken as it is).
    void setScreenTop(std::optional<double> top) { screenTop = top; }
    // The panel's frame in screen coordinates (y up).
    Rect panelFrame() const;
    // The dock at its edge as placed now, for the rectangles beside the bar.
    DockEdge edge() const;

    // Whether the panel takes clicks everywhere now (over the bar). Otherwise
    // it takes them only where the pointer starts to matter, the bar or, while
    // hidden, the strip at the screen edge under it (its input region), and
    // lets them through to the windows beneath elsewhere. Entering that region
    // is what tells the owner to follow the pointer closely.
    bool takesClicks() const { return takes; }
    // The part of the panel that takes the pointer while it lets clicks
    // through, in the panel's own points (y down): the bar, and the notice
    // toast while one shows.
    std::vector<Rect> entryRegion() const;

    // The bar's ends along the edge after a placement or a change of slots.
    void setBarExtent(double start, double end);
    // Sets the input region again (the bar moved, or the notice toast came or went).
    void updateEntryRegion();
    // True while the pointer is near the dock or something eases or waits:
    // the owner should read the pointer at frame rate; otherwise rarely.
    bool isFollowingPointer() const;

    // Whether an auto-hiding dock should tuck itself away when the pointer leaves
    // ("autoHide" on, or full screen, and the dock does not float).
    void setAutoHideApplies(bool applies, Date now);
    // Shows or hides the bar now (entering full screen tucks an edge dock away).
    void setRevealed(bool revealed, Date now);
    // Leaves the hover at once: no hovered tile, the bump eases away.
    void endHover(Date now);
    // A popup opened: the bump and the hover go at once (the caller animates
    // the change), and the cursor is forgotten.
    void settle(Date now);

    // One tracking run for the pointer's screen position.
    void trackPointer(Point pointer, Date now);
    // The screen position (y up) the last tracking run had; none before the first.
    const std::optional<Point>& trackedPointer() const { return lastPointer; }
    // Runs due hides, reveals and label changes and steps the magnification.
    // True while something is still pending (the owner keeps ticking).
    bool tick(Date now);
    // When `tick` must run next, none when nothing waits.
    std::optional<Date> nextTick(Date now) const;

private:
    void setMagnifyTarget(double target, Date now);
    void setIgnoresMouse(bool ignores);

    // `fullyMagnified`, when given, is the layout at the pointer fully magnified, made already.
    void hover(DockCoordinates at, const DockLayout& live, const DockLayout* fullyMagnified, Date now);

    DockInteractionState& state;
    Link& dock;
    std::unique_ptr<ui::Panel> panel_;
    DockAutoHide autoHide;
    DockMagnification magnification;
    bool autoHideApplies = false;
    std::optional<Point> lastPointer;
    std::optional<double> screenTop;
    bool takes = false;
    bool near = false;
    std::vector<Rect> shownRegion;
    double lastBarStart = 0;
    double lastBarEnd = 0;
};

} // namespace harbex
