#pragma once

#include "Dock/Menus/DockMenuModel.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harbex {

// The behaviour of an open dock menu without its windows: which levels are
// open, the submenu open delay and close grace on the main queue's clock, the
// pointer trail that keeps a submenu open while the pointer heads into it, and
// the keyboard. The views feed it pointer and key events and draw its levels.
// Main thread only.
class DockMenuPresenterState {
public:
    static constexpr double openDelay = 0.15;
    static constexpr double closeGrace = 0.3;

    enum class Key { up, down, left, right, choose, escape, other };

    struct Submenu {
        int rowID = 0;
        std::unique_ptr<DockMenuModel> model;
        Rect frame; // the panel, in screen coordinates
    };

    DockMenuPresenterState() = default;
    DockMenuPresenterState(const DockMenuPresenterState&) = delete;
    DockMenuPresenterState& operator=(const DockMenuPresenterState&) = delete;
    // The pending open and close hold this state; they end with it.
    ~DockMenuPresenterState() {
        openWork.cancel();
        closeWork.cancel();
    }

    // Where the panel of a submenu opened from `rowID` of `level` goes.
    std::function<Rect(int level, int rowID)> placeSubmenu = [](int, int) { return Rect{}; };
    // After the menu closed for whatever reason.
    std::function<void()> onClose = [] {};
    // After a submenu level opened or closed (by hover, keys or a timer).
    std::function<void()> onLevelsChanged = [] {};

    void open(std::shared_ptr<const DockMenu> menu, bool optionHeld = false);
    void close();
    bool isOpen() const { return root != nullptr; }

    DockMenuModel* model(int level);
    int openSubmenuCount() const { return static_cast<int>(submenus.size()); }
    const Submenu* submenu(int level) const;

    // From the rows and the event monitors.
    void pointerEntered(int level, int rowID);
    void pointerMoved(Point screenPoint);
    void clickedOutside() { close(); }
    // Answers whether the key was consumed.
    bool key(Key key);

    bool isHeading(const Rect& panel) const;

    // The Option key went down or up: every open level shows or hides its
    // alternates. Answers the levels whose rows changed, root first.
    std::vector<int> showAlternates(bool optionHeld);
    // A submenu's panel moved or changed size (the heading test reads it).
    void setSubmenuFrame(int level, const Rect& frame);

private:
    void wire(DockMenuModel& model, int level);
    void choose(const DockMenuRow& row, int level);
    void hovered(const DockMenuRow& row, int level);
    void openSubmenu(const DockMenuRow& row, int level);
    void closeSubmenus(int fromLevel);

    std::unique_ptr<DockMenuModel> root;
    std::vector<Submenu> submenus;
    std::deque<Point> trail;
    TaskHandle openWork;
    TaskHandle closeWork;
};

} // namespace harbex
