#pragma once

// The node a view handle points to: its kind, its own properties, its children,
// its identity and its handlers.

#include "UI/Accessibility.h"
#include "UI/Alignment.h"
#include "UI/Animation.h"
#include "UI/Chart.h"
#include "UI/Controls.h"
#include "UI/Drawing.h"
#include "UI/Events.h"
#include "UI/Font.h"
#include "UI/Images.h"
#include "UI/Menu.h"
#include "UI/Paint.h"
#include "UI/Scrolling.h"
#include "UI/Shapes.h"
#include "UI/Text.h"
#include "UI/ViewHandle.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

enum class Kind {
    empty,
    vstack,
    hstack,
    zstack,
    spacer,
    divider,
    text,
    image,
    shape,
    progress,
    button,
    toggle,
    slider,
    picker,
    stepper,
    textField,
    textEditor,
    scroll,
    grid,
    chart,
    canvas,
    // Wrappers with one child (the modified view).
    padding,
    frame,
    fixedSize,
    offset,
    position,
    background,
    overlay,
    aspectRatio,
};

struct Handlers {
    std::function<void()> tap, doubleTap, longPress, appear, disappear;
    double longPressSeconds = 0.5;
    std::function<void(bool)> hover;
    std::function<void(double, double)> scroll;
    std::function<DragPayload()> drag;
    std::optional<DropTarget> drop;
    std::function<std::vector<MenuItem>()> contextMenu;
    std::optional<KeyboardShortcut> shortcut;
    // Drag and drop, scrolling and keys (events).
    std::shared_ptr<const Node> dragPreview;
    std::function<void(const DragGestureValue&)> dragGesture;
    double dragGestureDistance = 4;
    std::function<void(const ScrollEvent&)> scrollEvent;
    std::function<void(const ScrollGeometry&)> scrollGeometry;
    std::function<bool(const KeyPress&)> keyPress;
    KeyScope keyScope = KeyScope::focused;
    std::function<bool(int)> moveCommand;
    std::function<void()> exitCommand;

    bool any() const {
        return tap || doubleTap || longPress || hover || scroll || drag || drop || contextMenu || dragGesture ||
               scrollEvent || keyPress;
    }
};

// Properties few nodes have (handlers, a shape, focus, scrolling), held apart from the
// node. A node is made for each modifier at each rebuild: held in place, these were half
// of every node to set up, copy and free while most nodes (frames, stacks, texts) left
// them empty. Copies share what they hold until one of them is given its own.
template <class T>
class Held {
public:
    const T* operator->() const { return held ? held.get() : &none(); }
    const T& operator*() const { return held ? *held : none(); }
    // The properties to change: this node's own.
    T& edit() {
        if (!held)
            held = std::make_shared<T>();
        else if (held.use_count() > 1)
            held = std::make_shared<T>(*held);
        return *held;
    }

private:
    static const T& none() {
        static const T empty;
        return empty;
    }
    std::shared_ptr<T> held;
};

// The focus a node asks for, and who hears when it changes (events).
struct FocusProps {
    std::optional<bool> isFocused;
    std::function<void(bool)> onFocusChange;
    bool selectsAllOnFocus = false;
};

struct Node {
    Kind kind = Kind::empty;
    // What each frame's drawing, change records and hit test read of every node come first,
    // together: the rest of a node spans some fifty cache lines.
    bool disabled = false;
    bool isHidden = false;
    bool hitTesting = true;
    std::shared_ptr<const ControlProps> control;
    Decoration decoration;
    Drawing drawing;
    std::vector<View> children;

    // Stacks and grids.
    Alignment alignment = Alignment::center;
    double spacing = 8;
    Axis axis = Axis::vertical;
    std::vector<GridColumn> columns;
    // A z-stack that shows only the first of its children whose ideal width fits (the last when none does).
    bool firstThatFits = false;

    // Spacer and dividers.
    double minLength = 8;

    // Modifier parameters.
    EdgeInsets insets;
    Frame frame;
    std::optional<double> widthFraction;
    bool fixedHorizontal = false, fixedVertical = false;
    Point point;
    // Positions placed anew at each layout (`View::placedBy`), in the parent's coordinates.
    std::shared_ptr<const std::function<Rect()>> placer;
    // Frames: the content is laid out at the frame's width and height and drawn scaled to the
    // frame it is given (`View::scaledFrom`).
    bool scalesContent = false;
    double ratio = 0;
    ContentMode contentMode = ContentMode::fit;

    TextProps text;
    ImageProps image;
    Held<ShapeProps> shape;
    std::shared_ptr<const ChartSpec> chart;
    std::shared_ptr<const CanvasDrawer> canvas;

    // Inherited by descendants.
    std::optional<Font> font;
    std::optional<Paint> foreground;
    std::optional<ColorScheme> scheme;

    Held<Handlers> handlers;
    double layoutPriority = 0;
    std::string identity; // explicit identity; position under the parent otherwise
    std::string testIdentity;
    std::string tooltip;
    std::optional<Cursor> cursorShape;
    std::optional<Transition> transition;

    // Focus and scrolling (events).
    Held<FocusProps> focus;
    Held<ScrollProps> scrolling;

    // Animation.
    std::vector<ValueAnimation> animations; // innermost first
    std::vector<std::shared_ptr<const KeyframeAnimation>> keyframes;
    std::optional<bool> reduceMotion;

    std::shared_ptr<const AccessibilityProps> accessibility;
};

} // namespace harbex::ui
