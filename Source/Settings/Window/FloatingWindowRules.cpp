#include "Settings/Window/FloatingWindowRules.h"

#include <algorithm>

namespace harbex::FloatingWindowRules {

namespace {

using Role = FloatingWindowFacts::Role;

bool keepsItsLevel(const FloatingWindowFacts& window) {
    switch (window.role) {
    case Role::setupAssistant:
        // The assistant never moves while it floats; below the normal level it is an ordinary window.
        if (window.visible && window.level > 0)
            return true;
        break;
    case Role::dockPanel:
    case Role::widgetPopup:
    case Role::settings:
    case Role::follower: return true;
    case Role::ordinary: break;
    }
    // Sheets and child windows move with their parents; menus and popovers have levels of their own.
    return window.isSheet || window.isChild || window.className.find("Menu") != std::string::npos ||
           window.className.find("Popover") != std::string::npos;
}

bool floats(const FloatingWindowFacts& window) {
    return window.visible && window.level > 0 &&
           (window.role == Role::settings || window.role == Role::widgetPopup || window.role == Role::setupAssistant);
}

} // namespace

std::optional<int> liftedLevel(const FloatingWindowFacts& window, const std::vector<FloatingWindowFacts>& others) {
    if (keepsItsLevel(window))
        return std::nullopt;
    std::optional<int> highest;
    for (const auto& other : others)
        if (floats(other))
            highest = std::max(highest.value_or(other.level), other.level);
    if (!highest || *highest < window.level)
        return std::nullopt;
    return *highest + 1;
}

} // namespace harbex::FloatingWindowRules
