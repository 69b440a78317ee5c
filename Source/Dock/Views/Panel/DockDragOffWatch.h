#pragma once

#include "Dock/Layout/DockDragOff.h"
#include "Foundation/MainQueue.h"

#include <optional>
#include <string>

namespace harbex {

class DockBarFeed;
class DockInteractionState;
class DockModel;
class DockPanelController;
class DragGhost;

// Dragging a tile off the dock: while the model's dragged tile is removable
// and the button is held, the pointer is checked at frame rate; 0.35 s well
// away from the bar arms the removal, and letting go then removes the tile.
// Main thread only.
class DockDragOffWatch {
public:
    // The dock the tile is dragged off.
    class Link {
    public:
        // The first screen's top, for turning the window system's points.
        virtual double screenTop() const = 0;
        // Told when the removal arms or disarms (the drag ghost shows "Remove").
        virtual void dragOffArmingChanged(bool armed) = 0;

    protected:
        ~Link() = default;
    };

    DockDragOffWatch(DockModel& model, const DockInteractionState& state, DockBarFeed& feed,
                     DockPanelController& controller, DragGhost& ghost, Link& dock);
    ~DockDragOffWatch();
    DockDragOffWatch(const DockDragOffWatch&) = delete;
    DockDragOffWatch& operator=(const DockDragOffWatch&) = delete;

    // Starts watching the tile with this id (the model's dragged one).
    void watch(const std::string& id);
    bool isWatching(const std::string& id) const { return watchedID == id; }
    // One check of the watch (the watch's timer calls it).
    void step();
    bool isArmed() const { return dragOff.isArmed(); }

private:
    DockModel& model;
    const DockInteractionState& state;
    DockBarFeed& feed;
    DockPanelController& controller;
    DragGhost& ghost;
    Link& dock;
    DockDragOff dragOff;
    std::optional<std::string> watchedID;
    Timer timer;
};

} // namespace harbex
