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
    View layoutPriority(double priority) const&;
    View layoutPriority(double priority) &&;
    View offset(double x, double y) const;
    View position(double x, double y) const;
    // Placed where `where` says each time the scene lays it out, in its parent's coordinates and
    // at that size: a view that moves with the pointer is not built again for each move. The
    // scene lays it out again when told (`Scene::setNeedsLayout`).
    View placedBy(std::function<Rect()> where) const;
    // Laid out at `design`, its size at rest, and drawn scaled to the size it is given: a view
    // that only grows or shrinks is laid out once.
    View scaledFrom(Size design) const;
    View aspectRatio(double ratio, ContentMode mode = ContentMode::fit) const;

    // Drawing.
    View opacity(double value) const&;
    View opacity(double value) &&;
    View scaleEffect(double value, Point anchor = {0.5, 0.5}) const&;
    View scaleEffect(double value, Point anchor = {0.5, 0.5}) &&;
    View scaleEffect(double x, double y, Point anchor = {0.5, 0.5}) const&; // width and height apart
    View scaleEffect(double x, double y, Point anchor = {0.5, 0.5}) &&;
    View rotationEffect(double degrees) const&;
    View rotationEffect(double degrees) &&;
    View background(View content, Alignment alignment = Alignment::center) const;
    View background(Paint paint) const;
    View overlay(View content, Alignment alignment = Alignment::center) const;
    View overlay(Alignment alignment, View content) const { return overlay(std::move(content), alignment); }
    View clipShape(View shape) const&;
    View clipShape(View shape) &&;
    View clipped() const&;
    View clipped() &&;
    View cornerRadius(double radius, CornerStyle style = CornerStyle::circular) const;
    View shadow(Shadow shadow = {}) const&;
    View shadow(Shadow shadow = {}) &&;
    View blur(double radius) const&;
    View blur(double radius) &&;
    View material(Paint tint = Color(1, 1, 1, 0.72)) const&; // frosted backing of what is behind
    View material(Paint tint = Color(1, 1, 1, 0.72)) &&;
    View foregroundStyle(Paint paint) const&;
    View foregroundStyle(Paint paint) &&;
    View font(Font font) const&;
    View font(Font font) &&;
    View colorScheme(ColorScheme scheme) const&;
    View colorScheme(ColorScheme scheme) &&;

    // Shapes.
    View fill(Paint paint) const&;
    View fill(Paint paint) &&;
    View stroke(Paint paint, double lineWidth = 1) const&;
    View stroke(Paint paint, double lineWidth = 1) &&;

    // Text.
    View lineLimit(std::optional<int> lines) const&;
    View lineLimit(std::optional<int> lines) &&;
    View truncationMode(Truncation mode) const&;
    View truncationMode(Truncation mode) &&;
    View minimumScaleFactor(double factor) const&;
    View minimumScaleFactor(double factor) &&;
    View multilineTextAlignment(TextAlignment alignment) const&;
    View multilineTextAlignment(TextAlignment alignment) &&;

    // Images.
    View resizable() const&;
    View resizable() &&;
    View symbolSize(double points, Weight weight = Weight::regular) const&;
    View symbolSize(double points, Weight weight = Weight::regular) &&;

    // Identity.
    View id(std::string identity) const&;
    View id(std::string identity) &&;
    View testId(std::string identity) const&;
    View testId(std::string identity) &&;
    View transition(Transition transition) const&;
    View transition(Transition transition) &&;
    View animation(Animation animation, std::string value) const&; // animates when `value` changes
    View animation(Animation animation, std::string value) &&;

    // Animation (several `.animation` and `.keyframeAnimation` per node, each for its own value).
    View keyframeAnimation(std::string trigger, std::vector<PropertyTrack> tracks) const&;
    View keyframeAnimation(std::string trigger, std::vector<PropertyTrack> tracks) &&;
    View reduceMotion(bool reduces = true) const&; // for this subtree, on top of the scene's setting
    View reduceMotion(bool reduces = true) &&;

    // Interaction.
    View onTap(std::function<void()> action) const&;
    View onTap(std::function<void()> action) &&;
    View onDoubleTap(std::function<void()> action) const&;
    View onDoubleTap(std::function<void()> action) &&;
    View onLongPress(std::function<void()> action, double minimumSeconds = 0.5) const&;
    View onLongPress(std::function<void()> action, double minimumSeconds = 0.5) &&;
    View onHover(std::function<void(bool)> action) const&;
    View onHover(std::function<void(bool)> action) &&;
    View onScroll(std::function<void(double dx, double dy)> action) const&;
    View onScroll(std::function<void(double dx, double dy)> action) &&;
    View onDrag(std::function<DragPayload()> payload) const&;
    View onDrag(std::function<DragPayload()> payload) &&;
    View onDrop(DropTarget target) const&;
    View onDrop(DropTarget target) &&;
    View contextMenu(std::function<std::vector<MenuItem>()> items) const&;
    View contextMenu(std::function<std::vector<MenuItem>()> items) &&;
    View help(std::string tooltip) const&;
    View help(std::string tooltip) &&;
    View cursor(Cursor cursor) const&;
    View cursor(Cursor cursor) &&;
    View disabled(bool isDisabled = true) const&;
    View disabled(bool isDisabled = true) &&;
    View hidden(bool isHidden = true) const&;
    View hidden(bool isHidden = true) &&;
    View allowsHitTesting(bool allowed) const&;
    View allowsHitTesting(bool allowed) &&;
    View onAppear(std::function<void()> action) const&;
    View onAppear(std::function<void()> action) &&;
    View onDisappear(std::function<void()> action) const&;
    View onDisappear(std::function<void()> action) &&;
    View keyboardShortcut(KeyboardShortcut shortcut) const&;
    View keyboardShortcut(KeyboardShortcut shortcut) &&;

    // Drag and drop, scrolling and keys (events).
    View onDrag(std::function<DragPayload()> payload, View preview) const&; // the preview follows the pointer
    View onDrag(std::function<DragPayload()> payload, View preview) &&;
    View onDragGesture(std::function<void(const DragGestureValue&)> action, double minimumDistance = 4) const&;
    View onDragGesture(std::function<void(const DragGestureValue&)> action, double minimumDistance = 4) &&;
    View onScrollEvent(std::function<void(const ScrollEvent&)> action) const&; // any node; phases included
    View onScrollEvent(std::function<void(const ScrollEvent&)> action) &&;
    View scrollPosition(ScrollPosition position) const&; // scroll views
    View scrollPosition(ScrollPosition position) &&;
    View scrollSnap(double step = 0) const&; // scroll views: rest on multiples of `step` (0: whole pages)
    View scrollSnap(double step = 0) &&;
    View onScrollGeometry(std::function<void(const ScrollGeometry&)> action) const&;
    View onScrollGeometry(std::function<void(const ScrollGeometry&)> action) &&;
    View onKeyPress(std::function<bool(const KeyPress&)> action, KeyScope scope = KeyScope::focused) const&;
    View onKeyPress(std::function<bool(const KeyPress&)> action, KeyScope scope = KeyScope::focused) &&;
    // Text fields: focus follows `isFocused`, and the field reports when it gains or loses focus.
    View focused(bool isFocused, std::function<void(bool)> onChange) const&;
    View focused(bool isFocused, std::function<void(bool)> onChange) &&;
    template <class S> // a State<bool> (UI/State.h)
    View focused(const S& state) const& {
        return focused(state.value(), state.setter());
    }
    View selectsAllOnFocus(bool selects = true) const&;
    View selectsAllOnFocus(bool selects = true) &&;
    View onMoveCommand(std::function<bool(int direction)> action) const&; // up: -1, down: +1; true when handled
    View onMoveCommand(std::function<bool(int direction)> action) &&;
    View onExitCommand(std::function<void()> action) const&; // Escape
    View onExitCommand(std::function<void()> action) &&;

    // Accessibility: what a screen reader reads and does here.
    View accessibilityLabel(std::string label) const;
    View accessibilityValue(std::string value) const;
    View accessibilityRole(AccessibilityRole role) const;
    View accessibilityHidden(bool hidden = true) const;
    // Increment and decrement actions, for a control the view draws itself.
    View accessibilityAdjustable(std::function<void()> increment, std::function<void()> decrement) const;

    // Drawing: blend modes, image filters, layering, fill mode and inner strokes.
    View blendMode(BlendMode mode) const&;
    View blendMode(BlendMode mode) &&;
    View brightness(double amount) const&;
    View brightness(double amount) &&;
    View saturation(double amount) const&;
    View saturation(double amount) &&;
    View grayscale(double amount) const&;
    View grayscale(double amount) &&;
    View colorMultiply(Color color) const&;
    View colorMultiply(Color color) &&;
    View alphaShade(Color color) const&;
    View alphaShade(Color color) &&;
    View zIndex(double value) const&;
    View zIndex(double value) &&;
    // For a small view that follows the pointer and draws the same all the while (a label
    // above the hovered tile): each frame copies a picture of it instead of drawing it again.
    // The picture is drawn anew whenever anything it shows changes. Drawn larger or smaller
    // than its size at a scale that moves (a tile under the magnifying pointer), it is copied
    // smoothed from one picture at twice the window's scale until the scale rests.
    View keptAsPicture() const&;
    View keptAsPicture() &&;
    View mask(View shape) const&; // a filled shape (a colour or a gradient); only where it covers shows
    View mask(View shape) &&;
    View scaledToFill() const&; // images: cover the frame, cropped
    View scaledToFill() &&;
    View strokeBorder(Paint paint, double lineWidth = 1) const&; // shapes: the stroke stays inside the shape
    View strokeBorder(Paint paint, double lineWidth = 1) &&;

private:
    std::shared_ptr<const Node> node_;
};

} // namespace harbex::ui
