#pragma once

#include "Foundation/Color.h"
#include "Foundation/Geometry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

enum class MenuItemState { off, on, mixed };

// The keys held with a menu item's key equivalent, as flags.
namespace MenuKey {
inline constexpr unsigned command = 1; // the desktop's own shortcut key: Control here
inline constexpr unsigned control = 2;
inline constexpr unsigned option = 4; // Alt
inline constexpr unsigned shift = 8;
} // namespace MenuKey

// One entry of a menu, built from a closure. A separator has no title.
struct MenuItem {
    std::string title;
    std::function<void()> action;
    std::string image; // a symbol name
    MenuItemState state = MenuItemState::off;
    bool enabled = true;
    std::vector<MenuItem> submenu;
    std::string keyEquivalent;
    unsigned keyModifiers = MenuKey::command;
    bool isSeparator = false;
    std::optional<Color> imageColor; // a profile's dot in its colour, drawn in place of the symbol

    // The chord as a menu writes it ("Ctrl+Alt+1", "Ctrl+Q"); empty without a key.
    std::string keyEquivalentText() const {
        if (keyEquivalent.empty())
            return {};
        std::string text;
        if (keyModifiers & (MenuKey::command | MenuKey::control))
            text += "Ctrl+";
        if (keyModifiers & MenuKey::option)
            text += "Alt+";
        if (keyModifiers & MenuKey::shift)
            text += "Shift+";
        for (char c : keyEquivalent)
            text += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        return text;
    }

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
    MenuItem checked(bool on) const {
        MenuItem m = *this;
        m.state = on ? MenuItemState::on : MenuItemState::off;
        return m;
    }
    MenuItem disabled(bool isDisabled = true) const {
        MenuItem m = *this;
        m.enabled = !isDisabled;
        return m;
    }
    MenuItem withImage(std::string symbol) const {
        MenuItem m = *this;
        m.image = std::move(symbol);
        return m;
    }
};

// Shows menus. The Qt presenter pops up a real menu; the recording presenter
// keeps the last menu so that a test can read it and choose an item.
class MenuPresenter {
public:
    virtual ~MenuPresenter() = default;
    // `location` is in screen coordinates (points). Returns once the menu has closed.
    virtual void popUp(const std::vector<MenuItem>& items, Point location) = 0;
};

class RecordingMenuPresenter final : public MenuPresenter {
public:
    void popUp(const std::vector<MenuItem>& items, Point location) override;

    const std::vector<MenuItem>& lastMenu() const { return menu; }
    std::optional<Point> lastLocation() const { return location_; }
    int presentationCount() const { return count; }
    // Runs the action of the item at `path` ("Sort By/Name"); false when it is
    // missing, a separator, a submenu or disabled.
    bool choose(const std::string& path);
    // The titles of one level, separators as "-".
    std::vector<std::string> titles(const std::string& submenuPath = {}) const;
    const MenuItem* find(const std::string& path) const;

private:
    std::vector<MenuItem> menu;
    std::optional<Point> location_;
    int count = 0;
};

} // namespace harbex::ui
