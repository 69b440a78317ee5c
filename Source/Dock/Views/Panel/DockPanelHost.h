#pragma once

#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Layout/DockPanelFrame.h"
#include "Dock/Layout/DockSettingsWatch.h"
#include "Dock/Menus/Slots/DockSlotMenus.h"
#include "Dock/Menus/Views/DockEventCatcher.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/DockRootView.h"
#include "Dock/Views/DragGhost.h"
#include "Dock/Views/Panel/DockBarInput.h"
#include "Dock/Views/Panel/DockDesktop.h"
#include "Dock/Views/Panel/DockDragOffWatch.h"
#include "Dock/Views/Panel/DockFullScreen.h"
#include "Dock/Views/Panel/DockHoverPreview.h"
#include "Dock/Views/Panel/DockIconSizeAnimation.h"
#include "Dock/Views/Panel/DockMenuOpener.h"
#include "Dock/Views/Panel/DockNoticeQueue.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "Dock/Views/Panel/DockPanelEvents.h"
#include "Dock/Views/Panel/DockPanelRoot.h"
#include "Dock/Views/Panel/DockPanelSettings.h"
#include "Dock/Views/Panel/DockPanelVisibility.h"
#include "Dock/Views/Panel/DockPlacementLayout.h"
#include "Dock/Views/Panel/DockPointerPoll.h"
#include "Dock/Views/Panel/DockPopups.h"
#include "Dock/Views/Panel/DockTrashShred.h"
#include "Dock/Views/WidgetTile.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"
#include "Platform/ScreenCapture.h"
#include "UI/Menu.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace harbex {

class DockWorkAreaKeeper;
class DockModel;
class LayoutHistory;
class WindowOverviewController;
class WindowPreviewController;
class Workspace;

// The application's dock: the interface state, the bar's slot feed and the
// panel controller with its panel at the screen edge, drawn by the dock's root
// view, over the model it is handed. It re-applies the settings when they
// really change and places the dock on the first screen (Qt's); the rest it
// joins from classes of their own, each made here with what it needs: the
// popups (DockPopups, DockMenuOpener), the messages (DockNoticeQueue), full
// screen (DockFullScreen), the preview card (DockHoverPreview), dragging tiles
// off (DockDragOffWatch), the shredder (DockTrashShred), the pointer
// (DockPointerPoll, DockPanelEvents), hiding (DockPanelVisibility) and the work
// area (DockWorkAreaKeeper). Each part reaches the host through its own link,
// which the host implements: a part the host does not link fails to compile.
// What needs the widgets or the settings window (the root view's inputs with
// the widget cards, the popups beside a tile, the overview) the application
// makes, through `AppSide`. Main thread only.
class DockPanelHost : public QObject,
                      private DockPanelController::Link,
                      private DockPanelRoot::Link,
                      private DockPopups::Link,
                      private DockPanelVisibility::Link,
                      private DockBarInput::Link,
                      private DockNoticeQueue::Link,
                      private DockHoverPreview::Link,
                      private DockPointerPoll::Link,
                      private DockPanelEvents::Link,
                      private DockDragOffWatch::Link,
                      private DockTrashShred::Link,
                      private DockFullScreen::Link,
                      private DockDesktop::Link,
                      private DockMenuOpener::Link {
public:
    // What the dock asks of the application around it: the launcher, the
    // settings window, the menus' services, and what it tells it.
    class Shell {
    public:
        // Opens or closes the launcher (its tile's menu).
        virtual void openLauncher() = 0;
        // Opens the settings window (the folder popup's settings button).
        virtual void showSettings() = 0;
        // What the right-click menus reach beyond the model (the settings
        // window, the icon editor, the Finder), asked for at the first right click.
        virtual DockSlotMenus::Link& menuServices() = 0;
        // The dock went from no popup open to some, and back.
        virtual void popupsChanged(bool anyOpen) = 0;
        // The dock's first frame has been painted (told once, on the main queue).
        virtual void firstFrameShown() = 0;

    protected:
        ~Shell() = default;
    };

    // What of the dock the application makes: the parts that need the widgets
    // or the settings window, which stand above the dock.
    class AppSide {
    public:
        // What the root view is built from (the widget cards are the widgets').
        virtual std::unique_ptr<DockPanelRoot> makeRoot(const DockPanelRoot::Parts& parts) = 0;
        // The overview of an app's windows beside the dock, which keeps clear
        // of the dock's `band` and opens on its `screen`.
        virtual std::unique_ptr<WindowOverviewController>
        makeOverview(const QWidget& panel, std::function<std::optional<Rect>()> band,
                     std::function<std::optional<ScreenInfo>()> screen) = 0;
        // Opens or closes a widget's popup beside its tile (a click on its
        // card), or on its settings ("More Options…").
        virtual void toggleWidgetPopup(const WidgetConfiguration& widget, bool showingSettings) = 0;
        // Opens or closes a folder tile's popup beside it (a click on the tile).
        virtual void toggleFolderPopup(const DizeDoem& folder) = 0;

    protected:
        ~AppSide() = default;
    };

    // `model` and `history` outlive the host.
    DockPanelHost(Workspace& workspace, DockModel& model, LayoutHistory& history, Shell& shell, AppSide& app,
                  bool hidden);
    ~DockPanelHost() override;

    DockModel& model() { return model_; }
    DockInteractionState& state() { return state_; }
    DockPanelController& controller() { return *controller_; }
    ui::Panel& panel() { return controller_->panel(); }
    const DockBarFeed& feed() const { return *feed_; }
    // The undo history of the dock's layout, made with the dock: the bar's
    // moves are its "move" gestures, the model's drags its "drag" ones.
    LayoutHistory& layoutHistory() override;

    // Applies the settings as last read and places the dock again.
    void applySettings() override;
    // The settings the dock follows, as read at their last change.
    const DockPanelSettings& settings() const override { return settings_; }
    // Places the dock on the first screen; false without a screen or while it moves.
    bool placeDock();
    // Hides or shows the whole dock (the setup assistant hides it while it is open).
    void setSuppressed(bool suppressed, bool animated) { visibility->setSuppressed(suppressed, animated); }
    bool isSuppressed() const override { return visibility->isSuppressed(); }

    // A menu click at a screen point (the window system's, y down), as the
    // tiles' and the bar's event catchers take it (a right click, or a
    // Control-click): the menu of the slot under it, or the bar's menu.
    // Answers whether a menu opened.
    bool showMenu(Point at, DockEventCatcher::Event event = DockEventCatcher::Event::rightDown,
                  bool controlHeld = false) override {
        return menuOpener->showMenu(at, event, controlHeld);
    }
    // The slot under a screen point (the window system's, y down), as drawn now.
    std::optional<DockSlot> slotAt(Point at);
    // The slot whose menu a menu click there opens: none over the bar's empty
    // space (its margins, the gaps, an automatic separator), whose menu is the bar's.
    std::optional<DockSlot> menuSlotAt(Point at) override;

    // Resizing on a separator, at screen points (y down): a press on a
    // separator's handle starts it, moves away from the edge grow the icons,
    // the release ends it. A scroll over a handle resizes in one step.
    bool beginResize(Point at) { return barInput->beginResize(at); }
    void resizeTo(Point at) { barInput->resizeTo(at); }
    void endResize() { barInput->endResize(); }
    bool isResizing() const { return barInput->isResizing(); }
    bool scrollResize(Point at, double dx, double dy, bool precise) {
        return barInput->scrollResize(at, dx, dy, precise);
    }

    // Moving the bar, at screen points (y down). A press arms it where the
    // settings allow ("freePosition" on): with Command (Ctrl here) anywhere on
    // the dock, otherwise on empty bar space; each drag places the dock at the
    // pointer (with Option on the screen's twelfths and edges), and the release
    // stores the new edge and anchor. A locked layout shows its notice instead
    // once the press moves more than 6 points.
    bool pressBar(Point at, bool commandHeld, bool controlHeld) {
        return barInput->pressBar(at, commandHeld, controlHeld);
    }
    void dragBar(Point at, bool snaps) { barInput->dragBar(at, snaps); }
    bool releaseBar() { return barInput->releaseBar(); }
    const DockBarMove& barMove() const { return barInput->barMove(); }

    // A new icon size glides in from the one shown, a step per frame.
    const DockIconSizeAnimation& iconSizeAnimation() const { return sizeAnimation; }
    // The glass from the material settings, the system's tint and appearance,
    // published to the dock and its popups when it changed.
    void updateGlass() override;

    // The picture that follows the pointer while a tile is dragged.
    DragGhost& dragGhost() { return ghost; }

    // Popup hosting. A popup registers once; it reports each opening and
    // closing under its name, and the dock settles while any is open: no
    // magnification or hover, no notice, no auto-hide.
    void addPopup(DockPopup& popup) { popups->add(popup); }
    void removePopup(DockPopup& popup) { popups->remove(popup); }
    void popup(const std::string& name, bool visible) { popups->report(name, visible); }
    bool hasOpenPopup() const { return popups->hasOpen(); }
    // Closes every registered popup.
    void closePopups() override { popups->closeAll(); }
    // The registry itself, for the popups the application opens beside the tiles.
    DockPopups& dockPopups() { return *popups; }
    // Marks the tile whose popup is open ("launcher" for "apps", a folder's id for "folder").
    void showOpenTile(const std::string& tileID, const std::string& popupName) {
        popups->showOpenTile(tileID, popupName);
    }
    // The tile's rectangle in screen coordinates (y up), from the screen edge
    // across the bar, for a slot's start and length along the bar.
    Rect popupAnchor(double start, double length) const;
    // The anchor of the slot with this id in the unmagnified layout; none without one.
    std::optional<Rect> popupAnchor(const std::string& slotID) const override;
    // The first screen's visible frame less the dock's edge, where the launcher and the gallery lie.
    Rect launcherArea() const;
    // A screen rectangle (y up) in the window system's coordinates (y down from
    // the first screen's top), and back: the same turn both ways.
    Rect flipped(const Rect& rect) const {
        return Rect(rect.minX(), screenTop_ - rect.maxY(), rect.width(), rect.height());
    }
    // Switches to the profile with this number (from 1), announcing it; a
    // number without a profile does nothing.
    bool switchToProfile(int number);

    // The card of a running app's windows over its tile while the pointer
    // rests there ("windowPreviews" on and the pictures permitted).
    WindowPreviewController& previews() { return hoverPreview->previews(); }
    // The overview of an app's windows ("Show All Windows"), beside this dock.
    WindowOverviewController& overview() { return *overview_; }

    // Full screen: re-tested now and 0.7 s later (after an app activates).
    void checkFullScreen() override;
    bool inFullScreen() const { return fullScreen && fullScreen->isOn(); }
    // Whether the front app fills the first screen, from the window server's list.
    bool frontAppIsFullScreen() const { return fullScreen->frontAppIsFullScreen(); }
    // A floating dock hides entirely in full screen; an edge dock tucks away.
    bool hiddenForFullScreen() const { return fullScreen->hidesDock(); }
    // Whether a screen point (y up) lies under another window above the dock.
    bool isCovered(Point point) override { return fullScreen->isCovered(point); }

    // A notice posted for the bar (shown 0.4 s later unless a popup is open).
    void showNotice(const DockNotice& notice) { notices->showNotice(notice); }

    // Dragging a tile off: while the model's dragged tile is removable and the
    // button is held, the pointer is checked at frame rate; 0.35 s well away
    // from the bar arms the removal, and letting go then removes the tile.
    void watchDragOff(const std::string& id) { dragOff->watch(id); }
    // One check of the watch (the watch's timer calls it).
    void stepDragOff() { dragOff->step(); }
    bool dragOffArmed() const { return dragOff->isArmed(); }
    // Told when the removal arms or disarms (the drag ghost shows "Remove").
    Signal<bool> dragOffArmings;

    // One pointer reading now, as a pointer event would (tests and the benchmark).
    void pointerDidMove() override { pointerPoll->pointerDidMove(); }
    // The next pointer reading, from now.
    double pollInterval() const { return pointerPoll->interval(); }

    // Plays the shredder over the Trash tile for files dropped on it, in an
    // overlay that takes no clicks; the Trash counts again when it ends.
    void playShred(const TrashShred& shred) { trashShred->play(shred); }
    const TrashShredder& shredder() const { return trashShred->shredder(); }

    // Draws the dock again on the next frame (a widget card's own state changed).
    void redraw() { invalidate(); }
    // The widget cards' second (the widget timer's tick): the dock draws again
    // only when what a card shows has changed since the last tick.
    void widgetSecond();
    // Whether that tick runs: only while a card on the bar needs it.
    bool looksAtCardsEverySecond() const { return widgetTick.isValid(); }

    // The current rebuild's inputs for the root view.
    DockRootInputs rootInputs() { return rootSource->inputs(); }
    // The widget cards' fades kept for the cards on the bar.
    const WidgetTileFades& tileFades() const { return rootSource->tileFades(); }

    // Slow look at the pointer while it is away from the dock.
    static constexpr double restingPoll = DockPointerPoll::restingPoll;
    static constexpr double followingPoll = DockPointerPoll::followingPoll;

    // The panel as the X11 desktop's dock: its window type, its strip, full screen.
    const DockDesktop& desktopDock() const { return *desktop; }

private:
    // The host as one of its parts' links (the links are private bases: only the host hands them out).
    template <class Link>
    Link& link() {
        return *this;
    }
    // The parts, made in this order: each is handed those made before it.
    void makeBar();
    void makePointerParts(bool hidden);
    void makeDesktopParts();
    void makeTileParts();
    // Shows the dock as the settings place it, and follows what changes it.
    void start(bool hidden);
    void observe();

    // The links, as the parts see the host.
    std::span<const DockSlot> barSlots() const override;
    DockLayout liveLayout(std::optional<double> cursor, double amount) override;
    bool isOverNotice(Point) const override { return pointerOnNotice(); }
    bool isOverPreview(Point point) override;
    void updatePreview(const DockLayout& layout, std::optional<std::size_t> index) override;
    bool layoutLocked() const override { return settings_.layoutLocked; }
    void widgetClicked(const WidgetConfiguration& widget) override { app.toggleWidgetPopup(widget, false); }
    void hidePreview() override;
    void settleForPopup() override;
    void popupFamilyChanged(bool anyOpen) override { shell.popupsChanged(anyOpen); }
    void dismiss() override;
    double screenTop() const override { return screenTop_; }
    bool wantsPreviews() const override { return settings_.windowPreviews; }
    void firstFramePainted() override;
    void dragOffArmingChanged(bool armed) override { dragOffArmings.emit(armed); }
    std::optional<Rect> trashIconOnScreen() const override;
    bool dockFloats() const override { return settings_.floats; }
    DockSlotMenus::Link& slotMenuServices() override;
    void openLauncher() override { shell.openLauncher(); }

    // Reads what the dock follows of the settings, and hands the slots theirs.
    void readSettings();
    // applySettings() without recording what it read.
    void applySettingsRead();
    std::optional<DockPanelFrame::Screen> firstScreen() const override;
    // Everything the dock's place and size follow now, on this screen.
    DockPlacementLayoutState placingState(const DockPanelFrame::Screen& screen) const;
    // Shows the placement: the state, the panel's frame and the bar's ends.
    void showPlacement(const DockPlacementLayout& placing, DockPlacement edge);
    void stepIconSize();
    void updateWorkArea() override;
    void invalidate();
    bool pointerOnNotice() const override { return notices->pointerOnNotice(); }

    // The dock itself: its model, the interface state, the bar's slots and the panel.
    DockModel& model_;
    LayoutHistory& history_;
    DockInteractionState state_;
    std::unique_ptr<DockBarFeed> feed_;
    std::unique_ptr<DockPanelController> controller_;
    Workspace& workspace;
    Shell& shell;
    AppSide& app;
    // The settings the dock read; a change of one reads and applies them again.
    DockSettingsWatch settingsWatch{UserDefaults::standard()};
    // What the dock reads of the settings, read again when they change.
    DockPanelSettings settings_;
    bool autoHideApplies = false;
    double screenTop_ = 0;
    std::vector<Subscription> subscriptions;
    // A new icon size glides in, a step per frame.
    DockIconSizeAnimation sizeAnimation;
    Timer sizeTimer;
    // Widget cards show the time: while a card that announces nothing is on the
    // bar, each second the dock looks whether any card changed.
    Timer widgetTick;
    void armWidgetTick();
    DragGhost ghost;
    // The screen the overview and the previews open on (none before the first placement).
    std::optional<ScreenInfo> dockScreen;

    // What the host joins, each handed what it needs of the others.
    std::unique_ptr<DockPanelRoot> rootSource;
    std::unique_ptr<DockPanelVisibility> visibility;
    std::unique_ptr<DockBarInput> barInput;
    std::unique_ptr<DockNoticeQueue> notices;
    std::unique_ptr<DockPopups> popups;
    std::unique_ptr<DockHoverPreview> hoverPreview;
    std::unique_ptr<DockPointerPoll> pointerPoll;
    std::unique_ptr<DockPanelEvents> panelEvents;
    std::unique_ptr<DockDragOffWatch> dragOff;
    std::unique_ptr<DockTrashShred> trashShred;
    std::unique_ptr<DockDesktop> desktop;
    std::unique_ptr<DockWorkAreaKeeper> workArea;
    std::unique_ptr<DockFullScreen> fullScreen;
    std::unique_ptr<WindowOverviewController> overview_;
    std::unique_ptr<DockMenuOpener> menuOpener;
};

} // namespace harbex
