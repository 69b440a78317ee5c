#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/FocusRouter.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/LayoutPlacing.h"
#include "UI/Qt/PointerRouter.h"
#include "UI/Qt/SceneAnimator.h"
#include "UI/Qt/ScrollDriver.h"
#include "UI/Timeline.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex::ui {

class StateStore;

// Everything a host does that needs no display: it keeps the root function,
// rebuilds and lays out the tree when its inputs change, hit-tests it, and
// hands the rest to its parts: the animator moves between layouts, the pointer
// router, the scroll driver and the focus router take the pointer, the wheel
// and the keyboard to the nodes that handle them. The scene is what its parts
// know of each other (each through its own small link). `Host` paints a scene
// in a widget; `Inspector` drives one in tests.
class Scene final : private ScrollDriver::SceneLink, private PointerRouter::SceneLink, private FocusRouter::SceneLink {
public:
    // What animates on one node: its frame and what is drawn of it.
    using Look = SceneAnimator::Look;

    using Body = std::function<View()>;

    // Every live scene lays out and draws again (the appearance changed). Main thread.
    static void invalidateAll();

    explicit Scene(Body body, Size size = {400, 300});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void setBody(Body body);
    // The next layout is a first one: the views' own states start from their
    // initial values and every node appears (a window shown again for new content).
    void startAfresh();
    void setSize(Size size);
    Size size() const override { return size_; }

    // Inputs changed: rebuild at the next update. Published values read by the
    // body invalidate the scene themselves.
    void invalidate() override;
    // What a placed view reads (`View::placedBy`) changed: lay out again at the next update,
    // without building the body again. In an animated transaction what moves animates.
    void setNeedsLayout();
    // Only where the placed views (`View::placedBy`) go changed: at the next update each placer
    // is asked again and only what goes elsewhere is laid out there, nothing from the root (a
    // pointer sweeping along a dock moves and scales its tiles). As `setNeedsLayout` in an
    // animated transaction, and wherever anything else needs a layout too.
    void setNeedsPlacing();
    // The subview of the built body whose identity is `identity` is `view` now (which the caller
    // gives the same identity): laid out again at the next update, the body not built again; a
    // placed view (`View::placedBy`) that stands in for another is laid out at once where that one
    // lies, and nothing else is. False where there is none, or the body is to be built anyway:
    // the caller invalidates.
    bool replaceSubview(const std::string& identity, View view);
    bool needsUpdate() const { return dirty || layoutDirty || placingDirty; }
    // How many times the body has been built (what a pointer move or a tick cost is counted in).
    std::uint64_t rebuilds() const { return rebuildCount; }
    // How many times the tree has been laid out from its root.
    std::uint64_t layouts() const { return layoutCount; }
    // How many times the placed views were placed again without a layout from the root.
    std::uint64_t placings() const { return placingCount; }
    // Counts every change of what `presentation` holds (a layout, a step of a motion, a subview
    // laid out alone); a frame at the same count differs from the last only by the clock.
    std::uint64_t presentationChanges() const { return presentationCount; }
    void update() override;

    // The layout the tree asks for, and what is on screen right now (animated).
    const LayoutNode& layout();
    const LayoutNode& presentation();

    // The frame clock. Hosts advance it with real time; tests by hand. While
    // anything animates (a motion, a leaving node, keyframes, a running
    // timeline, an indeterminate progress view or spinner on screen) the scene
    // wants frames; once nothing does, it asks for none.
    void advance(double seconds);
    double time() const override { return clock; }
    bool isAnimating() const { return isMoving() || animator.showsProgress(); }
    // The longest time between frames that still shows every change while the scene animates:
    // 0 for every refresh of the screen; longer while only spinners turn, which step.
    double framePeriod() const {
        return !isMoving() && animator.progressOnlySteps() ? 1 / SpinnerGeometry::stepsPerSecond : 0;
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

    // The modifier keys the host saw with its latest event (drops read them).
    void setModifiers(KeyModifier modifiers) { pointer.setModifiers(modifiers); }
    KeyModifier modifiers() const { return pointer.modifiers(); }
    // A wheel or trackpad event; phases drive momentum and snapping.
    void scroll(Point location, const ScrollEvent& event);
    // Focused field hooks first, then key handlers (focused, then window-wide), then shortcuts.
    bool keyPressed(const KeyPress& press);
    // What the drop target under the drag proposes (after a drop: what the drop did); none without a target.
    std::optional<DropOperation> dropOperation() const { return pointer.dropOperation(); }
    // A drag begun in this scene, while it lasts: what it carries and what follows the pointer.
    using ActiveDrag = PointerRouter::ActiveDrag;
    const std::optional<ActiveDrag>& activeDrag() const { return pointer.activeDrag(); }
    // Text focus: the host reports its editors' focus; the scene asks for focus and select-all
    // when a view's binding turns true.
    void fieldFocusChanged(const std::string& key, bool focused);
    const std::string& focusedField() const { return focus.focusedField(); }
    // The node that has the keyboard: the field being edited, else the control
    // pressed or tabbed to last.
    const std::string& keyboardFocus() const { return focus.keyboardFocus(); }
    // The control the keyboard moved to (Tab): drawn with a focus ring. Empty after a press.
    const std::string& focusRingKey() const { return focus.ringKey(); }
    // The field that should take keyboard focus now (and whether to select its text); consumed.
    std::optional<std::pair<std::string, bool>> takeFocusRequest() { return focus.takeFocusRequest(); }
    bool isAllSelected(const std::string& key) const { return focus.isAllSelected(key); }
    // The children of a scroll view's content inside its viewport (the rest need no painting).
    std::vector<const LayoutNode*> visibleChildren(const std::string& scrollKey);
    ScrollGeometry scrollGeometry(const std::string& scrollKey);

    // The deepest node under `location` that takes hits, with its ancestors (root first).
    std::vector<const LayoutNode*> hitPath(Point location) override;
    Point scrollOffset(const std::string& key) const;

    // What a host shows for the pointer's position.
    const std::string& tooltip() const { return pointer.tooltip(); }
    const Rect& tooltipFrame() const { return pointer.tooltipFrame(); }
    ColorScheme tooltipScheme() const { return pointer.tooltipScheme(); }
    Cursor cursor() const { return pointer.cursor(); }
    const std::string& pressedKey() const { return pointer.pressedKey(); }
    // How many view states the scene keeps (those of identities in the tree).
    std::size_t stateCount() const;

    // Called when the scene wants to be drawn again (or updated).
    std::function<void()> onNeedsDisplay;
    // Where a context or picker menu pops up: scene points to screen points.
    std::function<Point(Point)> toScreen;
    // A drag that leaves the scene: hosts hand it to the system.
    std::function<void(const DragPayload&)> onExternalDrag;

private:
    // Something changes what is laid out or presented from frame to frame.
    bool isMoving() const { return animator.isMoving() || timelinesRunning || scrolls.isMoving(); }
    void rebuild();
    // The timelines built alone: each is built again at its next date, while the scene is shown.
    void planLoneWakes();
    void rebuildAlone(std::size_t index);
    // What a view laid out alone must share with the subview it replaces for its parent to lay it
    // out alike: the size it takes where the other lies, or both being placed views.
    enum class Fit { sameSize, placedLikeTheOld };
    // Lays `view` out where the subview of `identity` lies, without its ancestors: false where it
    // cannot be (nothing laid out there, a motion under way, another fit), and nothing changed.
    bool placeAlone(const std::string& identity, const View& view, Fit fit);
    // The subviews laid out alone since the last whole layout go into the body, for the next one.
    void takeInPlacedAlone();
    // `earlier`: a layout whose nodes are all alive, to copy unchanged subtrees from.
    void relayout(LayoutNode* earlier = nullptr);
    // The update for a change of places alone: false where a layout from the root is needed.
    bool placeAgainInPlace();
    void rebuildPresentation() {
        ++presentationCount;
        animator.present(target, size_, clock, targetChanges);
    }

    // What the parts ask of the scene.
    const LayoutNode& laidOut() const override { return target; }
    const LayoutNode& shown() const override { return animator.shown(target); }
    void needsDisplay() override;
    void scrollOffsetsChanged() override;
    void showMenu(const std::vector<MenuItem>& items, Point location) override;
    void focusPressed(const std::string& pressedKey, const LayoutNode& under) override;
    bool handsDragsOut() const override { return bool(onExternalDrag); }
    void handDragOut(const DragPayload& payload) override { onExternalDrag(payload); }

    Body body;
    View root;
    // The body the last layout was made from, while a replaced subview stands in `root`: the
    // laid-out trees point into it until the next layout.
    View laidOutRoot;
    bool rootReplaced = false;
    std::shared_ptr<StateStore> states; // the views' own state, by identity
    std::shared_ptr<StateStore> makeStates();
    Size size_;
    bool dirty = true, layoutDirty = true;
    bool placingDirty = false;         // only the placers' answers changed since the last layout
    bool scrolledUnderPointer = false; // a scroll moved the nodes since the hover was last found
    std::uint64_t rebuildCount = 0, layoutCount = 0, presentationCount = 1, placingCount = 0;
    std::uint64_t targetChanges = 1; // counts every change of `target` (what the animator presents from)
    std::optional<Animation> pendingAnimation;
    std::vector<Subscription> subscriptions;
    LayoutNode target;
    PlacedViews placedViews;      // in `target`, as of `targetChanges`
    std::string targetPressedKey; // the button held down when the target was laid out
    bool timelinesRunning = false;
    std::vector<LoneTimeline> loneTimelines;
    std::vector<TaskHandle> loneWakes;
    // A lone timeline's last picture was not laid out yet (a hidden host updates nothing):
    // its next build waits for the next update.
    bool lonesWait = false;
    // Per lone timeline: its last step was made and nobody has updated the scene since (a hidden
    // host updates nothing): its next step waits for that.
    std::vector<char> loneUnseen;
    // The subviews laid out alone since the last whole layout, one per identity: the laid-out
    // tree points into them, and the body takes them in before it is laid out again.
    struct PlacedAlone {
        std::string identity;
        View view;
        bool inBody = false; // taken into `root` (which another replacement may change again)
    };
    std::vector<PlacedAlone> placedAlone;
    bool reduceMotion_ = false;
    double dateOrigin = 0;
    bool dateFollowsQueue = true;
    double clock = 0;

    SceneAnimator animator;
    ScrollDriver scrolls{*this};
    PointerRouter pointer{*this};
    FocusRouter focus{*this};
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex::ui
