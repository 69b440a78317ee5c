#pragma once

#include "UI/Qt/Layout.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

// Scrolls a scene's scroll views: it keeps their offsets, routes wheel and
// trackpad events to the views (or to a view's own scroll handlers), glides
// after a flick, snaps to pages, moves to the positions views ask for, and
// reports each view's geometry when it changes.
class ScrollDriver {
public:
    // What the driver needs of its scene.
    class SceneLink {
    public:
        virtual double time() const = 0;
        virtual void update() = 0;
        virtual const LayoutNode& laidOut() const = 0; // the last layout, as it stands
        virtual const LayoutNode& shown() const = 0;   // what is on screen
        virtual std::vector<const LayoutNode*> hitPath(Point location) = 0;
        virtual void scrollOffsetsChanged() = 0; // the layout must be made again
        virtual void needsDisplay() = 0;

    protected:
        ~SceneLink() = default;
    };

    explicit ScrollDriver(SceneLink& scene) : scene(scene) {}

    // A wheel or trackpad event; phases drive momentum and snapping.
    void scroll(Point location, const ScrollEvent& event);
    // Moves glides and snaps on to the scene's clock, and settles wheels that paused.
    void advance();
    // Gliding, snapping, or a wheel that has yet to settle.
    bool isMoving() const;
    // Goes to the positions the laid-out views ask for, animated in a transaction.
    void applyPositions(const std::optional<Animation>& transaction);
    // Tells the views that listen of their geometry, when it changed since they last heard.
    void reportGeometry();

    Point offset(const std::string& key) const;
    std::vector<const LayoutNode*> visibleChildren(const std::string& scrollKey);
    ScrollGeometry geometry(const std::string& scrollKey);

private:
    struct ScrollTrack {
        ScrollActivity activity = ScrollActivity::idle;
        Point velocity;                 // points per second, from the latest changes
        double lastEvent = -1;          // clock time of the latest event
        Point gestureStart;             // offset when the gesture began
        std::optional<double> settleAt; // a wheel with no phases settles (and snaps) after a pause
        bool moving = false;            // towards `to`, from momentum, a snap or a scroll position
        Point from, to;
        Animation animation;
        double start = 0;
    };

    void scrollView(const LayoutNode& view, const ScrollEvent& event);
    void moveScroll(const std::string& key, ScrollTrack& track, Point to, Animation animation, ScrollActivity activity);
    void stopScroll(ScrollTrack& track);
    void setScrollOffset(const std::string& key, Point offset);

    SceneLink& scene;
    std::map<std::string, ScrollTrack> scrollTracks;
    std::map<std::string, ScrollGeometry> reportedGeometry;
    std::map<std::string, ScrollPosition> appliedPositions;
    std::map<std::string, Point> scrollOffsets;
};

} // namespace harbex::ui
