#include "App/Dock/DockRootInputsSource.h"

#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/LaunchPhase.h"
#include "Dock/System/BackgroundAppMonitor.h"
#include "Dock/System/DockBadges.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/DragGhost.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Services.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Shelf/ShelfStore.h"

namespace harbex {

DockRootInputsSource::DockRootInputsSource(Dock dock) : dock(std::move(dock)) {
    // A removed card's fade goes with it; a card added again starts afresh.
    widgetsKept = this->dock.model.widgets.observeDidChange([this](const std::vector<WidgetConfiguration>& widgets) {
        std::vector<UUID> shown;
        shown.reserve(widgets.size());
        for (const WidgetConfiguration& widget : widgets)
            shown.push_back(widget.id);
        widgetFades.keepOnly(shown);
    });
}

std::vector<Subscription> DockRootInputsSource::observeChanges(std::function<void()> changed) const {
    auto redraw = [changed](const auto&) { changed(); };
    std::vector<Subscription> result;
    // The pointer along the bar matters only where it moves the tiles: with the
    // highlight (or the magnification at rest) the layout is the same wherever
    // it is, and only a change of the hovered tile is drawn.
    auto moved = [this, changed](const auto&) {
        if (dock.feed.place() != builtLayout)
            changed();
    };
    result.push_back(dock.state.cursor.observeDidChange(moved));
    result.push_back(dock.state.magnifyAmount.observeDidChange(moved));
    result.push_back(dock.state.isHovering.observeDidChange(redraw));
    result.push_back(dock.state.hoveredID.observeDidChange(redraw));
    result.push_back(dock.state.isRevealed.observeDidChange(redraw));
    result.push_back(dock.state.labelsAllowed.observeDidChange(redraw));
    result.push_back(dock.state.metrics.observeDidChange(redraw));
    result.push_back(dock.state.windowSize.observeDidChange(redraw));
    result.push_back(dock.state.profileToast.observeDidChange(redraw));
    result.push_back(dock.state.notice.observeDidChange(redraw));
    result.push_back(dock.state.previewedID.observeDidChange(redraw));
    result.push_back(dock.state.previewIsShowing.observeDidChange(redraw));
    // An app that opens or closes its last window changes its dot.
    result.push_back(BackgroundAppMonitor::shared().backgroundOnly.observeDidChange(redraw));
    result.push_back(dock.state.glass.observeDidChange(redraw));
    result.push_back(dock.model.launches.observeDidChange(redraw));
    result.push_back(dock.model.transient.observeDidChange(redraw));
    result.push_back(dock.model.hiddenRevision.observeDidChange(redraw));
    result.push_back(dock.model.trashDrops.observeDidChange(redraw));
    result.push_back(DockBadges::shared().labels.observeDidChange(redraw));
    return result;
}

bool DockRootInputsSource::cardsChanged(bool dockShows) {
    if (dock.model.widgets.get().empty() || !dockShows) {
        drawnWidgetsLook.reset();
        return false;
    }
    // Building the cards alone is cheap beside rebuilding, laying out and
    // diffing the whole bar; most seconds change nothing a card shows.
    const std::uint64_t look = dockWidgetCardsLook(make());
    if (look == drawnWidgetsLook)
        return false;
    drawnWidgetsLook = look;
    return true;
}

DockImageRef DockRootInputsSource::shownIcon(const DockImageRef& icon, double side) {
    // The model draws its pictures large; the tile shows them at the icon size.
    if (!icon || icon->size.width == side)
        return icon;
    ShownIcon& entry = shownIcons[icon.get()];
    if (entry.shown && entry.side == side && entry.source.lock() == icon)
        return entry.shown;
    DockImage shown = *icon;
    shown.size = Size{side, side};
    entry = ShownIcon{icon, side, std::make_shared<const DockImage>(std::move(shown))};
    if (shownIcons.size() > 512)
        std::erase_if(shownIcons, [](const auto& kept) { return kept.second.source.expired(); });
    return entry.shown;
}

DockRootInputs DockRootInputsSource::inputs() {
    DockRootInputs in = make();
    builtLayout = in.layout;
    return in;
}

DockRootInputs DockRootInputsSource::make() {
    DockRootInputs in;
    in.layout = dock.feed.place();
    in.slots.assign(dock.feed.bar().slots().begin(), dock.feed.bar().slots().end());
    in.metrics = dock.state.metrics.get();
    in.geo = {dock.state.placement.get(), dock.state.windowSize.get()};
    in.glass = dock.state.glass.get();
    in.topInset = dock.state.topInset.get();
    in.isRevealed = dock.state.isRevealed.get();
    in.isHovering = dock.state.isHovering.get();
    in.hoveredID = dock.state.hoveredID.get();
    in.labelsAllowed = dock.state.labelsAllowed.get();
    in.popupVisible = dock.state.popupVisible.get();
    in.draggingID = dock.model.draggingID.get();
    in.previewedID = dock.state.previewedID.get();
    in.previewIsShowing = dock.state.previewIsShowing.get();
    in.openTileID = dock.state.openTileID.get();
    in.profileToast = dock.state.profileToast.get();
    in.notice = dock.state.notice.get();
    in.emerging = dock.model.emerging.get();
    in.launchStyle = LaunchAnimations::current();
    in.launcherProfileName = DockProfileStore::shared().launcherProfileName();
    DockModel* model = &dock.model;
    const auto launches = model->launches.get();
    const double side = in.metrics.iconSize;
    in.tileState = [this, model, launches, side](const DizeDoem& item) {
        DockTileState look;
        if (item.kind == DizeDoem::Kind::app)
            look.badge = DockBadges::shared().label(item.id);
        look.icon = shownIcon(model->icon(item), side);
        look.showsDot = bool(item.runningApp);
        // An app without a window of its own shows a fainter dot.
        look.backgroundOnly = item.runningApp && BackgroundAppMonitor::shared().backgroundOnly->contains(
                                                     item.runningApp->processIdentifier());
        if (const auto it = launches.find(item.id); it != launches.end())
            look.launch = it->second;
        return look;
    };
    in.open = [model](const DizeDoem& item) { model->open(item); };
    in.onLauncherClick = dock.state.onLauncherClick;
    in.widgetFades = &widgetFades;
    in.tileViews = &tileViews;
    in.trashDrops = model->trashDrops.get();
    in.layoutLocked = dock.layoutLocked();
    DockDropEnvironment drops;
    drops.model = model;
    drops.workspace = &dock.workspace;
    drops.beginGhost = [this](const DockImageRef& picture, Size size) { dock.ghost.begin(picture, size); };
    drops.endGhost = [this] { dock.ghost.end(); };
    drops.buttonsHeld = [] { return (ui::Services::shared().pointer().pressedButtons() & ui::leftButton) != 0; };
    drops.shelfTargeted = [](bool over) { ShelfStore::shared().setTargeted(over); };
    drops.shelfAdd = [](const std::vector<std::string>& paths) { ShelfStore::shared().add(paths); };
    in.drops = drops;
    in.widgetCard = [](const WidgetConfiguration& widget, Size size, std::optional<Size> layoutSize,
                       double contentOpacity, double cornerRadius) {
        WidgetCardEnvironment environment;
        environment.look = WidgetCardLookSettings::read(*UserDefaults::standard());
        return WidgetRegistry::shared().view(widget, size, layoutSize, contentOpacity, cornerRadius, environment);
    };
    in.onWidgetClick = [this](const WidgetConfiguration& widget) {
        // Off the tap's own event: the popup's panel may take the focus.
        MainQueue::shared().post([this, widget] { dock.widgetClicked(widget); });
    };
    return in;
}

} // namespace harbex
