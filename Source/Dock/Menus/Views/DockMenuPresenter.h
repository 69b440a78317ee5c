#pragma once

#include "Dock/Menus/DockMenuPresenterState.h"
#include "Dock/Menus/Views/DockMenuContent.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Look/DockPlacement.h"
#include "UI/Paint.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace harbex {

namespace ui {
class Panel;
}
class DockSlotMenus;
struct DockSlot;

// Shows the dock's context menus as the dock's own windows, so that they look
// the same everywhere: the root level beside the clicked tile with an arrow
// pointing at it, every submenu in a panel beside its parent row, all at the
// pop-up menu level. The hover timing, keys and levels are DockMenuPresenterState's;
// this part keeps the windows in step with it and catches, while a menu is
// open, the clicks elsewhere (which close it), the keys and the Option key.
// One menu at a time; main thread only.
class DockMenuPresenter {
public:
    static constexpr double levelKeeperInterval = 0.1; // seconds
    static constexpr double anchorGap = 6;             // points between the tile and the arrow's tip

    static DockMenuPresenter& shared();

    DockMenuPresenter();
    ~DockMenuPresenter();
    DockMenuPresenter(const DockMenuPresenter&) = delete;
    DockMenuPresenter& operator=(const DockMenuPresenter&) = delete;

    // Shows `menu` beside `anchor` (the clicked tile's frame, screen points) on
    // the side that faces the screen's interior for a dock at `placement`.
    // Replaces an open menu; an empty menu closes it and shows nothing.
    void show(DockMenu menu, const Rect& anchor, DockPlacement placement);
    // The dock's entry point: the menu of `slot`, built now from the live dock,
    // at the tile's frame. Answers whether a menu opened.
    bool present(DockSlotMenus& menus, const DockSlot& slot, const Rect& anchor, DockPlacement placement,
                 std::function<void()> openLauncher = {});
    // The empty bar's menu at the point clicked.
    bool presentBarMenu(DockSlotMenus& menus, Point at, DockPlacement placement);
    void close();

    // True from the moment a menu shows until it closes: meanwhile the dock
    // neither hides itself nor shows previews.
    Published<bool> isOpen{false};
    // None: the desktop's appearance (ui::appearanceScheme) as each menu opens.
    std::optional<ui::ColorScheme> scheme;
    // The visible frame menus keep inside; none: the screen's available geometry.
    std::optional<Rect> visibleFrame;

    // What the catcher hands on (tests call these as the events would).
    // Answers whether the key was consumed.
    bool keyPressed(int qtKey);
    void optionChanged(bool held);
    // A mouse down in `window`: anywhere but the menu's own windows closes it. A
    // press outside our windows while the menu holds the pointer is reported to
    // the menu's window, off its frame.
    void mousePressed(const QWidget* window, bool offTheWindow = false);
    void pointerMoved(Point screenPoint);

    // The open levels' windows, the root first; none past the deepest level.
    ui::Panel* window(int level) const;
    int openLevels() const { return static_cast<int>(windows.size()); }
    // The side of the tile the root shows on, after a flip at the screen's edge.
    ui::Edge shownEdge() const { return edge; }
    DockMenuPresenterState& state() { return state_; }

private:
    ui::ColorScheme menuScheme() const;
    class Catcher;

    DockMenuContent::RowEvents eventsFor(int level);
    ui::View rootBody();
    ui::View levelBody(int level);
    void placeRoot();
    Rect placeSubmenu(int level, int rowID);
    Rect contentFrame(int level) const;
    Rect visible() const;
    void sync();
    void refresh();
    void recordFrames(int level);
    void keepLevel();
    void tearDown();

    DockMenuPresenterState state_;
    std::vector<ui::Panel*> windows; // deleted later: a row's own event may close the menu
    std::unique_ptr<Catcher> catcher;
    Timer levelKeeper;
    // Presses outside the application close the menu: the desktop tells of them,
    // and while the menu holds the pointer they go no further.
    std::shared_ptr<void> outsidePresses;
    bool holdsPointer = false;
    void holdPointer();
    Rect anchor;
    DockPlacement placement = DockPlacement::bottom;
    ui::Edge edge = ui::Edge::top;
    double arrowAt = 0;
    bool syncing = false;
};

} // namespace harbex
