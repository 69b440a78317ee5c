#pragma once

// The declarative view vocabulary. Feature code includes only this header:
// it is free of Qt so that hundreds of view files compile quickly.

#include "Foundation/Geometry.h"
#include "UI/Font.h"
#include "UI/Menu.h"
#include "UI/Paint.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>


namespace harbex::ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

enum class HAlign { leading, center, trailing };
enum class VAlign { top, center, bottom, firstTextBaseline };

// Where a child sits inside the space its parent gives it.
struct Alignment {
    HAlign horizontal = HAlign::center;
    VAlign vertical = VAlign::center;

    static const Alignment center, leading, trailing, top, bottom, topLeading, topTrailing, bottomLeading,
        bottomTrailing, firstTextBaseline;
    bool operator==(const Alignment&) const = default;
};
inline constexpr Alignment Alignment::center{HAlign::center, VAlign::center};
inline constexpr Alignment Alignment::leading{HAlign::leading, VAlign::center};
inline constexpr Alignment Alignment::trailing{HAlign::trailing, VAlign::center};
inline constexpr Alignment Alignment::top{HAlign::center, VAlign::top};
inline constexpr Alignment Alignment::bottom{HAlign::center, VAlign::bottom};
inline constexpr Alignment Alignment::topLeading{HAlign::leading, VAlign::top};
inline constexpr Alignment Alignment::topTrailing{HAlign::trailing, VAlign::top};
inline constexpr Alignment Alignment::bottomLeading{HAlign::leading, VAlign::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HAlign::trailing, VAlign::bottom};
inline constexpr Alignment Alignment::firstTextBaseline{HAlign::center, VAlign::firstTextBaseline};

enum class Axis { horizontal, vertical };
enum class Edge { top, leading, bottom, trailing };
enum class Truncation { tail, middle, head };
enum class TextAlignment { leading, center, trailing };

// The flexible frame: any field left out follows the child.
struct Frame {
    std::optional<double> width, height;
    std::optional<double> minWidth, idealWidth, maxWidth;
    std::optional<double> minHeight, idealHeight, maxHeight;
    Alignment alignment = Alignment::center;
};

// A width or height given as a fraction of what the parent proposes.
struct Fraction {
    double value = 1;
};

struct Shadow {
    Color color = Color::black.opacity(0.25);
    double radius = 8;
    double x = 0, y = 2;
};

// ---- Animation -------------------------------------------------------------

enum class Curve { linear, easeIn, easeOut, easeInOut, spring };

struct Animation {
    Curve curve = Curve::easeInOut;
    double duration = 0.35;        // seconds (for springs: the response)
    double dampingFraction = 1;    // springs only
    double delay = 0;              // seconds

    static Animation linear(double seconds) { return {Curve::linear, seconds}; }
    static Animation easeIn(double seconds) { return {Curve::easeIn, seconds}; }
    static Animation easeOut(double seconds) { return {Curve::easeOut, seconds}; }
    static Animation easeInOut(double seconds = 0.35) { return {Curve::easeInOut, seconds}; }
    static Animation spring(double response = 0.55, double dampingFraction = 0.825) {
        return {Curve::spring, response, dampingFraction};
    }
    Animation delayed(double seconds) const { Animation a = *this; a.delay = seconds; return a; }

    // Progress 0…1 (a spring may overshoot) at `elapsed` seconds after the start.
    double progress(double elapsed) const;
    // Seconds until the animation has settled (for springs: within 0.1 % of the end).
    double settleTime() const;
};

// How a node arrives and leaves when it has no counterpart in the other layout.
struct Transition {
    double opacity = 1;            // opacity at the hidden end
    double scale = 1;              // scale at the hidden end
    std::optional<Edge> moveFrom;  // slides in from (and out to) this edge of its parent
    std::optional<Edge> moveTo;    // when set, slides out to this edge instead
    Point offset;                  // shift at the hidden end, in points

    static Transition identity() { return {}; }
    static Transition fade() { return {0, 1, std::nullopt}; }
    static Transition scaled(double from) { return {1, from, std::nullopt}; }
    static Transition move(Edge edge) { return {1, 1, edge}; }
    // Comes in from one edge and leaves toward another.
    static Transition move(Edge in, Edge out) { return {1, 1, in, out}; }
    // Comes in from, and leaves toward, a place shifted by (dx, dy).
    static Transition offsetBy(double dx, double dy) { return {1, 1, std::nullopt, std::nullopt, {dx, dy}}; }
    Transition combined(const Transition& other) const {
        return {opacity * other.opacity, scale * other.scale, moveFrom ? moveFrom : other.moveFrom,
                moveTo ? moveTo : other.moveTo, {offset.x + other.offset.x, offset.y + other.offset.y}};
    }
};

// Runs `changes`; every host invalidated meanwhile animates its next rebuild.
void withAnimation(const Animation& animation, const std::function<void()>& changes);
std::optional<Animation> currentTransactionAnimation();

// ---- Animation: value animations, keyframes, time-driven views --------------

// One `.animation(curve, value)` on a node: the subtree's changes animate with
// `animation` when `value` differs from the last build's.
struct ValueAnimation {
    Animation animation;
    std::string value;
};

// One step of a keyframe track: it travels from where the previous step ended
// to `value` in `duration` seconds. Eased curves stretch over the step; a spring
// runs at its own pace and hands on wherever it stands when the step ends.
struct Keyframe {
    double value = 0;
    double duration = 0; // seconds
    Animation curve = Animation::linear(0);

    static Keyframe linear(double value, double seconds) { return {value, seconds, Animation::linear(seconds)}; }
    static Keyframe cubic(double value, double seconds) { return {value, seconds, Animation::easeInOut(seconds)}; }
    static Keyframe spring(double value, double seconds, double response = 0.5, double dampingFraction = 1) {
        return {value, seconds, Animation::spring(response, dampingFraction)};
    }
};

// A value over time: `initial` at the start, then each keyframe in turn.
struct KeyframeTrack {
    double initial = 0;
    std::vector<Keyframe> keyframes;

    double duration() const; // seconds, all keyframes together
    double valueAt(double elapsed) const;
};

// What a keyframe track drives on a node, on top of the node's own look:
// factors for opacity and scale (both axes, or one), degrees for rotation, points for the rest.
enum class KeyframeProperty { opacity, scale, rotation, offsetX, offsetY, blur, scaleX, scaleY };

struct PropertyTrack {
    KeyframeProperty property = KeyframeProperty::scale;
    KeyframeTrack track;
};

// Tracks that play together from the start each time `trigger` changes (not
// when the node first appears); a change while they play starts them again.
struct KeyframeAnimation {
    std::string trigger;
    std::vector<PropertyTrack> tracks;
    double duration() const; // seconds, the longest track
};

// What a scene tells the views while it builds them: the frame clock's date
// and the reduce-motion setting. Outside a scene's build both are zero.
struct FrameContext {
    double date = 0; // seconds since 1970
    bool reduceMotion = false;
};
const FrameContext& currentFrame();

// Makes `context` current while it lives (a scene's rebuild) and counts the
// timelines built meanwhile that want the next frame.
class BuildingFrame {
public:
    explicit BuildingFrame(FrameContext context);
    ~BuildingFrame();
    BuildingFrame(const BuildingFrame&) = delete;
    BuildingFrame& operator=(const BuildingFrame&) = delete;
    const FrameContext& frame() const { return context; }
    int runningTimelines() const { return running; }
    // A timeline that wants the next frame was built (no-op outside a build).
    static void timelineRuns();

private:
    FrameContext context;
    BuildingFrame* previous;
    int running = 0;
};

// ---- Events ------------------------------------------------------------------

enum class KeyModifier : unsigned { none = 0, shift = 1, control = 2, option = 4, command = 8 };
inline KeyModifier operator|(KeyModifier a, KeyModifier b) {
    return static_cast<KeyModifier>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

struct KeyboardShortcut {
    std::string key; // a character ("n", ",") or a key name ("return", "escape", "space", "delete")
    KeyModifier modifiers = KeyModifier::command;
    bool operator==(const KeyboardShortcut&) const = default;
};

// What a drag carries between views, or in from other programs.
struct DragPayload {
    std::string type; // "public.file-url", "public.plain-text" or a private type of ours
    std::vector<std::string> items;
};

// What a drop would do, as the target proposes it while the pointer moves.
enum class DropOperation { copy, move, forbidden };

struct DropInfo {
    DragPayload payload;
    Point location; // in the drop target's own coordinates
    KeyModifier modifiers = KeyModifier::none; // held while dragging (command and option: force a copy)
    bool fromScene = false; // the drag began in this scene rather than in another program
};

struct DropTarget {
    std::vector<std::string> types;
    std::function<bool(const DropInfo&)> perform;
    std::function<void(bool)> targeted; // the pointer entered (true) or left (false) with a payload
    // The drop delegate, each part optional. `validate` refuses a drag before anything else is told;
    // `updated` runs at every move and proposes the operation (copy when absent); a forbidden
    // proposal makes the drop fail without calling `perform`.
    std::function<bool(const DropInfo&)> validate;
    std::function<void(const DropInfo&)> entered;
    std::function<DropOperation(const DropInfo&)> updated;
    std::function<void(const DropInfo&)> exited;
};

// ---- Drag gestures, scrolling and keys (events) -------------------------------------

// A press that moved past the gesture's minimum distance. Locations are in the
// node's own coordinates; scene locations in the scene's.
struct DragGestureValue {
    enum class Phase { began, changed, ended } phase = Phase::began;
    Point startLocation, location;
    Point sceneStartLocation, sceneLocation;
    KeyModifier modifiers = KeyModifier::none;
    Point translation() const { return {location.x - startLocation.x, location.y - startLocation.y}; }
};

// The phase of one wheel or trackpad event: a wheel has none; a trackpad begins, changes and ends
// a gesture, and the system may then send momentum events.
enum class ScrollPhase { none, began, changed, ended, momentum };

struct ScrollEvent {
    double dx = 0, dy = 0; // points; positive scrolls the content towards its end
    ScrollPhase phase = ScrollPhase::none;
    bool precise = false; // a trackpad or another device with pixel deltas
};

// What a scroll view is doing, as it reports it.
enum class ScrollActivity { idle, tracking, interacting, decelerating, animating };

// A scroll view's geometry, reported to its view whenever it changes.
struct ScrollGeometry {
    Point offset;
    Size contentSize, containerSize;
    ScrollActivity activity = ScrollActivity::idle;
    // The content's children that lie (partly) inside the viewport, by identity: their explicit id
    // or their position; the renderer can skip the others.
    std::vector<std::string> visibleIds;
    Point maxOffset() const {
        return {std::max(0.0, contentSize.width - containerSize.width), std::max(0.0, contentSize.height - containerSize.height)};
    }
    bool operator==(const ScrollGeometry&) const = default;
};

// Where a scroll view should be: at the child with identity `id` (placed at `anchor`), or at an
// offset along its axis. The view scrolls each time the value changes, animated inside
// `withAnimation`.
struct ScrollPosition {
    std::string id;
    Alignment anchor = Alignment::top;
    std::optional<double> offset;
    static ScrollPosition to(std::string id, Alignment anchor = Alignment::top) { return {std::move(id), anchor, std::nullopt}; }
    static ScrollPosition at(double offset) { return {{}, Alignment::top, offset}; }
    bool operator==(const ScrollPosition&) const = default;
};

// A key press for key handlers: the key's name as in KeyboardShortcut, the modifiers held and the
// characters it types.
struct KeyPress {
    std::string key;
    KeyModifier modifiers = KeyModifier::none;
    std::string characters;
};

// Which presses a key handler sees: those while it (or a field inside it) has focus, or every press
// in its window.
enum class KeyScope { focused, window };

enum class Cursor { arrow, pointingHand, openHand, closedHand, iBeam, resizeLeftRight, resizeUpDown, crosshair };

// ---- Images --------------------------------------------------------------------

// An encoded image (PNG, JPEG, SVG, an icon family…) held in memory. Models hold
// it without decoding it; the renderer decodes it once per object and keeps it.
struct EncodedImage {
    std::vector<unsigned char> bytes;
};

// What a canvas draws with. Only the renderer's side knows how to call it
// (UI/Qt/Canvas.h), so the view tree stays free of any drawing library.
class CanvasDrawer {
public:
    virtual ~CanvasDrawer() = default;
};

enum class ContentMode { fit, fill };

// ---- Charts -------------------------------------------------------------------

enum class MarkKind { line, area, bar, rule };

struct ChartPoint {
    double x = 0; // seconds since 1970 for a time axis, or any number
    double y = 0;
};

struct ChartMark {
    MarkKind kind = MarkKind::line;
    std::vector<ChartPoint> points; // a rule mark uses its first point's y (horizontal rule)
    Paint paint = Style::accent;
    double lineWidth = 2;
};

struct ChartSpec {
    std::vector<ChartMark> marks;
    std::optional<double> xMin, xMax, yMin, yMax; // the data's own range when left out
    bool showsGrid = true;
    bool showsTimeAxis = false;  // date labels under the plot (x is seconds since 1970)
    bool showsValueAxis = false; // value labels on the trailing side, with the grid on them
};

// ---- Accessibility -------------------------------------------------------------

// What an element is to a screen reader, where the view's own kind does not say it.
// Containers (list, menu, group) keep the elements inside them as their children;
// the other roles make one element of everything inside.
enum class AccessibilityRole { button, toggle, slider, text, textField, image, list, listItem, menu, menuItem, group };

struct AccessibilityProps {
    std::string label;                // the name read out, in place of the one the content gives
    std::optional<std::string> value; // the value read out ("40 percent", "On")
    std::optional<AccessibilityRole> role;
    bool hidden = false; // neither this view nor anything inside it is read out
    std::function<void()> increment, decrement; // an adjustable element (a slider of the view's own)
};

// ---- Nodes --------------------------------------------------------------------

enum class Kind {
    empty, vstack, hstack, zstack, spacer, divider, text, image, shape, progress, button, toggle, slider,
    picker, stepper, textField, textEditor, scroll, grid, chart, canvas,
    // Wrappers with one child (the modified view).
    padding, frame, fixedSize, offset, position, background, overlay, aspectRatio,
};

enum class ShapeKind { rectangle, roundedRectangle, capsule, circle, ellipse, arc, path };
// How a rounded rectangle turns its corners: a quarter circle, or a continuous curve that leaves
// the edges gently (its curvature grows from nothing) and reaches further along them.
enum class CornerStyle { circular, continuous };
enum class ProgressStyle { bar, circular, spinner };
enum class PickerStyle { segmented, menu };
enum class ButtonStyle { plain, borderless, bordered, borderedProminent, custom }; // custom: a view's own (below)

struct PathElement {
    enum class Op { move, line, quad, cubic, close } op = Op::move;
    Point points[3];
};

struct GridColumn {
    enum class Kind { fixed, flexible, adaptive } kind = Kind::flexible;
    double size = 0;    // fixed: width; adaptive: minimum width
    double maximum = infinity;
    static GridColumn fixed(double w) { return {Kind::fixed, w, w}; }
    static GridColumn flexible(double min = 10, double max = infinity) { return {Kind::flexible, min, max}; }
    static GridColumn adaptive(double min, double max = infinity) { return {Kind::adaptive, min, max}; }
};

// ---- Drawing: blend modes, image filters, layering (the renderer's block) -------------

enum class BlendMode { normal, multiply, screen, overlay, darken, lighten, colorDodge, colorBurn, difference, plusLighter, destinationOut };

// Colour adjustments of a subtree's pixels, applied in this order.
struct ImageFilters {
    double brightness = 0;                 // -1…1, added to every channel
    double saturation = 1;                 // 0 is grey, 1 unchanged, above 1 more vivid
    double grayscale = 0;                  // 0…1 of the way to grey
    std::optional<Color> colorMultiply;    // a tint: channels multiplied by this colour
    std::optional<Color> alphaShade;       // the coverage alone, painted in this colour
    bool any() const { return brightness != 0 || saturation != 1 || grayscale != 0 || colorMultiply || alphaShade; }
};

struct Node;

struct Drawing {
    BlendMode blendMode = BlendMode::normal;
    ImageFilters filters;
    double zIndex = 0; // among siblings, higher draws later (on top)
    std::shared_ptr<const Node> mask; // a filled shape over the frame: its alpha is the subtree's
};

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
    View scrollPosition(ScrollPosition position) const;                      // scroll views
    View scrollSnap(double step = 0) const; // scroll views: rest on multiples of `step` (0: whole pages)
    View onScrollGeometry(std::function<void(const ScrollGeometry&)> action) const;
    View onKeyPress(std::function<bool(const KeyPress&)> action, KeyScope scope = KeyScope::focused) const;
    // Text fields: focus follows `isFocused`, and the field reports when it gains or loses focus.
    View focused(bool isFocused, std::function<void(bool)> onChange) const;
    template <class S> // a State<bool> (UI/State.h)
    View focused(const S& state) const { return focused(state.value(), state.setter()); }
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
    View scaledToFill() const;                                   // images: cover the frame, cropped
    View strokeBorder(Paint paint, double lineWidth = 1) const;  // shapes: the stroke stays inside the shape

private:
    std::shared_ptr<const Node> node_;
};

// What a view's own button style is given: the button's label, and whether the pointer
// holds the button down. The style returns the whole button (backing, padding, label).
struct ButtonStyleConfiguration {
    View label;
    bool isPressed = false;
};
using ButtonStyleBody = std::function<View(const ButtonStyleConfiguration&)>;

// ---- Node contents --------------------------------------------------------------

struct TextProps {
    std::string string;
    std::optional<int> lineLimit;
    Truncation truncation = Truncation::tail;
    double minimumScale = 1;
    TextAlignment alignment = TextAlignment::leading;
};

struct ImageProps {
    enum class Source { file, data, appIcon, symbol } source = Source::file;
    std::string name; // file path, app path or symbol name
    std::shared_ptr<const EncodedImage> data;
    bool resizable = false;
    double symbolPoints = 0; // 0: follow the font
    std::optional<Weight> symbolWeight;
    ContentMode contentMode = ContentMode::fit;
};

struct ShapeProps {
    ShapeKind shape = ShapeKind::rectangle;
    double cornerRadius = 0;
    CornerStyle cornerStyle = CornerStyle::circular;
    double startDegrees = 0, endDegrees = 360; // arcs: 0 is 12 o'clock, clockwise
    std::vector<PathElement> path;             // unit coordinates of the frame
    std::optional<Paint> fill;
    std::optional<Paint> stroke;
    double lineWidth = 1;
    bool strokeInside = false; // a border: the stroke is inset by half its width
};

struct ControlProps {
    ProgressStyle progressStyle = ProgressStyle::bar;
    PickerStyle pickerStyle = PickerStyle::segmented;
    ButtonStyle buttonStyle = ButtonStyle::plain;
    std::optional<double> value; // progress 0…1 (none: indeterminate), slider value
    double minimum = 0, maximum = 1, step = 0;
    bool isOn = false;
    int selection = 0;
    std::vector<std::string> options;
    std::string text, placeholder;
    bool secure = false;
    std::function<void()> action;
    std::function<void(bool)> onToggle;
    std::function<void(double)> onValue;
    std::function<void(int)> onSelect;
    std::function<void(const std::string&)> onText;
    std::function<void()> onSubmit;
    std::function<void()> onIncrement, onDecrement;
    // Buttons with a view's own style: the style's look while pressed (the child is the look at rest).
    std::shared_ptr<const Node> pressedLook;
    // Text fields: false draws no box of its own, for fields on a backing of the view's own.
    bool bordered = true;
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
        return tap || doubleTap || longPress || hover || scroll || drag || drop || contextMenu || dragGesture || scrollEvent ||
               keyPress;
    }
};

// Focus and scrolling requests a node carries (events).
struct FocusProps {
    std::optional<bool> isFocused;
    std::function<void(bool)> onFocusChange;
    bool selectsAllOnFocus = false;
};
struct ScrollProps {
    std::optional<ScrollPosition> position;
    std::optional<double> snapStep; // 0: the viewport's length
};

// The decoration of a node: drawn, never measured.
struct Decoration {
    double opacity = 1;
    double scale = 1;
    double scaleX = 1, scaleY = 1; // per axis, on top of `scale`
    Point scaleAnchor{0.5, 0.5};
    double rotationDegrees = 0;
    std::optional<Shadow> shadow;
    double blurRadius = 0;
    std::optional<Paint> material;
    std::shared_ptr<const Node> clipShape;
    bool clips = false;
};

struct Node {
    Kind kind = Kind::empty;
    std::vector<View> children;

    // Stacks and grids.
    Alignment alignment = Alignment::center;
    double spacing = 8;
    Axis axis = Axis::vertical;
    std::vector<GridColumn> columns;

    // Spacer and dividers.
    double minLength = 8;

    // Modifier parameters.
    EdgeInsets insets;
    Frame frame;
    std::optional<double> widthFraction;
    bool fixedHorizontal = false, fixedVertical = false;
    Point point;
    double ratio = 0;
    ContentMode contentMode = ContentMode::fit;

    TextProps text;
    ImageProps image;
    ShapeProps shape;
    std::shared_ptr<const ControlProps> control;
    std::shared_ptr<const ChartSpec> chart;
    std::shared_ptr<const CanvasDrawer> canvas;

    // Inherited by descendants.
    std::optional<Font> font;
    std::optional<Paint> foreground;
    std::optional<ColorScheme> scheme;

    Decoration decoration;
    Handlers handlers;
    double layoutPriority = 0;
    bool disabled = false;
    bool isHidden = false;
    bool hitTesting = true;
    std::string identity; // explicit identity; position under the parent otherwise
    std::string testIdentity;
    std::string tooltip;
    std::optional<Cursor> cursorShape;
    std::optional<Transition> transition;

    // Focus and scrolling (events).
    FocusProps focus;
    ScrollProps scrolling;

    // Animation.
    std::vector<ValueAnimation> animations; // innermost first
    std::vector<std::shared_ptr<const KeyframeAnimation>> keyframes;
    std::optional<bool> reduceMotion;

    Drawing drawing;
    std::shared_ptr<const AccessibilityProps> accessibility;
};

// ---- Building views ----------------------------------------------------------------

View EmptyView();
View VStack(std::vector<View> children);
View VStack(Alignment alignment, double spacing, std::vector<View> children);
View VStack(double spacing, std::vector<View> children);
View HStack(std::vector<View> children);
View HStack(Alignment alignment, double spacing, std::vector<View> children);
View HStack(double spacing, std::vector<View> children);
View ZStack(std::vector<View> children);
View ZStack(Alignment alignment, std::vector<View> children);
View Spacer(double minLength = 8);
View Divider();

View Text(std::string string);

View Image(std::string path);
View Image(std::shared_ptr<const EncodedImage> data);
View AppIcon(std::string appPath);
View Symbol(std::string name);

View Rectangle();
View RoundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::circular);
View Capsule();
View Circle();
View Ellipse();
View Arc(double startDegrees, double endDegrees); // 0 is 12 o'clock, clockwise; a stroke draws it
View Path(std::vector<PathElement> elements);      // in unit coordinates of the frame

View ProgressView(std::optional<double> fraction, ProgressStyle style = ProgressStyle::bar);
View Button(View label, std::function<void()> action, ButtonStyle style = ButtonStyle::plain);
View Button(std::string title, std::function<void()> action, ButtonStyle style = ButtonStyle::bordered);
// A button drawn by the view's own style: `style` is asked for the look at rest and the look while
// pressed; the button takes the size of the look at rest, and a `.animation(…, pressed)` in the style
// animates between them.
View Button(View label, std::function<void()> action, const ButtonStyleBody& style);
View Button(std::string title, std::function<void()> action, const ButtonStyleBody& style);
View Toggle(std::string title, bool isOn, std::function<void(bool)> onChange);
View Slider(double value, double minimum, double maximum, std::function<void(double)> onChange, double step = 0);
View Picker(std::vector<std::string> options, int selection, std::function<void(int)> onSelect,
            PickerStyle style = PickerStyle::segmented);
View Stepper(std::string title, std::function<void()> onIncrement, std::function<void()> onDecrement);
View TextField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
               std::function<void()> onSubmit = {});
View SecureField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
                 std::function<void()> onSubmit = {});
View TextEditor(std::string text, std::function<void(const std::string&)> onChange);
// A single-line field without a box of its own: the view draws its backing.
View BorderlessTextField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
                         std::function<void()> onSubmit = {});

View ScrollView(Axis axis, View content);
View Grid(std::vector<GridColumn> columns, double spacing, std::vector<View> children);
View Chart(ChartSpec spec);
View Canvas(std::shared_ptr<const CanvasDrawer> drawer);

// A view of the time: `content` gets the frame clock's date (seconds since 1970)
// and is built again on every frame while `paused` is false. Paused, it is
// built with the date of the last rebuild and the scene asks for no frames.
View TimelineView(bool paused, const std::function<View(double now)>& content);

// One child per element, identified by its key, so that insertions and removals animate.
template <class Range, class Key, class Build>
std::vector<View> ForEach(const Range& items, Key key, Build build) {
    std::vector<View> views;
    for (const auto& item : items)
        views.push_back(build(item).id(std::string(key(item))));
    return views;
}

// Shorthand for conditional content.
inline View when(bool condition, const std::function<View()>& build) { return condition ? build() : EmptyView(); }

} // namespace harbex::ui
