#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/UserDefaults.h"

#include <array>
#include <string_view>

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
inline constexpr const char* key = DockSettings::dockMode.name;
inline constexpr std::array<DockMode, 3> allCases{DockMode::widgetsOnly, DockMode::alongside, DockMode::replace};

inline DockMode current() {
    const auto text = UserDefaults::standard()->string(key);
    if (text == "widgetsOnly") // a value, not a settings key
        return DockMode::widgetsOnly;
    if (text == "alongside")
        return DockMode::alongside;
    return DockMode::replace;
}

inline void setCurrent(DockMode mode) { UserDefaults::standard()->set(key, std::string(rawValue(mode))); }

// Brings the Bool keys of earlier versions over to "dockMode"; run by DockDefaults::registerDefaults().
void migrateLegacyFlags();
} // namespace DockModes

} // namespace harbex
