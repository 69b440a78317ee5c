#pragma once

// What a screen reader sees of a laid-out tree: elements with a role, a name,
// a value, states and actions, in reading order. Controls, texts, tappable
// views and views with an accessibility label are elements; stacks, frames
// and other layout nodes only pass their elements on to their parent's.

#include "UI/Qt/Layout.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

// Roles beyond the ones views can ask for: the built-in controls that have no modifier role.
enum class AccessibleKind {
    button,
    toggle,
    slider,
    text,
    textField,
    textEditor,
    image,
    list,
    listItem,
    menu,
    menuItem,
    group,
    radioButton,
    comboBox,
    spinBox,
    progress,
};

struct AccessibleElement {
    std::string key; // the node it stands for: stays the same while the node keeps its identity
    AccessibleKind kind = AccessibleKind::group;
    std::string name, value, description;
    Rect frame; // as drawn, in the scene's coordinates
    bool enabled = true;
    bool checkable = false, checked = false;
    bool focusable = false, focused = false;
    bool selected = false;
    // Sliders, steppers and progress: the number behind the value text.
    std::optional<double> current, minimum, maximum, step;
    // What assistive technology may do; absent actions are not offered.
    std::function<void()> press, increment, decrement, showMenu, focus;
    std::function<void(double)> setValue; // sliders: set the number itself
    std::vector<AccessibleElement> children;

    const AccessibleElement* find(const std::string& elementKey) const;
};

struct AccessibilityContext {
    std::string focusedField; // the key of the text field that has keyboard focus
    // Pops up a menu at a point of the scene (a menu picker, a context menu).
    std::function<void(const std::vector<MenuItem>&, Point)> showMenu;
    // Gives a text field keyboard focus.
    std::function<void(const std::string& key)> focusField;
};

// The elements of a laid-out tree, under one root element for the whole tree.
AccessibleElement accessibilityTree(const LayoutNode& root, const AccessibilityContext& context = {});

// The value a slider reads out: its position in its range as a whole percentage.
std::string percentText(double value, double minimum, double maximum);

} // namespace harbex::ui
