/*
 * Looks up nodes in a scene's presentation tree and plays pointer, scroll and text input into that
 * scene. A lookup hands back just the node's key, and later calls resolve it against the tree as
 * it then stands. Pointer gestures turn the key into a point through centre and send the scene
 * that point, while text input goes by key. The clock moves within a gesture where its timing
 * matters, otherwise the caller advances it.
 */
#include "UI/Qt/Inspector.h"

#include "UI/Qt/DrawnGeometry.h"

#include <stdexcept>

namespace harbex::ui {

namespace {

// The whole string must be equal, not a part of it. A text field also matches by its placeholder,
// even while it holds other text.
bool showsText(const LayoutNode& node, const std::string& text) {
    const Node& n = *node.node;
    if (n.kind == Kind::text)
        return n.text.string == text;
    if (n.control && (n.kind == Kind::toggle || n.kind == Kind::stepper || n.kind == Kind::textField))
        return n.control->text == text || (n.kind == Kind::textField && n.control->placeholder == text);
    return false;
}

} // namespace

// scene_ reads owned in the initializer list, which works because owned is declared first in the
// class.
Inspector::Inspector(View view, Size size)
    : owned(std::make_unique<Scene>([view] { return view; }, size)), scene_(owned.get()) {}

std::optional<Element> Inspector::first(const std::function<bool(const LayoutNode&)>& match) {
    std::optional<Element> found;
    visit(scene_->presentation(), [&](const LayoutNode& node) {
        // Guards the first match should the visit go on to other nodes after a false result.
        if (found)
            return false;
        if (match(node))
            found = Element{node.key};
        return !found;
    });
    return found;
}

std::optional<Element> Inspector::find(const std::string& text) {
    return first([&](const LayoutNode& node) { return showsText(node, text); });
}

std::optional<Element> Inspector::find(const TestId& id) {
    return first([&](const LayoutNode& node) { return node.node->testIdentity == id.value; });
}

std::optional<Element> Inspector::find(const SymbolName& symbol) {
    return first([&](const LayoutNode& node) {
        return node.node->kind == Kind::image && node.node->image.source == ImageProps::Source::symbol &&
               node.node->image.name == symbol.value;
    });
}

std::vector<Element> Inspector::findAll(const std::string& text) {
    std::vector<Element> all;
    visit(scene_->presentation(), [&](const LayoutNode& node) {
        if (showsText(node, text))
            all.push_back({node.key});
        // Going on below a match too lets nested nodes with the same text be collected.
        return true;
    });
    return all;
}

Element Inspector::get(const std::string& text) {
    if (auto found = find(text))
        return *found;
    throw std::runtime_error("No node shows the text \"" + text + "\".");
}
Element Inspector::get(const TestId& id) {
    if (auto found = find(id))
        return *found;
    throw std::runtime_error("No node has the test id \"" + id.value + "\".");
}
Element Inspector::get(const SymbolName& symbol) {
    if (auto found = find(symbol))
        return *found;
    throw std::runtime_error("No node shows the symbol \"" + symbol.value + "\".");
}

// The reference points into the scene's tree, so fetch it again after input or a clock step that
// may rebuild it.
const LayoutNode& Inspector::node(const Element& element) {
    if (const LayoutNode* found = findByKey(scene_->presentation(), element.key))
        return *found;
    throw std::runtime_error("The node " + element.key + " is no longer in the tree.");
}

bool Inspector::exists(const Element& element) { return findByKey(scene_->presentation(), element.key) != nullptr; }

// A declared opacity of 0.8 with an animated 0.5 gives 0.4.
double Inspector::opacity(const Element& element) {
    const LayoutNode& ln = node(element);
    return ln.node->decoration.opacity * ln.animatedOpacity;
}

// Where the node is drawn: scales and rotations on the way from the root move it from its frame.
Point Inspector::centre(const Element& element) {
    const auto path = pathTo(scene_->presentation(), element.key);
    // With an empty path, frame goes through node, which throws with the key if the element is
    // gone.
    return path.empty() ? frame(element).center() : drawnFrame(path).center();
}

void Inspector::tap(const Element& element) {
    // Measured once, so press and release share a point even if hovering shifts the layout.
    const Point at = centre(element);
    scene_->pointerMoved(at);
    scene_->pointerDown(at);
    scene_->pointerUp(at);
}

void Inspector::doubleTap(const Element& element) {
    tap(element);
    scene_->advance(0.1);
    // The centre is measured afresh here, so the second tap follows an element that the first one
    // moved, and throws if it removed it.
    tap(element);
}

void Inspector::longPress(const Element& element, double seconds) {
    const Point at = centre(element);
    scene_->pointerDown(at);
    scene_->advance(seconds);
    scene_->pointerUp(at);
}

void Inspector::rightClick(const Element& element) { scene_->pointerDown(centre(element), PointerButton::secondary); }

void Inspector::hover(const Element& element) { scene_->pointerMoved(centre(element)); }

void Inspector::scroll(const Element& element, double dx, double dy) { scene_->scroll(centre(element), dx, dy); }

// The scene gets the complete new text rather than the added part: typing "c" into "ab" sends
// "abc", or just "c" when all is selected.
void Inspector::type(const Element& element, const std::string& text) {
    const LayoutNode& ln = node(element);
    // A field whose whole text is selected replaces it, as an editor does.
    const std::string current =
        ln.node->control && !scene_->isAllSelected(element.key) ? ln.node->control->text : std::string();
    scene_->textChanged(element.key, current + text);
}

void Inspector::submit(const Element& element) { scene_->textSubmitted(element.key); }

void Inspector::drag(const Element& from, const Element& to) {
    // Both ends are measured before the press, so layout changes during the drag do not move the
    // destination.
    const Point start = centre(from), end = centre(to);
    scene_->pointerMoved(start);
    scene_->pointerDown(start);
    // Two steps, as a real pointer passes through intermediate positions.
    scene_->pointerMoved({(start.x + end.x) / 2, (start.y + end.y) / 2});
    scene_->pointerMoved(end);
    scene_->pointerUp(end);
}

bool Inspector::dropFromOutside(const Element& target, const DragPayload& payload) {
    const Point at = centre(target);
    scene_->dragMoved(at, payload);
    return scene_->drop(at, payload);
}

void Inspector::dragAlong(const Element& from, const std::vector<Point>& points) {
    const Point start = centre(from);
    scene_->pointerMoved(start);
    scene_->pointerDown(start);
    for (const Point& point : points)
        scene_->pointerMoved(point);
    // Without points this is a press and release in place, and back() is not called on an empty
    // vector.
    scene_->pointerUp(points.empty() ? start : points.back());
}

std::vector<std::optional<DropOperation>> Inspector::dragFromOutside(const DragPayload& payload,
                                                                     const std::vector<Point>& points) {
    std::vector<std::optional<DropOperation>> proposals;
    for (const Point& point : points) {
        scene_->dragMoved(point, payload);
        // Read after each move, before the next one can change it, so the results line up with the
        // points.
        proposals.push_back(scene_->dropOperation());
    }
    return proposals;
}

// The point stays fixed while the content moves. The defaults send five changes, 5 × (dx, dy) in
// total, over six intervals or 0.1 seconds, the last interval passing before the end phase.
void Inspector::swipe(const Element& element, double dx, double dy, int steps, double interval) {
    const Point at = centre(element);
    scene_->scroll(at, ScrollEvent{0, 0, ScrollPhase::began, true});
    for (int i = 0; i < steps; ++i) {
        scene_->advance(interval);
        scene_->scroll(at, ScrollEvent{dx, dy, ScrollPhase::changed, true});
    }
    scene_->advance(interval);
    scene_->scroll(at, ScrollEvent{0, 0, ScrollPhase::ended, true});
}

// Returns quietly if the scene is still animating at the limit. A limit of zero runs no frame.
void Inspector::settle(double limit) {
    for (double t = 0; t < limit && scene_->isAnimating(); t += 1.0 / 60)
        scene_->advance(1.0 / 60);
}

std::string Inspector::scrollKey(const Element& element) {
    std::string key;
    visit(node(element), [&](const LayoutNode& inner) {
        // The visit starts at the element itself, so its own scroll view wins over nested ones.
        // The empty key doubles as the "not found yet" mark.
        if (key.empty() && inner.node->kind == Kind::scroll)
            key = inner.key;
        return key.empty();
    });
    if (key.empty())
        throw std::runtime_error("No scroll view at " + element.key + ".");
    return key;
}

Point Inspector::scrollOffset(const Element& element) { return scene_->scrollGeometry(scrollKey(element)).offset; }

ScrollGeometry Inspector::scrollGeometry(const Element& element) { return scene_->scrollGeometry(scrollKey(element)); }

} // namespace harbex::ui
