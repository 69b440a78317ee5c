#pragma once

#include "Dock/Layout/DockPanelFrame.h"
#include "Dock/Views/Panel/DockBarMove.h"
#include "Dock/Views/Panel/DockPanelSettings.h"
#include "Foundation/Date.h"
#include "Foundation/Geometry.h"

#include <optional>
#include <string>

namespace harbex {

class DockBarFeed;
class DockInteractionState;
class DockPanelController;
class LayoutHistory;

namespace ui {
class Panel;
}

// The drags on the bar itself: a press on a separator's handle resizes the
// icons, a press on empty bar space (or anywhere with Command) moves the whole
// bar to another edge or point of the screen. Points are screen points of the
// window system (y down from the first screen's top). Main thread only.
class DockBarInput {
public:
    // The dock as the input finds it and what it asks of it.
    class Link {
    public:
        // The first screen's top, for turning the window system's points.
        virtual double screenTop() const = 0;
        virtual std::optional<DockPanelFrame::Screen> firstScreen() const = 0;
        virtual bool isSuppressed() const = 0;
        virtual bool pointerOnNotice() const = 0;
        virtual LayoutHistory& layoutHistory() = 0;
        // Places the dock again (each step of a move, and after its release).
        virtual void applySettings() = 0;
        // The settings the dock follows now.
        virtual const DockPanelSettings& settings() const = 0;

    protected:
        ~Link() = default;
    };

    DockBarInput(ui::Panel& panel, DockPanelController& controller, const DockInteractionState& state,
                 DockBarFeed& feed, Link& dock);

    // Resizing on a separator: a press on a separator's handle starts it,
    // moves away from the edge grow the icons, the release ends it. A scroll
    // over a handle resizes in one step.
    bool beginResize(Point at);
    void resizeTo(Point at);
    void endResize();
    bool isResizing() const { return resizing.has_value(); }
    bool scrollResize(Point at, double dx, double dy, bool precise);

    // Moving the bar. A press arms it where the settings allow
    // ("freePosition" on): with Command (Ctrl here) anywhere on the dock,
    // otherwise on empty bar space; each drag places the dock at the pointer
    // (with Option on the screen's twelfths and edges), and the release
    // stores the new edge and anchor. A locked layout shows its notice
    // instead once the press moves more than 6 points.
    bool pressBar(Point at, bool commandHeld, bool controlHeld);
    void dragBar(Point at, bool snaps);
    bool releaseBar();
    const DockBarMove& barMove() const { return barMove_; }

    // The release is writing the new place: its settings changes are applied
    // once, together, afterwards.
    bool isStoringDrop() const { return storingDrop; }
    // A move just ended: the next placement applies without the relocation fade.
    bool justDropped() const { return justDropped_; }
    void placedAfterDrop() { justDropped_ = false; }

private:
    std::optional<std::string> resizeHandleAt(Point up);
    Point up(Point at) const { return {at.x, dock.screenTop() - at.y}; }

    ui::Panel& panel;
    DockPanelController& controller;
    const DockInteractionState& state;
    DockBarFeed& feed;
    Link& dock;
    struct BarResize {
        Point from; // y up
        double startSize = 0;
    };
    std::optional<BarResize> resizing;
    // When a scroll last resized the dock: the icons shrink or grow under a still pointer and
    // carry the separator away from it, so a burst of scrolling goes on resizing for a moment.
    std::optional<Date> lastScrollResize;
    static constexpr double scrollResizeGrace = 0.5; // seconds
    DockBarMove barMove_;
    bool justDropped_ = false;
    bool storingDrop = false;
};

} // namespace harbex
