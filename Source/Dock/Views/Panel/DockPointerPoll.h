#pragma once

#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"

#include <optional>

namespace harbex {

class DockBarInput;
class DockHoverPreview;
class DockPanelController;

// The dock's looks at the pointer: closely while it can matter (the panel's
// entry region tells when the pointer arrives, the controller while it
// follows), once a second while it rests on the dock, not at all while it is
// away and nothing of the dock is in its hands. Each look ends a bar drag whose release
// went elsewhere and hands the pointer to the controller. Main thread only.
//
// A pointer that stays put on or near the dock is looked at once a second,
// once nothing eases and nothing is due: the panel's events (a
// move over it, the pointer leaving it, a drag over it) and a change of the
// bar bring the next look at once, and the dock follows closely again.
class DockPointerPoll {
public:
    // Slow look at the pointer while it is away from the dock, or still.
    static constexpr double restingPoll = 1.0; // seconds
    // How long the pointer stays put before the dock stops following it closely.
    static constexpr double stillBeforeResting = 0.25;
    // How late a resting look may be, to share a wake-up with the dock's other timers.
    static constexpr double restingTolerance = 0.25;
    static constexpr double followingPoll = 1.0 / 60;
    // While events over the panel say where the pointer is, each is looked at as it comes,
    // so that a frame follows the event instead of waking the dock again at the next poll:
    // at most one look in this time (a pointer sending a thousand events a second is not
    // followed a thousand times)...
    static constexpr double eventLookGap = followingPoll * 0.75;
    // ...and the poll waits longer than the events' pace, to look only once they stop.
    static constexpr double pollAfterEvent = followingPoll * 1.5;

    // The dock that follows the pointer.
    class Link {
    public:
        virtual bool isSuppressed() const = 0;
        // The first screen's top, for turning the window system's points.
        virtual double screenTop() const = 0;

    protected:
        ~Link() = default;
    };

    DockPointerPoll(DockPanelController& controller, DockBarInput& barInput, DockHoverPreview& preview, Link& dock);
    ~DockPointerPoll();
    DockPointerPoll(const DockPointerPoll&) = delete;
    DockPointerPoll& operator=(const DockPointerPoll&) = delete;

    // One pointer reading now, as a pointer event would; the next is scheduled.
    void pointerDidMove();
    // The next pointer reading, from now.
    double interval() const;
    // An event of the panel's about the pointer (it arrived, moved, left or drags
    // something over the panel): the next look comes now.
    void panelSawPointer();
    // The bar changed under the pointer: follow it closely again for a moment.
    void barChanged();
    // Where an event of the panel placed the pointer (desktop points, y down): the
    // next look takes it instead of asking the display.
    void pointerSeen(Point screen) { seen = screen; }
    // The next look, after the interval (longer after a look an event brought).
    void schedule(bool afterEvent = false);

private:
    DockPanelController& controller;
    DockBarInput& barInput;
    DockHoverPreview& preview;
    Link& dock;
    // The next close look at the pointer, on the main queue's clock like the rest of the dock's time.
    TaskHandle poll;
    // The looks at rest: a repeating timer, so that its fires keep their place
    // among the other timers' wake-ups.
    Timer resting;
    double pollSeconds = 0;    // how far ahead it was asked for
    std::optional<Point> seen; // from the panel's last event since the last look
    std::optional<Date> lastLook;
    // Where the last look found the pointer, and when it was last found somewhere new
    // (or something else asked for close looks).
    std::optional<Point> lastAt;
    std::optional<Date> movedAt;
    bool isStill() const;
    bool needsRestingLooks() const;
    TaskHandle posted; // a look on its way: more events wait for it
};

} // namespace harbex
