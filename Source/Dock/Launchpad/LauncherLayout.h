#pragma once

#include "Foundation/Geometry.h"

#include <string>

namespace harbex {

// What the card publishes to the launcher's views once it has fitted itself.
struct LauncherCardMetrics {
    Size card{900, 500}; // the card's width and the height of its content area
    Size cell{100, 130};
    int rows = 4;
    double capsule = 560; // the title bar's width
    bool sidebar = true;
    Size hoverRoom{0, 0};

    bool operator==(const LauncherCardMetrics&) const = default;
};

// The launcher card's size from its grid settings and the room it has. Pure.
namespace LauncherLayout {

struct Settings {
    int columns = 7;
    int rows = 3;
    double icon = 80;  // points
    double hover = 92; // points, a hovered icon
    double spacing = 6;
};

struct Fit {
    Size size;
    Size cell;
    int rows = 0;
    Size room; // what a hovered icon needs beyond its cell
};

inline constexpr double sidebarWidth = 222;
inline constexpr Size minimumCard{640, 380};

// Rows come off (down to 2) until the height fits, then four passes scale the
// icon and hover sizes; spacing, margins and the sidebar never scale.
Fit fit(Settings settings, Size limit, bool pinned, bool sidebar);

// The hover size the card fits for: at least 1.1 × the icon.
double fittedHover(double icon, double hoverSetting);

} // namespace LauncherLayout

namespace LauncherCategories {
// The sidebar's symbol for a category title; "folder" for any other title.
std::string symbol(const std::string& title);
} // namespace LauncherCategories

} // namespace harbex
