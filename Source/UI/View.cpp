/*
 * Builds the immutable view tree of the UI: free functions such as `VStack`, `Text` or `Button`
 * make a `Node` and hand it out inside a `View`, a shared handle to a const node. Layout modifiers
 * (`padding`, `frame`, `overlay`) put the view under a new parent node, so their order and number
 * shape the tree. Attribute modifiers (`opacity`, `font`, `onTap`) set fields on the view's own
 * node, copying it first unless the handle is the sole one. Nothing is measured, drawn or called
 * back here: sizes, paints and handlers are stored for whoever reads the tree. The exception is a
 * custom button style, which runs while its button is built.
 */
#include "UI/View.h"

#include <algorithm>

namespace harbex::ui {

namespace {

// One node serves all empty views. The static keeps its own handle, so a view that holds this node
// sees a use count of at least 2 and HARBEX_MODIFY_IN_PLACE takes the copying branch. Without that
// second handle, a modifier on one empty view could change the others.
std::shared_ptr<const Node> emptyNode() {
    static const auto node = std::make_shared<const Node>();
    return node;
}

// A node is large (its handlers, its shape, its text): it is moved once, into its handle.
View make(Node&& node) { return View(std::make_shared<const Node>(std::move(node))); }

// Wrappers and stacks are most of the nodes a rebuild makes: each is made where its handle
// keeps it, not made beside it and moved there.
View wrap(Kind kind, const View& child, const std::function<void(Node&)>& configure = {}) {
    // Kept as a pointer to a non-const node while it is being filled in; the conversion to `const
    // Node` on return is what closes it to further edits.
    auto node = std::make_shared<Node>();
    node->kind = kind;
    // Copies the child's handle, not its node: the subtree is shared between the old view and the
    // wrapper.
    node->children.push_back(child);
    // Runs after the child is in place, so `background` and `overlay` can append their content as
    // the second child. It runs once at most, which is why their lambdas may move what they
    // captured.
    if (configure)
        configure(*node);
    return View(std::shared_ptr<const Node>(std::move(node)));
}

// Shared by the vertical, horizontal and depth stacks, which differ in `kind` and defaults. The
// children vector is taken by value and moved through, so callers that move it in copy no handles.
View stack(Kind kind, Alignment alignment, double spacing, std::vector<View> children) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->alignment = alignment;
    node->spacing = spacing;
    node->children = std::move(children);
    return View(std::shared_ptr<const Node>(std::move(node)));
}

// For shapes that need no more than a kind and a radius. Those with further settings
// (`RoundedRectangle`, `Arc`, `Path`) fill in their own node, because the view returned here is
// already finished.
View shape(ShapeKind kind, double radius = 0) {
    Node node;
    node.kind = Kind::shape;
    node.shape.edit().shape = kind;
    node.shape.edit().cornerRadius = radius;
    return make(std::move(node));
}

// The properties sit behind a pointer to const, so a modifier that copies the node copies a
// pointer instead of all the strings and callbacks. The price is that changing one property later
// takes a new `ControlProps`, as in `BorderlessTextField`.
View control(Kind kind, ControlProps props) {
    Node node;
    node.kind = kind;
    node.control = std::make_shared<const ControlProps>(std::move(props));
    return make(std::move(node));
}

} // namespace

// Points at the shared empty node instead of at nothing, so the modifiers can dereference `node_`
// without a null check.
View::View() : node_(emptyNode()) {}

// Attribute modifiers copy the node and change one field: the tree stays immutable.
// The copy is made where its handle keeps it (a rebuild of a dock makes thousands).
#define HARBEX_MODIFY(body)                                                                                            \
    auto shared = std::make_shared<Node>(*node_);                                                                      \
    Node& copy = *shared;                                                                                              \
    body;                                                                                                              \
    return View(std::shared_ptr<const Node>(std::move(shared)))
// On a view no one else holds (a temporary in a chain of modifiers) the node is changed
// where it lies instead of copied, which is all the copy could be told from. The modifiers
// on a held view go through a second handle to it, so they always copy.
#define HARBEX_MODIFY_IN_PLACE(body)                                                                                   \
    if (node_.use_count() != 1) {                                                                                      \
        HARBEX_MODIFY(body);                                                                                           \
    }                                                                                                                  \
    Node& copy = const_cast<Node&>(*node_);                                                                            \
    body;                                                                                                              \
    View changed(std::move(node_));                                                                                    \
    node_ = emptyNode(); /* what is left behind stays a view */                                                        \
    return changed

View View::padding(double all) const { return padding(EdgeInsets{all, all, all, all}); }
// Every call adds a parent, so paddings nest instead of replacing each other:
// `padding(4).padding(6)` gives a node with insets 6 around one with insets 4. Attributes set
// before the call stay on the inner node, those set after it go to the new one.
View View::padding(EdgeInsets insets) const {
    return wrap(Kind::padding, *this, [&](Node& n) { n.insets = insets; });
}
View View::padding(Edge edge, double length) const {
    // The edges not named by the caller keep the defaults of `EdgeInsets`.
    EdgeInsets insets;
    switch (edge) {
    case Edge::top: insets.top = length; break;
    case Edge::leading: insets.leading = length; break;
    case Edge::bottom: insets.bottom = length; break;
    case Edge::trailing: insets.trailing = length; break;
    }
    return padding(insets);
}
// Relies on the member order of `EdgeInsets`: the second and fourth are the horizontal sides, the
// first and third the vertical ones. Reordering the struct would silently swap this with
// `paddingVertical`.
View View::paddingHorizontal(double length) const { return padding(EdgeInsets{0, length, 0, length}); }
View View::paddingVertical(double length) const { return padding(EdgeInsets{length, 0, length, 0}); }

// The other overloads that take sizes in points end up here; fields they leave out keep the
// defaults of `Frame`. Two calls make two nested frames and do not merge their limits.
View View::frame(const Frame& frame) const {
    return wrap(Kind::frame, *this, [&](Node& n) { n.frame = frame; });
}
View View::frame(double width, double height, Alignment alignment) const {
    return frame(Frame{.width = width, .height = height, .alignment = alignment});
}
View View::frameWidth(double width, Alignment alignment) const {
    return frame(Frame{.width = width, .alignment = alignment});
}
View View::frameHeight(double height, Alignment alignment) const {
    return frame(Frame{.height = height, .alignment = alignment});
}
// The share is stored beside the frame, which carries just the alignment here. `Fraction` is a
// type of its own so that a share and a width in points pick different overloads.
View View::frameWidth(Fraction fraction, Alignment alignment) const {
    return wrap(Kind::frame, *this, [&](Node& n) {
        n.widthFraction = fraction.value;
        n.frame.alignment = alignment;
    });
}
// An infinite maximum sets no width of its own: the frame may grow without an upper limit, and
// `alignment` goes along for placing the content within it.
View View::maxWidth(Alignment alignment) const { return frame(Frame{.maxWidth = infinity, .alignment = alignment}); }
View View::fixedSize(bool horizontal, bool vertical) const {
    return wrap(Kind::fixedSize, *this, [&](Node& n) {
        n.fixedHorizontal = horizontal;
        n.fixedVertical = vertical;
    });
}
// The pattern of all the attribute modifiers below: `View(*this)` is a temporary, so the call
// picks the `&&` overload. Called on `*this` directly, it would pick this overload again and never
// end. The extra handle also raises the use count to at least 2, so the caller's own view stays as
// it was.
View View::layoutPriority(double priority) const& { return View(*this).layoutPriority(priority); }
// The body is expanded twice, once for the copy and once for the change in place, but the copying
// branch returns, so just one of them runs. That is why bodies may move their arguments. In
// `Text("a").opacity(0.5).blur(2)` the text's node has a single handle, so both modifiers write
// into it and nothing is copied.
View View::layoutPriority(double priority) && { HARBEX_MODIFY_IN_PLACE(copy.layoutPriority = priority); }
// Stores the same `point` field as `position`; the node's kind alone tells whether it is a shift
// or a place.
View View::offset(double x, double y) const {
    return wrap(Kind::offset, *this, [&](Node& n) { n.point = {x, y}; });
}
View View::position(double x, double y) const {
    return wrap(Kind::position, *this, [&](Node& n) { n.point = {x, y}; });
}
// Uses the same node kind as `position`, told apart by `placer` being set; `point` keeps its
// default. The function is stored, not called, and sits behind a shared pointer so that copies of
// the node share one instance.
View View::placedBy(std::function<Rect()> where) const {
    return wrap(Kind::position, *this,
                [&](Node& n) { n.placer = std::make_shared<const std::function<Rect()>>(std::move(where)); });
}
// An ordinary frame of the design size plus a flag. Without `scalesContent` the node would be the
// same as one from `frame(width, height)`.
View View::scaledFrom(Size design) const {
    return wrap(Kind::frame, *this, [&](Node& n) {
        n.frame = Frame{.width = design.width, .height = design.height};
        n.scalesContent = true;
    });
}
// The ratio and mode belong to the wrapper. They are apart from `image.contentMode`, which
// `scaledToFill` sets on the image's own node.
View View::aspectRatio(double ratio, ContentMode mode) const {
    return wrap(Kind::aspectRatio, *this, [&](Node& n) {
        n.ratio = ratio;
        n.contentMode = mode;
    });
}

View View::opacity(double value) const& { return View(*this).opacity(value); }
// Multiplies, so that nested intentions add up: `opacity(0.5).opacity(0.5)` leaves a quarter of
// the starting opacity, not a half.
View View::opacity(double value) && { HARBEX_MODIFY_IN_PLACE(copy.decoration.opacity *= value); }
View View::scaleEffect(double value, Point anchor) const& { return View(*this).scaleEffect(value, anchor); }
// The factor accumulates but the anchor does not: after two calls the scales are multiplied and
// both apply about the last anchor. A wrapper between the two calls keeps each factor with its own
// anchor. The statements are parted by a semicolon, since a comma outside parentheses would end
// the macro's argument.
View View::scaleEffect(double value, Point anchor) && {
    HARBEX_MODIFY_IN_PLACE(copy.decoration.scale *= value; copy.decoration.scaleAnchor = anchor);
}
View View::scaleEffect(double x, double y, Point anchor) const& { return View(*this).scaleEffect(x, y, anchor); }
// The factors per axis are kept apart from the uniform `scale`: `scaleEffect(2)` followed by
// `scaleEffect(3, 1)` multiplies `scale` by 2 and `scaleX` by 3. The anchor is shared by both
// forms, so the last call of either decides it.
View View::scaleEffect(double x, double y, Point anchor) && {
    HARBEX_MODIFY_IN_PLACE(copy.decoration.scaleX *= x; copy.decoration.scaleY *= y;
                           copy.decoration.scaleAnchor = anchor);
}
View View::rotationEffect(double degrees) const& { return View(*this).rotationEffect(degrees); }
// Angles add up and are not brought back into one turn: 270 followed by 180 adds 450 degrees. The
// full value stays there for whoever reads the node.
View View::rotationEffect(double degrees) && { HARBEX_MODIFY_IN_PLACE(copy.decoration.rotationDegrees += degrees); }
// The child order is fixed: the view first, its background second, although the background lies
// behind. `overlay` uses the same order, so code that walks the children must look at the kind to
// know which one is in front.
View View::background(View content, Alignment alignment) const {
    return wrap(Kind::background, *this, [&](Node& n) {
        n.children.push_back(std::move(content));
        n.alignment = alignment;
    });
}
// A paint has no node of its own, so it is carried by a filled rectangle and becomes a second
// child like any other background.
View View::background(Paint paint) const { return background(Rectangle().fill(std::move(paint))); }
View View::overlay(View content, Alignment alignment) const {
    return wrap(Kind::overlay, *this, [&](Node& n) {
        n.children.push_back(std::move(content));
        n.alignment = alignment;
    });
}
View View::clipShape(View shape) const& { return View(*this).clipShape(std::move(shape)); }
// The shape is kept as a node pointer in the decoration, not as a child, so it does not turn up
// when `children` is walked. A node has room for one: a second call replaces the first, and
// clipping by both takes a wrapper in between.
View View::clipShape(View shape) && { HARBEX_MODIFY_IN_PLACE(copy.decoration.clipShape = shape.pointer()); }
View View::clipped() const& { return View(*this).clipped(); }
View View::clipped() && { HARBEX_MODIFY_IN_PLACE(copy.decoration.clips = true); }
// A shorthand for `clipShape`, so it shares that one slot: `clipShape(Circle()).cornerRadius(8)`
// ends up with the rounded rectangle alone.
View View::cornerRadius(double radius, CornerStyle style) const { return clipShape(RoundedRectangle(radius, style)); }
View View::shadow(Shadow shadow) const& { return View(*this).shadow(shadow); }
// Replaces an earlier shadow. As fields of one decoration, the shadow, blur and clip keep no trace
// of the order they were set in; where the order matters, a wrapper such as `padding` has to part
// them.
View View::shadow(Shadow shadow) && { HARBEX_MODIFY_IN_PLACE(copy.decoration.shadow = shadow); }
View View::blur(double radius) const& { return View(*this).blur(radius); }
View View::blur(double radius) && { HARBEX_MODIFY_IN_PLACE(copy.decoration.blurRadius = radius); }
View View::material(Paint tint) const& { return View(*this).material(std::move(tint)); }
View View::material(Paint tint) && { HARBEX_MODIFY_IN_PLACE(copy.decoration.material = std::move(tint)); }
View View::foregroundStyle(Paint paint) const& { return View(*this).foregroundStyle(std::move(paint)); }
// Set on this node alone; the children are left untouched, so a stack's nodes further down do not
// carry the value themselves.
View View::foregroundStyle(Paint paint) && { HARBEX_MODIFY_IN_PLACE(copy.foreground = std::move(paint)); }
View View::font(Font font) const& { return View(*this).font(std::move(font)); }
View View::font(Font font) && { HARBEX_MODIFY_IN_PLACE(copy.font = font); }
View View::colorScheme(ColorScheme scheme) const& { return View(*this).colorScheme(scheme); }
View View::colorScheme(ColorScheme scheme) && { HARBEX_MODIFY_IN_PLACE(copy.scheme = scheme); }

View View::fill(Paint paint) const& { return View(*this).fill(std::move(paint)); }
// Writes to the shape settings of the node at hand, so it belongs directly after the shape: in
// `Circle().padding(4).fill(paint)` the paint lands on the padding node and the circle's own
// settings stay unchanged.
View View::fill(Paint paint) && { HARBEX_MODIFY_IN_PLACE(copy.shape.edit().fill = std::move(paint)); }
View View::stroke(Paint paint, double lineWidth) const& { return View(*this).stroke(std::move(paint), lineWidth); }
View View::stroke(Paint paint, double lineWidth) && {
    HARBEX_MODIFY_IN_PLACE(copy.shape.edit().stroke = std::move(paint); copy.shape.edit().lineWidth = lineWidth);
}

View View::lineLimit(std::optional<int> lines) const& { return View(*this).lineLimit(lines); }
// Text settings too live on the node they are called on. An empty optional takes away a limit set
// earlier, such as the single line that `FittingText` starts with.
View View::lineLimit(std::optional<int> lines) && { HARBEX_MODIFY_IN_PLACE(copy.text.lineLimit = lines); }
View View::truncationMode(Truncation mode) const& { return View(*this).truncationMode(mode); }
View View::truncationMode(Truncation mode) && { HARBEX_MODIFY_IN_PLACE(copy.text.truncation = mode); }
View View::minimumScaleFactor(double factor) const& { return View(*this).minimumScaleFactor(factor); }
View View::minimumScaleFactor(double factor) && { HARBEX_MODIFY_IN_PLACE(copy.text.minimumScale = factor); }
View View::multilineTextAlignment(TextAlignment alignment) const& {
    return View(*this).multilineTextAlignment(alignment);
}
View View::multilineTextAlignment(TextAlignment alignment) && {
    HARBEX_MODIFY_IN_PLACE(copy.text.alignment = alignment);
}

View View::resizable() const& { return View(*this).resizable(); }
View View::resizable() && { HARBEX_MODIFY_IN_PLACE(copy.image.resizable = true); }
View View::symbolSize(double points, Weight weight) const& { return View(*this).symbolSize(points, weight); }
// Sets size and weight together, so a second call that means to change just one has to repeat the
// other.
View View::symbolSize(double points, Weight weight) && {
    HARBEX_MODIFY_IN_PLACE(copy.image.symbolPoints = points; copy.image.symbolWeight = weight);
}

// Drawing: blend modes, image filters, layering, fill mode and inner strokes.
View View::blendMode(BlendMode mode) const& { return View(*this).blendMode(mode); }
View View::blendMode(BlendMode mode) && { HARBEX_MODIFY_IN_PLACE(copy.drawing.blendMode = mode); }
View View::brightness(double amount) const& { return View(*this).brightness(amount); }
// Adds to the amount already there, where `saturation` multiplies: two calls of 0.1 raise the
// brightness by 0.2, two saturations of 0.5 leave a quarter of the starting value.
View View::brightness(double amount) && { HARBEX_MODIFY_IN_PLACE(copy.drawing.filters.brightness += amount); }
View View::saturation(double amount) const& { return View(*this).saturation(amount); }
View View::saturation(double amount) && { HARBEX_MODIFY_IN_PLACE(copy.drawing.filters.saturation *= amount); }
View View::grayscale(double amount) const& { return View(*this).grayscale(amount); }
// Replaces the amount instead of accumulating it, and holds it within 0 to 1: 1.5 is stored as 1
// and -0.2 as 0.
View View::grayscale(double amount) && {
    HARBEX_MODIFY_IN_PLACE(copy.drawing.filters.grayscale = std::clamp(amount, 0.0, 1.0));
}
View View::colorMultiply(Color color) const& { return View(*this).colorMultiply(color); }
View View::colorMultiply(Color color) && { HARBEX_MODIFY_IN_PLACE(copy.drawing.filters.colorMultiply = color); }
View View::alphaShade(Color color) const& { return View(*this).alphaShade(color); }
View View::alphaShade(Color color) && { HARBEX_MODIFY_IN_PLACE(copy.drawing.filters.alphaShade = color); }
View View::zIndex(double value) const& { return View(*this).zIndex(value); }
View View::zIndex(double value) && { HARBEX_MODIFY_IN_PLACE(copy.drawing.zIndex = value); }
View View::keptAsPicture() const& { return View(*this).keptAsPicture(); }
View View::keptAsPicture() && { HARBEX_MODIFY_IN_PLACE(copy.drawing.keepsPicture = true); }
View View::mask(View shape) const& { return View(*this).mask(std::move(shape)); }
// Like the clip shape, the mask is held as a pointer outside `children`, with room for one. It has
// its own field, so a node can have a clip shape and a mask at once.
View View::mask(View shape) && { HARBEX_MODIFY_IN_PLACE(copy.drawing.mask = shape.pointer()); }
View View::scaledToFill() const& { return View(*this).scaledToFill(); }
// Turns on `resizable` as well, so callers need not chain both calls.
View View::scaledToFill() && {
    HARBEX_MODIFY_IN_PLACE(copy.image.resizable = true; copy.image.contentMode = ContentMode::fill);
}
View View::strokeBorder(Paint paint, double lineWidth) const& {
    return View(*this).strokeBorder(std::move(paint), lineWidth);
}
// A stroke with `strokeInside` set. It writes the same paint and width fields as `stroke`, so a
// node carries one line, not an outer and an inner one.
View View::strokeBorder(Paint paint, double lineWidth) && {
    HARBEX_MODIFY_IN_PLACE(copy.shape.edit().stroke = std::move(paint); copy.shape.edit().lineWidth = lineWidth;
                           copy.shape.edit().strokeInside = true);
}

View View::id(std::string identity) const& { return View(*this).id(std::move(identity)); }
// Names this node, not the view inside it: a wrapper added later has no identity of its own. The
// lone `TimelineView` relies on this to mark the outermost node of its content, so the call has to
// come last in the chain there.
View View::id(std::string identity) && { HARBEX_MODIFY_IN_PLACE(copy.identity = std::move(identity)); }
View View::testId(std::string identity) const& { return View(*this).testId(std::move(identity)); }
View View::testId(std::string identity) && { HARBEX_MODIFY_IN_PLACE(copy.testIdentity = std::move(identity)); }
View View::transition(Transition transition) const& { return View(*this).transition(transition); }
View View::transition(Transition transition) && { HARBEX_MODIFY_IN_PLACE(copy.transition = transition); }
View View::animation(Animation animation, std::string value) const& {
    return View(*this).animation(animation, std::move(value));
}
// Appends instead of replacing, so one view can hold several animations, each with its own
// `value`, in the order of the calls.
View View::animation(Animation animation, std::string value) && {
    HARBEX_MODIFY_IN_PLACE(copy.animations.push_back({animation, std::move(value)}));
}

// Animation.
View View::keyframeAnimation(std::string trigger, std::vector<PropertyTrack> tracks) const& {
    return View(*this).keyframeAnimation(std::move(trigger), std::move(tracks));
}
// Appends too, so tracks with different triggers can stand side by side. Each animation lies
// behind a shared pointer, which keeps later copies of the node from copying all its tracks.
View View::keyframeAnimation(std::string trigger, std::vector<PropertyTrack> tracks) && {
    HARBEX_MODIFY_IN_PLACE(copy.keyframes.push_back(
        std::make_shared<const KeyframeAnimation>(KeyframeAnimation{std::move(trigger), std::move(tracks)})));
}
View View::reduceMotion(bool reduces) const& { return View(*this).reduceMotion(reduces); }
View View::reduceMotion(bool reduces) && { HARBEX_MODIFY_IN_PLACE(copy.reduceMotion = reduces); }

View View::onTap(std::function<void()> action) const& { return View(*this).onTap(std::move(action)); }
// One action per node: a second `onTap` replaces the first instead of running after it. To have
// both, a wrapper must hold the second. The other handlers that follow are stored the same way.
View View::onTap(std::function<void()> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().tap = std::move(action));
}
View View::onDoubleTap(std::function<void()> action) const& { return View(*this).onDoubleTap(std::move(action)); }
View View::onDoubleTap(std::function<void()> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().doubleTap = std::move(action));
}
View View::onLongPress(std::function<void()> action, double minimumSeconds) const& {
    return View(*this).onLongPress(std::move(action), minimumSeconds);
}
// The duration is stored with the action, so replacing the action also replaces the time; an
// earlier `minimumSeconds` is not kept.
View View::onLongPress(std::function<void()> action, double minimumSeconds) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().longPress = std::move(action);
                           copy.handlers.edit().longPressSeconds = minimumSeconds);
}
View View::onHover(std::function<void(bool)> action) const& { return View(*this).onHover(std::move(action)); }
View View::onHover(std::function<void(bool)> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().hover = std::move(action));
}
View View::onScroll(std::function<void(double, double)> action) const& {
    return View(*this).onScroll(std::move(action));
}
View View::onScroll(std::function<void(double, double)> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().scroll = std::move(action));
}
View View::onDrag(std::function<DragPayload()> payload) const& { return View(*this).onDrag(std::move(payload)); }
View View::onDrag(std::function<DragPayload()> payload) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().drag = std::move(payload));
}
View View::onDrop(DropTarget target) const& { return View(*this).onDrop(std::move(target)); }
View View::onDrop(DropTarget target) && { HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().drop = std::move(target)); }
View View::contextMenu(std::function<std::vector<MenuItem>()> items) const& {
    return View(*this).contextMenu(std::move(items));
}
View View::contextMenu(std::function<std::vector<MenuItem>()> items) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().contextMenu = std::move(items));
}
View View::help(std::string tooltip) const& { return View(*this).help(std::move(tooltip)); }
View View::help(std::string tooltip) && { HARBEX_MODIFY_IN_PLACE(copy.tooltip = std::move(tooltip)); }
View View::cursor(Cursor cursor) const& { return View(*this).cursor(cursor); }
View View::cursor(Cursor cursor) && { HARBEX_MODIFY_IN_PLACE(copy.cursorShape = cursor); }
View View::disabled(bool isDisabled) const& { return View(*this).disabled(isDisabled); }
// Can be switched on but not off again: `disabled(true).disabled(false)` stays disabled. That lets
// a component disable its view without a later modifier on the same node undoing it.
View View::disabled(bool isDisabled) && { HARBEX_MODIFY_IN_PLACE(copy.disabled = copy.disabled || isDisabled); }
View View::hidden(bool isHidden) const& { return View(*this).hidden(isHidden); }
// Unlike `disabled`, the last call wins: `hidden(true).hidden(false)` is not hidden. The node
// stays in the tree either way, with its children.
View View::hidden(bool isHidden) && { HARBEX_MODIFY_IN_PLACE(copy.isHidden = isHidden); }
View View::allowsHitTesting(bool allowed) const& { return View(*this).allowsHitTesting(allowed); }
View View::allowsHitTesting(bool allowed) && { HARBEX_MODIFY_IN_PLACE(copy.hitTesting = allowed); }
View View::onAppear(std::function<void()> action) const& { return View(*this).onAppear(std::move(action)); }
View View::onAppear(std::function<void()> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().appear = std::move(action));
}
View View::onDisappear(std::function<void()> action) const& { return View(*this).onDisappear(std::move(action)); }
View View::onDisappear(std::function<void()> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().disappear = std::move(action));
}
View View::keyboardShortcut(KeyboardShortcut shortcut) const& {
    return View(*this).keyboardShortcut(std::move(shortcut));
}
View View::keyboardShortcut(KeyboardShortcut shortcut) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().shortcut = std::move(shortcut));
}

// Drag and drop, scrolling and keys (events).
View View::onDrag(std::function<DragPayload()> payload, View preview) const& {
    return View(*this).onDrag(std::move(payload), std::move(preview));
}
// Fills the same `drag` slot as the overload without a preview, plus the preview's node. The
// preview is built with the view and held by pointer, not as a child; the payload is a function
// and is not asked for here.
View View::onDrag(std::function<DragPayload()> payload, View preview) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().drag = std::move(payload);
                           copy.handlers.edit().dragPreview = preview.pointer());
}
View View::onDragGesture(std::function<void(const DragGestureValue&)> action, double minimumDistance) const& {
    return View(*this).onDragGesture(std::move(action), minimumDistance);
}
// Kept apart from `onDrag`: the gesture has its own slot and distance, so setting one does not
// remove the other.
View View::onDragGesture(std::function<void(const DragGestureValue&)> action, double minimumDistance) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().dragGesture = std::move(action);
                           copy.handlers.edit().dragGestureDistance = minimumDistance);
}
View View::onScrollEvent(std::function<void(const ScrollEvent&)> action) const& {
    return View(*this).onScrollEvent(std::move(action));
}
View View::onScrollEvent(std::function<void(const ScrollEvent&)> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().scrollEvent = std::move(action));
}
View View::scrollPosition(ScrollPosition position) const& { return View(*this).scrollPosition(position); }
// The position, the snap step and the scroll geometry handler are stored on the node they are
// called on. They belong directly on a `ScrollView`, before a modifier that wraps it.
View View::scrollPosition(ScrollPosition position) && {
    HARBEX_MODIFY_IN_PLACE(copy.scrolling.edit().position = std::move(position));
}
View View::scrollSnap(double step) const& { return View(*this).scrollSnap(step); }
// A negative step becomes 0, so readers of `snapStep` need not handle a negative distance.
View View::scrollSnap(double step) && { HARBEX_MODIFY_IN_PLACE(copy.scrolling.edit().snapStep = std::max(0.0, step)); }
View View::onScrollGeometry(std::function<void(const ScrollGeometry&)> action) const& {
    return View(*this).onScrollGeometry(std::move(action));
}
View View::onScrollGeometry(std::function<void(const ScrollGeometry&)> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().scrollGeometry = std::move(action));
}
View View::onKeyPress(std::function<bool(const KeyPress&)> action, KeyScope scope) const& {
    return View(*this).onKeyPress(std::move(action), scope);
}
// The scope is stored per node, not per key: a second call replaces both the handler and its
// scope.
View View::onKeyPress(std::function<bool(const KeyPress&)> action, KeyScope scope) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().keyPress = std::move(action); copy.handlers.edit().keyScope = scope);
}
View View::focused(bool isFocused, std::function<void(bool)> onChange) const& {
    return View(*this).focused(isFocused, std::move(onChange));
}
// Both parts are set together, so calling it with an empty `onChange` removes a callback set
// earlier. `selectsAllOnFocus` has its own field and can be called before or after.
View View::focused(bool isFocused, std::function<void(bool)> onChange) && {
    HARBEX_MODIFY_IN_PLACE(copy.focus.edit().isFocused = isFocused;
                           copy.focus.edit().onFocusChange = std::move(onChange));
}
View View::selectsAllOnFocus(bool selects) const& { return View(*this).selectsAllOnFocus(selects); }
View View::selectsAllOnFocus(bool selects) && { HARBEX_MODIFY_IN_PLACE(copy.focus.edit().selectsAllOnFocus = selects); }
View View::onMoveCommand(std::function<bool(int)> action) const& {
    return View(*this).onMoveCommand(std::move(action));
}
View View::onMoveCommand(std::function<bool(int)> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().moveCommand = std::move(action));
}
View View::onExitCommand(std::function<void()> action) const& { return View(*this).onExitCommand(std::move(action)); }
View View::onExitCommand(std::function<void()> action) && {
    HARBEX_MODIFY_IN_PLACE(copy.handlers.edit().exitCommand = std::move(action));
}

#undef HARBEX_MODIFY

// Allocates nothing: it hands out the shared empty node, which a modifier copies before changing.
View EmptyView() { return View(); }
// Centered with a spacing of 8 unless told otherwise; `HStack` uses the same defaults. For
// children that touch, pass 0 explicitly.
View VStack(std::vector<View> children) { return stack(Kind::vstack, Alignment::center, 8, std::move(children)); }
View VStack(Alignment alignment, double spacing, std::vector<View> children) {
    return stack(Kind::vstack, alignment, spacing, std::move(children));
}
View VStack(double spacing, std::vector<View> children) {
    return stack(Kind::vstack, Alignment::center, spacing, std::move(children));
}
View HStack(std::vector<View> children) { return stack(Kind::hstack, Alignment::center, 8, std::move(children)); }
View HStack(Alignment alignment, double spacing, std::vector<View> children) {
    return stack(Kind::hstack, alignment, spacing, std::move(children));
}
View HStack(double spacing, std::vector<View> children) {
    return stack(Kind::hstack, Alignment::center, spacing, std::move(children));
}
// The children lie on top of each other, so the overloads take no spacing and pass 0.
View ZStack(std::vector<View> children) { return stack(Kind::zstack, Alignment::center, 0, std::move(children)); }
View ZStack(Alignment alignment, std::vector<View> children) {
    return stack(Kind::zstack, alignment, 0, std::move(children));
}
// A depth stack with a flag: the alternatives are all built and kept as children, in the caller's
// order of preference, and the choice is left to whoever reads `firstThatFits`. Filled in here
// because `stack` returns a finished view on which the flag could no longer be set.
View FirstThatFits(std::vector<View> alternatives, Alignment alignment) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::zstack;
    node->alignment = alignment;
    node->spacing = 0;
    node->firstThatFits = true;
    node->children = std::move(alternatives);
    return View(std::shared_ptr<const Node>(std::move(node)));
}
View Spacer(double minLength) {
    Node node;
    node.kind = Kind::spacer;
    node.minLength = minLength;
    return make(std::move(node));
}
View Divider() {
    Node node;
    node.kind = Kind::divider;
    return make(std::move(node));
}

View Text(std::string string) {
    Node node;
    node.kind = Kind::text;
    node.text.string = std::move(string);
    return make(std::move(node));
}

// The candidates go from most to least preferred: {"Wednesday", "Wed", "W"} gives the string
// "Wednesday" and the shorter forms {"Wed", "W"}.
View FittingText(std::vector<std::string> candidates) {
    Node node;
    node.kind = Kind::text;
    // With no candidates, `front()` and `begin() + 1` would be undefined, so the text stays empty
    // and the view is still a valid text node.
    if (!candidates.empty()) {
        node.text.string = std::move(candidates.front());
        // Moves the strings out of the vector, which is this function's own copy. It starts at the
        // second, as the first has already been moved into `string`.
        node.text.shorter.assign(std::make_move_iterator(candidates.begin() + 1),
                                 std::make_move_iterator(candidates.end()));
    }
    // The shorter forms are chosen by what fits on one line, so the text is held to one.
    node.text.lineLimit = 1;
    return make(std::move(node));
}

// Keeps the path; the file is not opened here, so a missing one does not show up while the tree is
// built.
View Image(std::string path) {
    Node node;
    node.kind = Kind::image;
    node.image.source = ImageProps::Source::file;
    node.image.name = std::move(path);
    return make(std::move(node));
}
// Shares the encoded data with the caller, so building the view again with the same pointer does
// not copy the bytes.
View Image(std::shared_ptr<const EncodedImage> data) {
    Node node;
    node.kind = Kind::image;
    node.image.source = ImageProps::Source::data;
    node.image.data = std::move(data);
    return make(std::move(node));
}
// `name` holds the app's path here, a file path in `Image` and a symbol name in `Symbol`, so it
// can be read only together with `source`.
View AppIcon(std::string appPath) {
    Node node;
    node.kind = Kind::image;
    node.image.source = ImageProps::Source::appIcon;
    node.image.name = std::move(appPath);
    // Icons start out resizable, unlike the other images, so a caller need not ask for it.
    node.image.resizable = true;
    return make(std::move(node));
}
// The name is not looked up here, so a misspelt one still gives a view. For names missing from its
// table, Symbols.h sets a visible fallback glyph.
View Symbol(std::string name) {
    Node node;
    node.kind = Kind::image;
    node.image.source = ImageProps::Source::symbol;
    node.image.name = std::move(name);
    return make(std::move(node));
}

View Rectangle() { return shape(ShapeKind::rectangle); }
View RoundedRectangle(double cornerRadius, CornerStyle style) {
    Node node;
    node.kind = Kind::shape;
    node.shape.edit().shape = ShapeKind::roundedRectangle;
    node.shape.edit().cornerRadius = cornerRadius;
    node.shape.edit().cornerStyle = style;
    return make(std::move(node));
}
View Capsule() { return shape(ShapeKind::capsule); }
View Circle() { return shape(ShapeKind::circle); }
View Ellipse() { return shape(ShapeKind::ellipse); }
// The angles are stored as given, neither sorted nor brought into one turn, so swapping them gives
// a different node.
View Arc(double startDegrees, double endDegrees) {
    Node node;
    node.kind = Kind::shape;
    node.shape.edit().shape = ShapeKind::arc;
    node.shape.edit().startDegrees = startDegrees;
    node.shape.edit().endDegrees = endDegrees;
    return make(std::move(node));
}
View Path(std::vector<PathElement> elements) {
    Node node;
    node.kind = Kind::shape;
    node.shape.edit().shape = ShapeKind::path;
    node.shape.edit().path = std::move(elements);
    return make(std::move(node));
}

// The fraction is passed on as it is, without clamping; an empty optional stays empty, which keeps
// "no value known" apart from 0.
View ProgressView(std::optional<double> fraction, ProgressStyle style) {
    ControlProps props;
    props.value = fraction;
    props.progressStyle = style;
    return control(Kind::progress, std::move(props));
}
// Fills in the node itself instead of calling `control`, since the label has to go in as a child
// before the node becomes const.
View Button(View label, std::function<void()> action, ButtonStyle style) {
    ControlProps props;
    props.action = std::move(action);
    props.buttonStyle = style;
    Node node;
    node.kind = Kind::button;
    node.control = std::make_shared<const ControlProps>(std::move(props));
    node.children = {std::move(label)};
    return make(std::move(node));
}
View Button(std::string title, std::function<void()> action, ButtonStyle style) {
    return Button(Text(std::move(title)), std::move(action), style);
}
// Builds both looks at once by calling `style` twice: the resting one becomes the child, the
// pressed one is kept in the control's properties. The style therefore runs twice for every button
// built and should do no more than make a view.
View Button(View label, std::function<void()> action, const ButtonStyleBody& style) {
    // An empty style has no body to call, so the button falls back to the plain look and keeps its
    // label and action.
    if (!style)
        return Button(std::move(label), std::move(action), ButtonStyle::plain);
    ControlProps props;
    props.action = std::move(action);
    props.buttonStyle = ButtonStyle::custom;
    // Must come before the resting look: this call copies the label's handle, while the one below
    // moves it away. Both looks share the label's node.
    props.pressedLook = style({label, true}).pointer();
    Node node;
    node.kind = Kind::button;
    node.children = {style({std::move(label), false})};
    node.control = std::make_shared<const ControlProps>(std::move(props));
    return make(std::move(node));
}
View Button(std::string title, std::function<void()> action, const ButtonStyleBody& style) {
    return Button(Text(std::move(title)), std::move(action), style);
}
View Toggle(std::string title, bool isOn, std::function<void(bool)> onChange) {
    ControlProps props;
    props.text = std::move(title);
    props.isOn = isOn;
    props.onToggle = std::move(onChange);
    return control(Kind::toggle, std::move(props));
}
// The numbers are stored unchecked: `value` is not held between `minimum` and `maximum` here, and
// the order of the two is up to the caller.
View Slider(double value, double minimum, double maximum, std::function<void(double)> onChange, double step) {
    ControlProps props;
    props.value = value;
    props.minimum = minimum;
    props.maximum = maximum;
    props.step = step;
    props.onValue = std::move(onChange);
    return control(Kind::slider, std::move(props));
}
View Picker(std::vector<std::string> options, int selection, std::function<void(int)> onSelect, PickerStyle style) {
    ControlProps props;
    props.options = std::move(options);
    props.selection = selection;
    props.onSelect = std::move(onSelect);
    props.pickerStyle = style;
    return control(Kind::picker, std::move(props));
}
// Holds no number: it reports the two directions, and the caller keeps the value and its limits.
View Stepper(std::string title, std::function<void()> onIncrement, std::function<void()> onDecrement) {
    ControlProps props;
    props.text = std::move(title);
    props.onIncrement = std::move(onIncrement);
    props.onDecrement = std::move(onDecrement);
    return control(Kind::stepper, std::move(props));
}
// Behind the three kinds of text input, so their properties are set in one place. `text` is the
// content at the time of building; changes are reported through `onChange`, and the string the
// caller passed in is not written to.
static View textInput(Kind kind, std::string placeholder, std::string text,
                      std::function<void(const std::string&)> onChange, std::function<void()> onSubmit, bool secure) {
    ControlProps props;
    props.placeholder = std::move(placeholder);
    props.text = std::move(text);
    props.onText = std::move(onChange);
    props.onSubmit = std::move(onSubmit);
    props.secure = secure;
    return control(kind, std::move(props));
}
View TextField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
               std::function<void()> onSubmit) {
    return textInput(Kind::textField, std::move(placeholder), std::move(text), std::move(onChange), std::move(onSubmit),
                     false);
}
View SecureField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
                 std::function<void()> onSubmit) {
    // The same node kind as `TextField`: `secure` alone tells them apart, so code that handles
    // text fields by kind gets this one as well and has to check the flag.
    return textInput(Kind::textField, std::move(placeholder), std::move(text), std::move(onChange), std::move(onSubmit),
                     true);
}
View BorderlessTextField(std::string placeholder, std::string text, std::function<void(const std::string&)> onChange,
                         std::function<void()> onSubmit) {
    // Starts from a finished `TextField` so that the two cannot drift apart, then changes a single
    // property.
    View field = TextField(std::move(placeholder), std::move(text), std::move(onChange), std::move(onSubmit));
    auto node = std::make_shared<Node>(field.node());
    // Copying the node copies just the pointer to its properties, and those are const. They need a
    // copy of their own before `bordered` can be changed; the new set then takes the place of the
    // shared one in the new node.
    auto control = std::make_shared<ControlProps>(*node->control);
    control->bordered = false;
    node->control = std::move(control);
    return View(std::move(node));
}
// Has no placeholder and no submit action: both are passed empty, so code that reads them must
// cope with an empty function.
View TextEditor(std::string text, std::function<void(const std::string&)> onChange) {
    return textInput(Kind::textEditor, {}, std::move(text), std::move(onChange), {}, false);
}

View ScrollView(Axis axis, View content) {
    Node node;
    node.kind = Kind::scroll;
    node.axis = axis;
    node.children = {std::move(content)};
    // Content that is longer than the view would otherwise be drawn outside its bounds. This is
    // the same field as `clipped()`, set on the scroll node from the start.
    node.decoration.clips = true;
    return make(std::move(node));
}
// Takes the children as one flat list; rows are not formed here but follow from the number of
// columns at layout.
View Grid(std::vector<GridColumn> columns, double spacing, std::vector<View> children) {
    Node node;
    node.kind = Kind::grid;
    node.columns = std::move(columns);
    node.spacing = spacing;
    node.children = std::move(children);
    return make(std::move(node));
}
// The specification is moved behind a pointer to const, so modifiers that copy the node, such as
// `opacity` on a held chart, leave its data where it is.
View Chart(ChartSpec spec) {
    Node node;
    node.kind = Kind::chart;
    node.chart = std::make_shared<const ChartSpec>(std::move(spec));
    return make(std::move(node));
}
// Shares ownership of the drawer, which therefore lives as long as a node refers to it, even after
// the caller has let go. It is const here, so the tree does not change it.
View Canvas(std::shared_ptr<const CanvasDrawer> drawer) {
    Node node;
    node.kind = Kind::canvas;
    node.canvas = std::move(drawer);
    return make(std::move(node));
}

} // namespace harbex::ui
