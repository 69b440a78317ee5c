#pragma once

// The view handle and its modifiers. Each modifier returns a new handle that
// wraps the old node; nothing is ever changed in place.

#include "Foundation/Geometry.h"
#include "UI/Accessibility.h"
#include "UI/Alignment.h"
#include "UI/Animation.h"
#include "UI/Drawing.h"
#include "UI/Events.h"
#include "UI/Font.h"
#include "UI/Images.h"
#include "UI/Menu.h"
#include "UI/Paint.h"
#include "UI/Scrolling.h"
#include "UI/Shapes.h"
#include "UI/Text.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

struct Node;

// A cheap handle to an immutable node. Modifiers return a new handle.
class View {
public:
    View();
    explicit View(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    const Node& node() const { return *node_; }
    const std::shared_ptr<const Node>& pointer() const { return node_; }

    // Layout.
    View padding(double all = 16) const;
    View padding(EdgeInsets insets) const;
    View padding(Edge edge, double length) const;
    View paddingHorizontal(double length) const;
    View paddingVertical(double length) const;
    View frame(const Frame& frame) const;
    View frame(double width, double height, Alignment alignment = Alignment::center) const;
    View frameWidth(double width, Alignment alignment = Alignment::center) const;
    View frameHeight(double height, Alignment alignment = Alignment::center) const;
    View frameWidth(Fraction fraction, Alignment alignment = Alignment::leading) const;
    View maxWidth(Alignment alignment = Alignment::center) const; // fills the proposed width
    View fixedSize(bool horizontal = true, bool vertical = true) const;
    View layoutPriority(double priority) const;
    View offset(double x, double y) const;
    View position(double x, double y) const;
    View aspectRatio(double ratio, ContentMode mode = ContentMode::fit) const;

    // Drawing.
    View opacity(double value) const;
    View scaleEffect(double value, Point anchor = {0.5, 0.5}) const;
    View scaleEffect(double x, double y, Point anchor = {0.5, 0.5}) const; // width and height apart
    View rotationEffect(double degrees) const;
    View background(View content, Alignment alignment = Alignment::center) const;
    View background(Paint paint) const;
    View overlay(View content, Alignment alignment = Alignment::center) const;
    View overlay(Alignment alignment, View content) const { return overlay(std::move(content), alignment); }
    View clipShape(View shape) const;
    View clipped() const;
    View cornerRadius(double radius, CornerStyle style = CornerStyle::circular) const;
    View shadow(Shadow shadow = {}) const;
    View blur(double radius) const;
    View material(Paint tint = Color(1, 1, 1, 0.72)) const; // frosted backing of what is behind
    View foregroundStyle(Paint paint) const;
    View font(Font font) const;
    View colorScheme(ColorScheme scheme) const;

    // Shapes.
    View fill(Paint paint) const;
    View stroke(Paint paint, double lineWidth = 1) const;

    // Text.
    View lineLimit(std::optional<int> lines) const;
    View truncationMode(Truncation mode) const;
    View minimumScaleFactor(double factor) const;
    View multilineTextAlignment(TextAlignment alignment) const;

    // Images.
    View resizable() const;
    View symbolSize(double points, Weight weight = Weight::regular) const;

    // Identity.
    View id(std::string identity) const;
    View testId(std::string identity) const;
    View transition(Transition transition) const;
    View animation(Animation animation, std::string value) const; // animates when `value` changes

    // Animation (several `.animation` and `.keyframeAnimation` per node, each for its own value).
    View keyframeAnimation(std::string trigger, std::vector<PropertyTrack> tracks) const;
    View reduceMotion(bool reduces = true) const; // for this subtree, on top of the scene's setting

    // Interaction.
    View onTap(std::function<void()> action) const;
    View onDoubleTap(std::function<void()> action) const;
    View onLongPress(std::function<void()> action, double minimumSeconds = 0.5) const;
    View onHover(std::function<void(bool)> action) const;
    View onScroll(std::function<void(double dx, double dy)> action) const;
    View onDrag(std::function<DragPayload()> payload) const;
    View onDrop(DropTarget target) const;
    View contextMenu(std::function<std::vector<MenuItem>()> items) const;
    View help(std::string tooltip) const;
    View cursor(Cursor cursor) const;
    View disabled(bool isDisabled = true) const;
    View hidden(bool isHidden = true) const;
    View allowsHitTesting(bool allowed) const;
    View onAppear(std::function<void()> action) const;
    View onDisappear(std::function<void()> action) const;
    View keyboardShortcut(KeyboardShortcut shortcut) const;

    // Drag and drop, scrolling and keys (events).
    View onDrag(std::function<DragPayload()> payload, View preview) const; // the preview follows the pointer
    View onDragGesture(std::function<void(const DragGestureValue&)> action, double minimumDistance = 4) const;
    View onScrollEvent(std::function<void(const ScrollEvent&)> action) const; // any node; phases included
    View scrollPosition(ScrollPosition position) const;                       // scroll views
    View scrollSnap(double step = 0) const; // scroll views: rest on multiples of `step` (0: whole pages)
    View onScrollGeometry(std::function<void(const ScrollGeometry&)> action) const;
    View onKeyPress(std::function<bool(const KeyPress&)> action, KeyScope scope = KeyScope::focused) const;
    // Text fields: focus follows `isFocused`, and the field reports when it gains or loses focus.
    View focused(bool isFocused, std::function<void(bool)> onChange) const;
    template <class S> // a State<bool> (UI/State.h)
    View focused(const S& state) const {
        return focused(state.value(), state.setter());
    }
    View selectsAllOnFocus(bool selects = true) const;
    View onMoveCommand(std::function<bool(int direction)> action) const; // up: -1, down: +1; true when handled
    View onExitCommand(std::function<void()> action) const;              // Escape

    // Accessibility: what a screen reader reads and does here.
    View accessibilityLabel(std::string label) const;
    View accessibilityValue(std::string value) const;
    View accessibilityRole(AccessibilityRole role) const;
    View accessibilityHidden(bool hidden = true) const;
    // Increment and decrement actions, for a control the view draws itself.
    View accessibilityAdjustable(std::function<void()> increment, std::function<void()> decrement) const;

    // Drawing: blend modes, image filters, layering, fill mode and inner strokes.
    View blendMode(BlendMode mode) const;
    View brightness(double amount) const;
    View saturation(double amount) const;
    View grayscale(double amount) const;
    View colorMultiply(Color color) const;
    View alphaShade(Color color) const;
    View zIndex(double value) const;
    View mask(View shape) const; // a filled shape (a colour or a gradient); only where it covers shows
    View scaledToFill() const;   // images: cover the frame, cropped
    View strokeBorder(Paint paint, double lineWidth = 1) const; // shapes: the stroke stays inside the shape

private:
    std::shared_ptr<const Node> node_;
};

} // namespace harbex::ui
