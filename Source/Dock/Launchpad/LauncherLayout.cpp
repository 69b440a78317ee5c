/*
 * Works out the launcher card's size and looks up category symbols, keeping nothing between calls.
 * The fit measures the card its settings ask for, takes off rows, then shrinks the icons,
 * measuring again after each change because cells and hover room depend on both. The last
 * measurement is clamped into the returned size.
 */
#include "Dock/Launchpad/LauncherLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace harbex {

namespace {

struct Derived {
    double width = 0, height = 0, rx = 0, ry = 0;
};

double cellWidth(double icon) { return std::max(icon + 14, 72.0); }
double cellHeight(double icon) { return icon + 42; }

Derived measure(const LauncherLayout::Settings& s, int rows, bool pinned, bool sidebar) {
    const double cw = cellWidth(s.icon);
    const double ch = cellHeight(s.icon);
    const double pinnedRow = pinned ? ch - 21 + 25 : 0;
    const double side = sidebar ? LauncherLayout::sidebarWidth : 0;
    const double hv = std::max(s.hover, s.icon);
    Derived d;
    // A hovered icon needs room only where it outgrows its cell: icon 80 and hover 92 give a 94
    // wide cell, so no extra width, but 6 points of height.
    d.rx = std::ceil(std::max((hv - cw) / 2, 0.0));
    d.ry = std::ceil(std::max((hv - s.icon) / 2, 0.0));
    d.width = side + cw * s.columns + s.spacing * (s.columns - 1) + 2 * d.rx + 12 + 36;
    d.height = 68 + pinnedRow + d.ry + ch * rows + s.spacing * (rows - 1) + 36;
    return d;
}

} // namespace

LauncherLayout::Fit LauncherLayout::fit(Settings s, Size limit, bool pinned, bool sidebar) {
    int rows = s.rows;
    Derived d = measure(s, rows, pinned, sidebar);
    while (d.height > limit.height && rows > 2) {
        --rows;
        d = measure(s, rows, pinned, sidebar);
    }
    // One scaling rarely suffices, since the fixed parts don't shrink: a 964 wide card under a
    // limit of 800 takes an 80 point icon to about 66, yet still measures about 869. Later passes
    // close in on the limit.
    for (int pass = 0; pass < 4; ++pass) {
        if (d.width <= limit.width && d.height <= limit.height)
            continue;
        const double scale = std::min(limit.width / d.width, limit.height / d.height);
        s.icon *= scale;
        s.hover *= scale;
        d = measure(s, rows, pinned, sidebar);
    }
    Fit result;
    // The limit is applied last, so it wins over the minimum card when the two conflict.
    result.size = {std::min(limit.width, std::max(d.width, minimumCard.width)),
                   std::min(limit.height, std::max(d.height, minimumCard.height))};
    result.cell = {cellWidth(s.icon), cellHeight(s.icon)};
    result.rows = rows;
    result.room = {d.rx, d.ry};
    return result;
}

double LauncherLayout::fittedHover(double icon, double hoverSetting) {
    // The divisor is kept at 1 or more, so a zero icon size cannot divide by zero.
    const double d = icon > 1 ? icon : 1;
    return icon * (std::max(hoverSetting / d - 1, 0.1) + 1);
}

std::string LauncherCategories::symbol(const std::string& title) {
    static const std::array<std::pair<const char*, const char*>, 22> symbols{{
        {"Developer Tools", "hammer"},
        {"Utilities", "wrench.and.screwdriver"},
        {"Productivity", "checklist"},
        {"Social Networking", "bubble.left.and.bubble.right"},
        {"News", "newspaper"},
        {"Reference", "newspaper"},
        {"Games", "gamecontroller"},
        {"Graphics & Design", "paintbrush"},
        {"Photography", "camera"},
        {"Video", "film"},
        {"Music", "music.note"},
        {"Business", "briefcase"},
        {"Finance", "dollarsign.circle"},
        {"Education", "graduationcap"},
        {"Entertainment", "popcorn"},
        {"Health & Fitness", "heart"},
        {"Lifestyle", "leaf"},
        {"Medical", "cross.case"},
        {"Sports", "sportscourt"},
        {"Travel", "airplane"},
        {"Weather", "cloud.sun"},
        {"Other", "ellipsis.circle"},
    }};
    for (const auto& [name, symbol] : symbols) {
        if (title == name)
            return symbol;
    }
    return "folder";
}

} // namespace harbex
