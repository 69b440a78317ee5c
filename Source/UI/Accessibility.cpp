/*
 * Each modifier hands a small setter to one helper, which applies it to a copy of the view's
 * properties and wraps the copied node in a new view. Chained modifiers therefore add up, and
 * repeating one replaces its earlier value.
 */
#include "UI/View.h"

// The accessibility modifiers: each copies the node with one more fact for screen readers.

namespace harbex::ui {

namespace {

View withAccessibility(const View& view, const std::function<void(AccessibilityProps&)>& change) {
    Node copy = view.node();
    // The stored properties are const and may be shared with other node copies, so the change is
    // made on a copy; a node without any starts from the defaults.
    AccessibilityProps props = copy.accessibility ? *copy.accessibility : AccessibilityProps{};
    change(props);
    copy.accessibility = std::make_shared<const AccessibilityProps>(std::move(props));
    return View(std::make_shared<const Node>(std::move(copy)));
}

} // namespace

View View::accessibilityLabel(std::string label) const {
    return withAccessibility(*this, [&](AccessibilityProps& a) { a.label = std::move(label); });
}

View View::accessibilityValue(std::string value) const {
    return withAccessibility(*this, [&](AccessibilityProps& a) { a.value = std::move(value); });
}

View View::accessibilityRole(AccessibilityRole role) const {
    return withAccessibility(*this, [&](AccessibilityProps& a) { a.role = role; });
}

View View::accessibilityHidden(bool hidden) const {
    return withAccessibility(*this, [&](AccessibilityProps& a) { a.hidden = hidden; });
}

View View::accessibilityAdjustable(std::function<void()> increment, std::function<void()> decrement) const {
    return withAccessibility(*this, [&](AccessibilityProps& a) {
        a.increment = std::move(increment);
        a.decrement = std::move(decrement);
    });
}

} // namespace harbex::ui
