#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PlatformWorld.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// What the dock replaces, under "dockMode". Anything but the two other names
// (a missing key included) reads as `replace`.
enum class DockMode { widgetsOnly, alongside, replace };

inline std::string_view rawValue(DockMode mode) {
    switch (mode) {
    case DockMode::widgetsOnly: return "widgetsOnly"; // a value, not a settings key
    case DockMode::alongside: return "alongside";
    case DockMode::replace: return "replace";
    }
    return "replace";
}

namespace DockModes {
inline constexpr std::array<DockMode, 3> allCases{DockMode::widgetsOnly, DockMode::alongside, DockMode::replace};

// Whether a macOS Dock stands beside ours to hide, mirror or keep clear of:
// the demo world's. The user's own desktop has none.
inline bool besideMacDock() { return !PlatformWorld::isDesktop(); }

// "mirrorMacDock" is on and there is a macOS Dock to mirror.
inline bool mirrorsMacDock() { return besideMacDock() && DockSettings::mirrorMacDock.get(*UserDefaults::standard()); }

// Without a macOS Dock beside ours, "alongside" is the full dock, as is "replace".
inline DockMode current() {
    const auto text = DockSettings::dockMode.string(*UserDefaults::standard());
    if (text == "widgetsOnly") // a value, not a settings key
        return DockMode::widgetsOnly;
    if (text == "alongside" && besideMacDock())
        return DockMode::alongside;
    return DockMode::replace;
}

// The modes a picker offers, in the pickers' order: widgets only, then the
// full dock, beside the macOS Dock when there is one and in its place.
inline std::vector<DockMode> offered() {
    if (!besideMacDock())
        return {DockMode::widgetsOnly, DockMode::replace};
    return {DockMode::widgetsOnly, DockMode::alongside, DockMode::replace};
}

// What a mode does where no macOS Dock stands beside ours; nullopt beside one,
// where each picker describes it in its own words.
inline std::optional<std::string> desktopDescription(DockMode mode) {
    if (besideMacDock())
        return std::nullopt;
    if (mode == DockMode::widgetsOnly)
        return "A strip of widgets alone, without apps or Trash, beside the desktop's own panels.";
    return "A full dock with apps, profiles, widgets and Trash. The desktop's own panels stay as they are.";
}

// A mode's name in pickers and menus.
inline std::string title(DockMode mode) {
    switch (mode) {
    case DockMode::widgetsOnly: return "Widgets Only";
    case DockMode::alongside: return "Alongside macOS Dock";
    case DockMode::replace: return besideMacDock() ? "Replace macOS Dock" : "Full Dock";
    }
    return "";
}

inline void setCurrent(DockMode mode) {
    DockSettings::dockMode.set(*UserDefaults::standard(), std::string(rawValue(mode)));
}

// Brings the Bool keys of earlier versions over to "dockMode"; run by DockDefaults::registerDefaults().
void migrateLegacyFlags();
} // namespace DockModes

} // namespace harbex
