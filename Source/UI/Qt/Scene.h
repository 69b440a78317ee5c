#pragma once

#include "Foundation/Subscription.h"
#include "UI/Qt/Layout.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace harbex::ui {

class StateStore;

enum class PointerButton { primary, secondary };

// Everything a host does that needs no display: it keeps the root function,
// rebuilds and lays out the tree when its inputs change, animates between
// layouts, and routes pointer, scroll, key and text events to the nodes that
// handle them. `Host` paints a scene in a widget; `Inspector` drives one in tests.
class Scene {
public:
    // What animates on one node: its frame and what is drawn of it.
    struct Look {
        Rect frame;
        double opacity = 1, scale = 1, rotation = 0, blur = 0;
        std::optional<Shadow> shadow;
        std::optional<Color> foreground, fill, stroke; // plain colours; a gradient changes at once
    };

    using Body = std::function<View()>;

    explicit Scene(Body body, Size size = {400, 300});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void setBody(Body body);
    void setSize(Size size);
    Size size() const { return size_; }

    // Inputs changed: rebuild at the next update. Published values read by the
    // body invalidate the scene themselves.
    void invalidate();
    bool needsUpdate() const { return dirty || layoutDirty; }
    void update();

    // The layout the tree asks for, and what is on screen right now (animated).
    const LayoutNode& layout();
    const LayoutNode& presentation();

    // The frame clock. Hosts advance it with real time; tests by hand. While
    // anything animates (a motion, a leaving node, keyframes, a running
    // timeline) the scene wants frames; once nothing does, it asks for none.
    void advance(double seconds);
    double time() const { return clock; }
    bool isAnimating() const {
        return !animations.empty() || !ghosts.empty() || !keyframeRuns.empty() || timelinesRunning;
    }
    // The date timeline views are given (seconds since 1970): it follows the
    // main queue's clock between animations and moves with the frame clock
    // during them. Setting it fixes it to the frame clock from then on.
    void setDate(double secondsSince1970);
    double date() const { return dateOrigin + clock; }
    // The system's reduce-motion setting: movement jumps, fades still play.
    void setReduceMotion(bool reduces);
    bool reducesMotion() const { return reduceMotion_; }

    // Events, at points in the scene's coordinates.
    void pointerMoved(Point location);
    void pointerExited();
    void pointerDown(Point location, PointerButton button = PointerButton::primary);
    void pointerUp(Point location);
    void scroll(Point location, double dx, double dy);
    bool keyPressed(const KeyboardShortcut& shortcut);
    void textChanged(const std::string& key, const std::string& text);
    void textSubmitted(const std::string& key);
    // A drag from another program (or a host's own) over the scene.
    bool dragMoved(Point location, const DragPayload& payload);
    bool drop(Point location, const DragPayload& payload);
    void dragExited();

    // The deepest node under `location` that takes hits, with its ancestors (root first).
    std::vector<const LayoutNode*> hitPath(Point location);
    Point scrollOffset(const std::string& key) const;

    // What a host shows for the pointer's position.
    const std::string& tooltip() const { return tooltip_; }
    Cursor cursor() const { return cursor_; }
    const std::string& pressedKey() const { return pressed; }
    // How many view states the scene keeps (those of identities in the tree).
    std::size_t stateCount() const;

    // Called when the scene wants to be drawn again (or updated).
    std::function<void()> onNeedsDisplay;
    // Where a context or picker menu pops up: scene points to screen points.
    std::function<Point(Point)> toScreen;
    // A drag that leaves the scene: hosts hand it to the system.
    std::function<void(const DragPayload&)> onExternalDrag;

private:
    struct Motion {
        Look from, to;
        Animation animation;
        double start = 0;
    };
    struct Ghost {
        LayoutNode subtree;
        std::string parentKey;
        std::size_t index = 0;
        Motion motion;
        View owner; // keeps the removed nodes alive while they animate out
        std::vector<std::shared_ptr<const Node>> copies; // and the presented copies it shows
    };
    struct KeyframeRun {
        std::shared_ptr<const KeyframeAnimation> animation;
        double start = 0;
        bool reduceMotion = false;
    };

    void rebuild();
    void relayout();
    void startAnimations(const LayoutNode& previous, const LayoutNode& previousTarget, const View& previousRoot,
                         std::optional<Animation> transaction);
    void rebuildPresentation();
    // Shows `node` with `look`: its frame (carrying its children) and a copy of its node with the drawn values.
    void present(LayoutNode& node, const Look& look, bool carriesAllChildren);
    void needsDisplay();
    void updateHover(const std::vector<const LayoutNode*>& path);
    void runTap(const std::vector<const LayoutNode*>& path, Point location);
    void showMenu(const std::vector<MenuItem>& items, Point location);
    const LayoutNode* dropTargetAt(Point location, const std::string& type);
    void setDropTarget(const LayoutNode* target);

    Body body;
    View root;
    std::shared_ptr<StateStore> states; // the views' own state, by identity
    Size size_;
    bool dirty = true, layoutDirty = true;
    std::optional<Animation> pendingAnimation;
    std::vector<Subscription> subscriptions;
    LayoutNode target, presented;
    std::map<std::string, Motion> animations;
    std::vector<Ghost> ghosts;
    std::map<std::pair<std::string, std::size_t>, KeyframeRun> keyframeRuns; // by node key and modifier
    std::map<const Node*, std::shared_ptr<const Node>> presentedCopies;    // nodes drawn with animated values
    bool timelinesRunning = false;
    bool reduceMotion_ = false;
    double dateOrigin = 0;
    bool dateFollowsQueue = true;
    std::map<std::string, Point> scrollOffsets;
    double clock = 0;

    std::vector<std::string> hoveredKeys;
    std::string tooltip_;
    Cursor cursor_ = Cursor::arrow;
    std::string pressed;
    Point pressLocation;
    double pressTime = 0;
    bool longPressFired = false;
    bool dragging = false;
    std::optional<DragPayload> dragPayload;
    std::string dropTargetKey;
    std::string lastTapKey;
    double lastTapTime = -1;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex::ui
