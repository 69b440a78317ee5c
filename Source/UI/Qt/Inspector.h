#pragma once

#include "UI/Qt/Scene.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

struct TestId {
    std::string value;
};
struct SymbolName {
    std::string value;
};

// A node found by the inspector, looked up again by identity at every use so
// that it follows the tree through rebuilds.
struct Element {
    std::string key;
};

// Finds nodes and drives a scene through the same event paths as the renderer.
// Tests run it with Qt's offscreen platform (text is measured with real fonts).
class Inspector {
public:
    explicit Inspector(Scene& scene) : scene_(&scene) {}
    // A bare inspector over a view laid out in `size`.
    Inspector(View view, Size size);

    Scene& scene() { return *scene_; }

    std::optional<Element> find(const std::string& text);
    std::optional<Element> find(const TestId& id);
    std::optional<Element> find(const SymbolName& symbol);
    std::vector<Element> findAll(const std::string& text);
    // Like find, but a test that names a missing node fails with the name in the message.
    Element get(const std::string& text);
    Element get(const TestId& id);
    Element get(const SymbolName& symbol);

    const LayoutNode& node(const Element& element);
    Rect frame(const Element& element) { return node(element).frame; }
    bool isEnabled(const Element& element) { return !node(element).environment.disabled; }
    Font font(const Element& element) { return node(element).environment.font; }
    Color foreground(const Element& element) {
        return node(element).environment.foreground.resolved(node(element).environment.scheme);
    }
    double opacity(const Element& element);
    bool exists(const Element& element);

    void tap(const Element& element);
    void doubleTap(const Element& element);
    void longPress(const Element& element, double seconds = 0.6);
    void rightClick(const Element& element);
    void hover(const Element& element);
    void hoverAt(Point location) { scene_->pointerMoved(location); }
    void unhover() { scene_->pointerExited(); }
    void scroll(const Element& element, double dx, double dy);
    void type(const Element& element, const std::string& text);
    void submit(const Element& element);
    void drag(const Element& from, const Element& to);
    bool dropFromOutside(const Element& target, const DragPayload& payload);
    bool press(const KeyboardShortcut& shortcut) { return scene_->keyPressed(shortcut); }

    // Advances the scene's frame clock (animations, long presses).
    void advance(double seconds) { scene_->advance(seconds); }

    // Drag and drop, scrolling and keys.
    void setModifiers(KeyModifier modifiers) { scene_->setModifiers(modifiers); }
    // Presses `from`, moves through `points` (scene coordinates) and releases at the last one.
    void dragAlong(const Element& from, const std::vector<Point>& points);
    // A drag from another program through `points`: what the target under each proposes (none: no target).
    std::vector<std::optional<DropOperation>> dragFromOutside(const DragPayload& payload,
                                                              const std::vector<Point>& points);
    bool pressKey(const KeyPress& press) { return scene_->keyPressed(press); }
    void focus(const Element& field) { scene_->fieldFocusChanged(field.key, true); }
    void unfocus(const Element& field) { scene_->fieldFocusChanged(field.key, false); }
    bool isFocused(const Element& field) { return scene_->focusedField() == field.key; }
    // A wheel turn (no phases) over `element`.
    void wheel(const Element& element, double dx, double dy) { scroll(element, dx, dy); }
    // A trackpad swipe over `element`: began, `steps` changes of (dx, dy) `interval` seconds apart, ended.
    void swipe(const Element& element, double dx, double dy, int steps = 5, double interval = 1.0 / 60);
    // Runs the frame clock at 60 Hz until nothing moves (at most `limit` seconds).
    void settle(double limit = 5);
    // The scroll view at or inside `element`.
    std::string scrollKey(const Element& element);
    Point scrollOffset(const Element& element);
    ScrollGeometry scrollGeometry(const Element& element);

private:
    std::optional<Element> first(const std::function<bool(const LayoutNode&)>& match);
    Point centre(const Element& element);

    std::unique_ptr<Scene> owned;
    Scene* scene_;
};

} // namespace harbex::ui
