#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What the floating-window rule needs to know of one of the application's windows.
struct FloatingWindowFacts {
    enum class Role {
        ordinary,       // an alert, an open or save panel, the colour panel, any other window
        setupAssistant, // the onboarding window
        dockPanel,
        widgetPopup,
        settings,
        follower, // a window that behaves like settings (What's New, feedback…)
    };
    Role role = Role::ordinary;
    bool visible = false;
    int level = 0;        // window level; 0 is the normal level
    bool isSheet = false; // attached to another window as a sheet
    bool isChild = false; // has a parent window
    std::string className;
};

// Ordinary windows of the application must stay usable while its own windows
// float: an alert that becomes key while settings stands above the dock would
// otherwise open behind it.
namespace FloatingWindowRules {

// The level `window` must take when it becomes key, given the application's
// other windows; none when it keeps its level. The floating windows it must
// stand above are the visible settings window, widget popups and setup
// assistant above the normal level.
std::optional<int> liftedLevel(const FloatingWindowFacts& window, const std::vector<FloatingWindowFacts>& others);

} // namespace FloatingWindowRules

} // namespace harbex
