#include "Dock/Views/Panel/DockPanelHost.h"

#include "Dock/Core/DockNotices.h"
#include "Dock/Layout/DockAnchors.h"
#include "Dock/Layout/DockBarGestures.h"
#include "Dock/Layout/DockGlassSettings.h"
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Layout/DockPointerRules.h"
#include "Dock/Layout/DockTint.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/Magnification.h"
#include "Dock/Profiles/LayoutHistory.h"
#include "Dock/Views/Panel/DockDesktop.h"
#include "Dock/Views/Panel/DockMenuOpener.h"
#include "Dock/Views/Panel/DockPanelEvents.h"
#include "Dock/Views/Panel/DockScreens.h"
#include "Dock/Views/Panel/DockWorkAreaKeeper.h"
#include "Dock/Widgets/WidgetSize.h"
#include "Dock/Window/DockWorkArea.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Dock/Window/Views/WindowPreviewController.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Look/DockAppearance.h"
#include "Look/SystemAppearance.h"
#include "Platform/WaylandToplevels.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "UI/Animation.h"

#include <QGuiApplication>
#include <QScreen>

namespace harbex {

namespace {

template <class T>
void publishChanged(Published<T>& field, T value) {
    if (!(field.get() == value))
        field.set(std::move(value));
}

} // namespace

DockPanelHost::DockPanelHost(Workspace& workspace, DockModel& model, LayoutHistory& history, Shell& shell, AppSide& app,
                             bool hidden)
    : model_(model), history_(history), workspace(workspace), shell(shell), app(app) {
    makeBar();
    makePointerParts(hidden);
    makeDesktopParts();
    makeTileParts();
    start(hidden);
    observe();
}

// The model's bar: its slots, the root view's inputs and the panel that draws them.
void DockPanelHost::makeBar() {
    // An auto-hiding dock starts tucked away.
    settings_ = DockPanelSettings::current();
    autoHideApplies = settings_.autoHide && !settings_.floats;
    state_.isRevealed = !autoHideApplies;
    state_.labelsAllowed = !autoHideApplies;
    feed_ = std::make_unique<DockBarFeed>(model_, state_, settings_.slots);
    rootSource = app.makeRoot({model_, state_, *feed_, workspace, ghost, link<DockPanelRoot::Link>()});
    controller_ = std::make_unique<DockPanelController>(
        state_, [this] { return DockRootView(rootInputs()); }, link<DockPanelController::Link>());
    controller_->panel().setShowsToolTipsWhenInactive(true);
}

// What the pointer does on the bar: hiding, the drags, the notices, the popups, the preview card.
void DockPanelHost::makePointerParts(bool hidden) {
    ui::Panel& panel = controller_->panel();
    visibility = std::make_unique<DockPanelVisibility>(panel, link<DockPanelVisibility::Link>(), hidden);
    barInput = std::make_unique<DockBarInput>(panel, *controller_, state_, *feed_, link<DockBarInput::Link>());
    notices = std::make_unique<DockNoticeQueue>(state_, panel, *controller_, link<DockNoticeQueue::Link>());
    popups = std::make_unique<DockPopups>(state_, link<DockPopups::Link>());
    hoverPreview =
        std::make_unique<DockHoverPreview>(model_, state_, *feed_, *controller_, link<DockHoverPreview::Link>());
    pointerPoll =
        std::make_unique<DockPointerPoll>(*controller_, *barInput, *hoverPreview, link<DockPointerPoll::Link>());
    panelEvents = std::make_unique<DockPanelEvents>(panel, *barInput, *pointerPoll, link<DockPanelEvents::Link>());
    dragOff =
        std::make_unique<DockDragOffWatch>(model_, state_, *feed_, *controller_, ghost, link<DockDragOffWatch::Link>());
    trashShred = std::make_unique<DockTrashShred>(model_, panel, link<DockTrashShred::Link>());
}

// The dock on the desktop: its window type and strip, the work area, full screen, the overview.
void DockPanelHost::makeDesktopParts() {
    ui::Panel& panel = controller_->panel();
    desktop = std::make_unique<DockDesktop>(panel, link<DockDesktop::Link>());
    workArea = std::make_unique<DockWorkAreaKeeper>(*desktop, DockWorkArea::shared());
    fullScreen =
        std::make_unique<DockFullScreen>(workspace, *desktop, panel, *controller_, link<DockFullScreen::Link>());
    overview_ = app.makeOverview(
        panel, [this] { return workArea->overviewBand(); }, [this] { return dockScreen; });
}

// The right-click menus; a folder's tile and a widget's "More Options…" open the application's popups.
void DockPanelHost::makeTileParts() {
    menuOpener = std::make_unique<DockMenuOpener>(model_, workspace, *popups, state_, link<DockMenuOpener::Link>());
    model_.onOpenFolder = [this](const DizeDoem& folder) { app.toggleFolderPopup(folder); };
    // "More Options…": the widget's popup opens on its settings.
    model_.onCustomizeWidget = [this](const WidgetConfiguration& widget) {
        MainQueue::shared().post([this, widget] { app.toggleWidgetPopup(widget, true); });
    };
}

void DockPanelHost::start(bool hidden) {
    readSettings();
    applySettings();
    if (!hidden)
        panel().show();
}

void DockPanelHost::observe() {
    // The view draws from the state and the model: any change redraws it.
    for (Subscription& subscription : rootSource->observeChanges(
             [this] { invalidate(); }, [this] { this->panel().scene().setNeedsPlacing(); },
             [this] {
                 if (!this->panel().scene().replaceSubview(dockHoverLabelIdentity, rootSource->label()))
                     invalidate();
             }))
        subscriptions.push_back(std::move(subscription));
    // A change of the tiles or widgets may change the bar's length: place again.
    auto replace = [this](const auto&) { MainQueue::shared().post([this] { applySettings(); }); };
    subscriptions.push_back(model_.items.observeDidChange(replace));
    subscriptions.push_back(model_.widgets.observeDidChange(replace));
    // Only a real change of a setting the dock read re-applies it.
    settingsWatch.start([this] {
        readSettings();
        if (!barInput->isStoringDrop())
            applySettings();
    });
    // What was written while the dock was being made counts from now on.
    readSettings();
    subscriptions.push_back(
        model_.profileAnnouncements.connect([this](const DockProfile& profile) { notices->showToast(profile); }));
    subscriptions.push_back(model_.trashShreds.connect([this](const TrashShred& shred) { playShred(shred); }));
    subscriptions.push_back(DockNotices::posted().connect([this](const DockNotice& notice) { showNotice(notice); }));
    // An app coming forward may be full screen.
    subscriptions.push_back(workspace.notificationCenter.observe(WorkspaceNotification::didActivateApplication,
                                                                 [this](const Notification&) { checkFullScreen(); }));
    // A compositor's list says nothing of the active window's change of state
    // but a new frame: a window that goes full screen takes its output's.
    if (WaylandToplevels::isWaylandSession())
        subscriptions.push_back(
            WindowServer::shared().accessibilityNotification.connect([this](pid_t, std::string name, std::uint32_t) {
                if (name == "AXWindowResized" || name == "AXUIElementDestroyed")
                    checkFullScreen();
            }));
    DockScreens::observe(*this, [this] { applySettings(); });

    subscriptions.push_back(model_.draggingID.observeDidChange([this](const std::optional<std::string>& id) {
        if (id)
            previews().hide();
        if (id && !dragOff->isWatching(*id))
            watchDragOff(*id);
    }));
    // Only a card that announces none of its changes needs the second's look:
    // with none on the bar the look does not wake the dock.
    subscriptions.push_back(model_.widgets.observeDidChange([this](const auto&) { armWidgetTick(); }));
    armWidgetTick();
    pointerPoll->schedule();
}

std::span<const DockSlot> DockPanelHost::barSlots() const { return feed_->bar().slots(); }

DockLayout DockPanelHost::liveLayout(std::optional<double> cursor, double amount) {
    if (feed_->isStale())
        feed_->place();
    const DockGeometry geometry{state_.placement.get(), state_.windowSize.get()};
    return feed_->bar().layoutFor(state_.metrics.get(), geometry.axisLength(), cursor, amount,
                                  state_.alongCenter.get());
}

// The preview card comes after the controller: until then none shows.
bool DockPanelHost::isOverPreview(Point point) { return hoverPreview && hoverPreview->isShownAt(point); }

void DockPanelHost::updatePreview(const DockLayout& layout, std::optional<std::size_t> index) {
    if (hoverPreview)
        hoverPreview->update(layout, index);
}

void DockPanelHost::hidePreview() { previews().hide(); }

void DockPanelHost::settleForPopup() {
    // The bar settles while a popup is open: no notice, no bump, no hover.
    notices->popupOpened();
    ui::withAnimation(ui::Animation::easeOut(0.18), [&] { controller_->settle(MainQueue::shared().now()); });
}

void DockPanelHost::dismiss() {
    previews().hide();
    closePopups();
}

void DockPanelHost::firstFramePainted() {
    MainQueue::shared().post([this] { shell.firstFrameShown(); });
}

std::optional<Rect> DockPanelHost::trashIconOnScreen() const {
    // The Trash tile itself: the icon square inside the slot's strip from the edge.
    const auto anchor = popupAnchor(std::string("trash"));
    if (!anchor)
        return std::nullopt;
    return flipped(DockAnchors::icon(controller_->edge(), *anchor));
}

DockSlotMenus::Link& DockPanelHost::slotMenuServices() { return shell.menuServices(); }

LayoutHistory& DockPanelHost::layoutHistory() { return history_; }

DockPanelHost::~DockPanelHost() {
    workArea.reset();
    desktop.reset();
    menuOpener.reset();
    widgetTick.invalidate();
    trashShred.reset();
    dragOff.reset();
    sizeTimer.invalidate();
    panelEvents.reset();
    subscriptions.clear();
    pointerPoll.reset();
    hoverPreview.reset();
    overview_.reset();
    fullScreen.reset();
    barInput.reset();
    controller_.reset();
    rootSource.reset();
    feed_.reset();
    // The model outlives the dock: what it would call here goes with it.
    model_.onOpenFolder = nullptr;
    model_.onCustomizeWidget = nullptr;
}

std::optional<DockPanelFrame::Screen> DockPanelHost::firstScreen() const {
    return DockScreens::first([this](double inset) { return desktop ? desktop->othersTopInset(inset) : inset; });
}

bool DockPanelHost::placeDock() {
    const auto screen = firstScreen();
    if (!screen)
        return false;
    screenTop_ = screen->frame.maxY();
    controller_->setScreenTop(screenTop_);
    // An app's window overview opens on the screen the dock stands on.
    if (const auto shown = DockScreens::info(screenTop_)) {
        dockScreen = shown;
        previews().dockScreen = [shown] { return shown; };
    }

    const DockPlacementLayoutInput in = DockPlacementLayout::input(placingState(*screen));
    DockPlacementLayout placing = DockPlacementLayout::fitted(in, Magnification::scale);
    autoHideApplies = in.autoHideApplies;

    // A newly chosen size glides in from the one shown.
    const bool mayAnimate = panel().isVisible() && !isSuppressed() && !barInput->barMove().drag();
    const double chosen = placing.metrics.iconSize;
    const double drawn = sizeAnimation.shownFor(chosen, mayAnimate, MainQueue::shared().now());
    if (drawn != chosen) {
        placing = DockPlacementLayout::drawnAt(in, drawn, Magnification::scale);
        if (!sizeTimer.isValid())
            sizeTimer = MainQueue::shared().scheduleRepeating(1.0 / 60, 0, [this] { stepIconSize(); });
    }

    // A move to another kind of place fades out and in, while the dock shows.
    if (!visibility->mayPlace(placing.key, barInput->barMove().drag() || barInput->justDropped()))
        return false;
    showPlacement(placing, in.edge);
    return true;
}

DockPlacementLayoutState DockPanelHost::placingState(const DockPanelFrame::Screen& screen) const {
    DockPlacementLayoutState placingState;
    placingState.screen = screen;
    placingState.settings = settings_;
    // Beside the macOS Dock the edge is its measured one, not a setting.
    if (settings_.source == DockPositioning::Source::beside)
        placingState.settings.edge = DockPlacements::current();
    auto contents = std::make_shared<DockBarContents>();
    contents->items = model_.items.get();
    contents->pinnedOrder = model_.pinnedOrder.get();
    contents->widgets = model_.widgets.get();
    contents->trashURL = model_.trashURL;
    contents->folderAnchors = DockFolderAnchor::of(model_.folders.folders.get());
    placingState.contents = std::move(contents);
    placingState.drag = barInput->barMove().drag();
    placingState.fullScreen = inFullScreen();
    return placingState;
}

void DockPanelHost::showPlacement(const DockPlacementLayout& placing, DockPlacement edge) {
    barInput->placedAfterDrop();
    visibility->placed(placing.key);
    publishChanged(state_.alongCenter, placing.frame.alongCenter);
    publishChanged(state_.placement, edge);
    publishChanged(state_.metrics, placing.metrics);
    // The widgets' menus and settings tell a widget drawn smaller to make room from its own size.
    WidgetSizes::shown() = placing.metrics.widgetSizes;
    publishChanged(state_.windowSize, placing.frame.windowSize);
    publishChanged(state_.topInset, placing.frame.topInset);

    // Back to the window system's frame: y down from the top of the screen.
    const Rect& f = placing.frame.frame;
    const Rect shown(f.minX(), screenTop_ - f.maxY(), f.width(), f.height());
    if (!(panel().frame() == shown)) {
        panel().setFrame(shown);
        panel().scene().setSize(shown.size);
    }
    const DockLayout& layout = feed_->place();
    controller_->setBarExtent(layout.barStart, layout.barEnd);
    if (pointerPoll)
        pointerPoll->barChanged();
    invalidate();
}

void DockPanelHost::stepIconSize() {
    const bool more = sizeAnimation.step(MainQueue::shared().now());
    if (!placeDock())
        return;
    if (more)
        return;
    sizeTimer.invalidate();
    pointerDidMove();
    updateWorkArea();
}

void DockPanelHost::updateGlass() {
    auto& defaults = *UserDefaults::standard();
    DockGlassSettings::System system;
    system.tint = DockSettings::systemGlassTint.doubleValue(defaults);
    system.dark = DockTint::isDark();
    system.windowBackground = SystemAppearance::current().windowBackground();
    const DockGlassStyle style =
        DockGlassSettings::style(defaults, DockMaterials::current(), system, DockProfileStore::shared().active());
    publishChanged(state_.glass, style);
    publishChanged(DockAppearance::shared().glass, style);
    // Without a compositing manager the glass lies over a plain colour of its look.
    panel().setOpaqueBackdropColour(style.dark ? QColor(40, 40, 44) : QColor(236, 236, 240));
}

void DockPanelHost::readSettings() {
    settingsWatch.record([this] {
        settings_ = DockPanelSettings::current();
        feed_->setSettings(settings_.slots);
    });
}

void DockPanelHost::applySettings() {
    settingsWatch.record([this] { applySettingsRead(); });
}

void DockPanelHost::applySettingsRead() {
    const bool onTop = settings_.keepOnTop;
    const ui::WindowLevel level = onTop ? ui::WindowLevel::dock : ui::WindowLevel::normal;
    if (panel().level() != level)
        panel().setLevel(level);
    updateGlass();
    if (!placeDock())
        return;
    controller_->setAutoHideApplies(autoHideApplies, MainQueue::shared().now());
    // A notice up while the dock moves or resizes stands somewhere else now.
    if (state_.notice.get())
        notices->noteNoticeFrame();
    pointerDidMove();
    updateWorkArea();
}

void DockPanelHost::updateWorkArea() {
    const auto screen = firstScreen();
    if (!screen)
        return;
    workArea->update({controller_->edge(), settings_.source, settings_.keepWindowsClear, isSuppressed(),
                      autoHideApplies, state_.isRevealed.get(), screen->frame, DockScreens::visibleFrame(screenTop_),
                      screenTop_});
}

Rect DockPanelHost::popupAnchor(double start, double length) const {
    return DockAnchors::tile(controller_->edge(), start, length);
}

std::optional<Rect> DockPanelHost::popupAnchor(const std::string& slotID) const {
    const auto slots = feed_->bar().slots();
    const DockGeometry geometry{state_.placement.get(), state_.windowSize.get()};
    const DockLayout layout = DockLayoutEngine::layout(slots, state_.metrics.get(), geometry.axisLength(), std::nullopt,
                                                       0, state_.alongCenter.get());
    return DockAnchors::slotTile(controller_->edge(), slots, layout, slotID);
}

Rect DockPanelHost::launcherArea() const {
    if (!QGuiApplication::primaryScreen())
        return {};
    return DockAnchors::launcherArea(controller_->edge(), DockScreens::visibleFrame(screenTop_));
}

std::optional<DockSlot> DockPanelHost::slotAt(Point at) {
    const DockLayout& layout = feed_->place();
    const auto slots = feed_->bar().slots();
    if (const auto index = DockAnchors::slotIndexAt(controller_->edge(), slots, layout, {at.x, screenTop_ - at.y}))
        return slots[*index];
    return std::nullopt;
}

std::optional<DockSlot> DockPanelHost::menuSlotAt(Point at) {
    auto slot = slotAt(at);
    if (!slot)
        return slot;
    // A separator the user placed has its own menu; an automatic one is the bar's.
    if (slot->content.kind() == DockSlotContent::Kind::separator)
        return slot->id.starts_with("separator:") ? slot : std::nullopt;
    // The margins above and below the icons are the bar's, where its menu is reached.
    const DockEdge edge = controller_->edge();
    const DockCoordinates coordinates = dockCoordinates(edge.placement, {at.x, screenTop_ - at.y},
                                                        DockPointerRules::dockRect(edge.panelFrame, edge.topInset));
    if (DockBarGestures::isOverEmptyBarSpace(coordinates, feed_->bar().slots(), feed_->place(), edge.metrics))
        return std::nullopt;
    return slot;
}

bool DockPanelHost::switchToProfile(int number) {
    const auto& profiles = DockProfileStore::shared().profiles.get();
    if (number < 1 || std::size_t(number) > profiles.size())
        return false;
    model_.switchProfile(profiles[std::size_t(number - 1)].id, true);
    return true;
}

void DockPanelHost::checkFullScreen() {
    if (fullScreen)
        fullScreen->check();
}

void DockPanelHost::invalidate() { panel().scene().invalidate(); }

void DockPanelHost::armWidgetTick() {
    if (!rootSource->cardsNeedLooks()) {
        widgetTick.invalidate();
        return;
    }
    // A quarter of a second's slip lets the look share a wake-up with other
    // work at rest; a card's face is a second late at most anyway.
    if (!widgetTick.isValid())
        widgetTick = MainQueue::shared().scheduleRepeating(1, 0.25, [this] { widgetSecond(); });
}

void DockPanelHost::widgetSecond() {
    if (rootSource->cardsChanged(!isSuppressed()))
        invalidate();
}

} // namespace harbex
