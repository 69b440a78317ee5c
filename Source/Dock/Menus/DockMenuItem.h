#pragma once

#include "Foundation/Color.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

enum class DockMenuItemState { off, on, mixed };

// One entry of a dock menu. A separator has no title and no action; an
// alternate stands in for the entry before it while Option is held.
struct DockMenuItem {
    std::string title;
    std::function<void()> action;
    std::string image;               // a symbol name, or empty
    std::optional<Color> imageColor; // the image in this colour (a profile's dot), else the row's
    DockMenuItemState state = DockMenuItemState::off;
    bool enabled = true;
    bool hidden = false;
    bool isAlternate = false;
    bool isSeparator = false;
    std::vector<DockMenuItem> submenu;
    std::string keyEquivalent; // with Control-Option; shown by nobody yet

    static DockMenuItem separator() {
        DockMenuItem item;
        item.isSeparator = true;
        return item;
    }
    bool hasSubmenu() const { return !submenu.empty(); }
};

using DockMenu = std::vector<DockMenuItem>;

} // namespace harbex
