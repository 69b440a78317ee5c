#pragma once

// What a screen reader reads and does on a view.

#include <functional>
#include <optional>
#include <string>

namespace harbex::ui {

// What an element is to a screen reader, where the view's own kind does not say it.
// Containers (list, menu, group) keep the elements inside them as their children;
// the other roles make one element of everything inside.
enum class AccessibilityRole { button, toggle, slider, text, textField, image, list, listItem, menu, menuItem, group };

struct AccessibilityProps {
    std::string label;                // the name read out, in place of the one the content gives
    std::optional<std::string> value; // the value read out ("40 percent", "On")
    std::optional<AccessibilityRole> role;
    bool hidden = false;                        // neither this view nor anything inside it is read out
    std::function<void()> increment, decrement; // an adjustable element (a slider of the view's own)
};

} // namespace harbex::ui
