#pragma once

#include "UI/Qt/Layout.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

enum class PointerButton { primary, secondary };

// Routes the pointer through a scene: hover (with the tooltip and cursor it
// shows), presses and taps on nodes and controls, long presses, context menus,
// drag gestures, and drag and drop, both of drags begun in the scene and of
// those from outside it.
class PointerRouter {
public:
    // What the router needs of its scene.
    class SceneLink {
    public:
        virtual double time() const = 0;
        virtual Size size() const = 0;
        virtual void update() = 0;
        virtual const LayoutNode& laidOut() const = 0; // the last layout, as it stands
        virtual const LayoutNode& shown() const = 0;   // what is on screen
        virtual std::vector<const LayoutNode*> hitPath(Point location) = 0;
        virtual void invalidate() = 0;
        virtual void needsDisplay() = 0;
        virtual void showMenu(const std::vector<MenuItem>& items, Point location) = 0;
        // A press gives the keyboard to what it landed on (`under` is the deepest node hit).
        virtual void focusPressed(const std::string& pressedKey, const LayoutNode& under) = 0;
        // Whether a drag that leaves the scene can be handed to the system, and handing it over.
        virtual bool handsDragsOut() const = 0;
        virtual void handDragOut(const DragPayload& payload) = 0;

    protected:
        ~SceneLink() = default;
    };

    // A drag begun in the scene, while it lasts: what it carries and what follows the pointer.
    struct ActiveDrag {
        DragPayload payload;
        std::shared_ptr<const Node> preview;
        Size previewSize;
        Point location;
    };

    explicit PointerRouter(SceneLink& scene) : scene(scene) {}

    void pointerMoved(Point location);
    void pointerExited();
    // The nodes moved under a pointer that stood still (a scroll): what it hovers is found again
    // where it last was. Nothing while a button is held or the pointer is outside.
    void nodesMoved();
    void pointerDown(Point location, PointerButton button);
    void pointerUp(Point location);
    // A drag from another program (or the scene's own, back from the system) over the scene.
    bool dragMoved(Point location, const DragPayload& payload);
    bool drop(Point location, const DragPayload& payload);
    void dragExited();
    // Time moved on the scene's clock: a press held long enough becomes a long press.
    void advance();

    void setModifiers(KeyModifier modifiers) { modifiers_ = modifiers; }
    KeyModifier modifiers() const { return modifiers_; }
    std::optional<DropOperation> dropOperation() const { return dropOperation_; }
    const std::optional<ActiveDrag>& activeDrag() const { return activeDrag_; }
    const std::string& tooltip() const { return tooltip_; }
    // Where the hinted view under the pointer lies (scene points).
    const Rect& tooltipFrame() const { return tooltipFrame_; }
    // The colour scheme the hinted view is drawn in: its hint is drawn in it too.
    ColorScheme tooltipScheme() const { return tooltipScheme_; }
    Cursor cursor() const { return cursor_; }
    const std::string& pressedKey() const { return pressed; }

private:
    void updateHover(const std::vector<const LayoutNode*>& path);
    void runTap(const std::vector<const LayoutNode*>& path, Point location);
    void endDrag();
    void updateDrop(Point location, const DragPayload& payload, bool fromScene);
    DropInfo dropInfo(const LayoutNode& target, Point location, const DragPayload& payload, bool fromScene) const;
    const LayoutNode* dropTargetAt(Point location, const DragPayload& payload, bool fromScene);
    bool drop(Point location, const DragPayload& payload, bool fromScene);

    SceneLink& scene;
    KeyModifier modifiers_ = KeyModifier::none;
    std::optional<DropOperation> dropOperation_;
    std::optional<ActiveDrag> activeDrag_;
    bool externalDragFromScene = false;
    std::string gestureKey; // the node whose drag gesture is running
    Point gestureStart;

    std::vector<std::string> hoveredKeys;
    std::vector<const LayoutNode*> hovering; // `updateHover`'s list, kept for its room
    std::optional<Point> lastLocation;       // where the pointer last moved over the scene; none once it left
    std::string tooltip_;
    Rect tooltipFrame_;
    ColorScheme tooltipScheme_ = ColorScheme::light;
    Cursor cursor_ = Cursor::arrow;
    std::string pressed;
    bool pressRestyles = false; // the pressed button has a view's own style: its look follows the press
    Point pressLocation;
    double pressTime = 0;
    bool longPressFired = false;
    bool dragging = false;
    std::optional<DragPayload> dragPayload;
    std::optional<std::string> dropTargetKey; // the root's key is empty: none means no target
    std::string lastTapKey;
    double lastTapTime = -1;
};

} // namespace harbex::ui
