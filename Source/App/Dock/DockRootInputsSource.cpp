#include "App/Dock/DockRootInputsSource.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/RunningIndicatorPreferences.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/LaunchPhase.h"
#include "Dock/System/BackgroundAppMonitor.h"
#include "Dock/System/DockBadges.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/DragGhost.h"
#include "Foundation/MainQueue.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UserDefaults.h"
#include "UI/Animation.h"
#include "UI/Services.h"
#include "UI/State.h"
#include "UI/Timeline.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Shelf/ShelfStore.h"

#include <algorithm>
#include <string>

namespace harbex {

namespace {

// What TileSettings::read() reads.
const SettingKeys tileSettingsRead{&DockSettings::dimHiddenApps, &DockSettings::showRunningDots,
                                   &DockSettings::separatorThickness};

} // namespace

DockRootInputsSource::DockRootInputsSource(const Parts& dock)
    : model(dock.model), state(dock.state), feed(dock.feed), workspace(dock.workspace), ghost(dock.ghost),
      dock(dock.dock) {
    // A removed card's fade goes with it; a card added again starts afresh.
    widgetsKept = this->model.widgets.observeDidChange([this](const std::vector<WidgetConfiguration>& widgets) {
        std::vector<UUID> shown;
        shown.reserve(widgets.size());
        for (const WidgetConfiguration& widget : widgets)
            shown.push_back(widget.id);
        widgetFades.keepOnly(shown);
        std::erase_if(keptCards, [&](const auto& kept) {
            return std::find(shown.begin(), shown.end(), kept.first) == shown.end();
        });
    });
    readTilesKept = observeSettings(*UserDefaults::standard(), tileSettingsRead, [this] { readTiles.reset(); });
}

const DockRootInputsSource::TileSettings& DockRootInputsSource::tileSettings() {
    if (!readTiles) {
        readTiles = TileSettings::read();
        ++tileSettingsReads_;
    }
    return *readTiles;
}

std::vector<Subscription> DockRootInputsSource::observeChanges(std::function<void()> changed,
                                                               std::function<void()> moved,
                                                               std::function<void()> relabeled) {
    cardChanged = changed;
    auto redraw = [changed](const auto&) { changed(); };
    std::vector<Subscription> result;
    // The pointer along the bar matters only where it moves the tiles: with the
    // highlight (or the magnification at rest) the layout is the same wherever
    // it is, and only a change of the hovered tile is drawn. Where it only moves
    // and scales tiles, the view follows without being built again; the toasts
    // are placed by the bar's middle when built, and an app coming out of a
    // folder by the folder's tile.
    auto placed = [this, changed, moved](const auto&) {
        const DockLayout& now = feed.place();
        if (now == builtLayout)
            return;
        if (moved && !state.profileToast.get() && !state.notice.get() && !model.emerging.get() &&
            dockMovesOnlyPlaces(builtSlots, builtLayout, now)) {
            moved();
            return;
        }
        changed();
    };
    result.push_back(state.cursor.observeDidChange(placed));
    result.push_back(state.magnifyAmount.observeDidChange(placed));
    result.push_back(state.isHovering.observeDidChange(redraw));
    // While the bar magnifies, a tile under the pointer is drawn as any other: the hovered
    // tile shows only in the label, which alone is built again (the rebuild reads the
    // hovered tile without noting it). Another lifts its tile, or the slots changed since.
    result.push_back(state.hoveredID.observeDidChange([this, changed, relabeled](const auto&) {
        if (relabeled && onlyTheLabelShowsTheHover()) {
            relabeled();
            return;
        }
        changed();
    }));
    result.push_back(state.isRevealed.observeDidChange(redraw));
    result.push_back(state.labelsAllowed.observeDidChange(redraw));
    result.push_back(state.metrics.observeDidChange(redraw));
    result.push_back(state.windowSize.observeDidChange(redraw));
    result.push_back(state.profileToast.observeDidChange(redraw));
    result.push_back(state.notice.observeDidChange(redraw));
    result.push_back(state.previewedID.observeDidChange(redraw));
    result.push_back(state.previewIsShowing.observeDidChange(redraw));
    // An app that opens or closes its last window changes its dot.
    result.push_back(BackgroundAppMonitor::shared().backgroundOnly.observeDidChange(redraw));
    // A kept card is drawn in the bar's glass: a new look of the bar builds the cards again.
    result.push_back(state.glass.observeDidChange([this, changed](const auto&) {
        for (auto& [id, kept] : keptCards)
            *kept.stale = true;
        changed();
    }));
    result.push_back(model.launches.observeDidChange(redraw));
    result.push_back(model.transient.observeDidChange(redraw));
    result.push_back(model.minimizeNods.observeDidChange(redraw));
    result.push_back(model.folders.unavailable.observeDidChange(redraw));
    result.push_back(RunningIndicatorPreferences::shared().hidden.observeDidChange(redraw));
    result.push_back(model.hiddenRevision.observeDidChange(redraw));
    result.push_back(model.trashDrops.observeDidChange(redraw));
    result.push_back(DockBadges::shared().labels.observeDidChange(redraw));
    result.push_back(DockBadges::shared().progress.observeDidChange(redraw));
    result.push_back(DockBadges::shared().attention.observeDidChange(redraw));
    // The model's pictures were drawn again (an icon customization changed, or was taken back).
    result.push_back(model.objectWillChange.connect([changed] { changed(); }));
    // The tiles' own settings (dimming, the dots, the separators' line) draw them again.
    result.push_back(observeSettings(*UserDefaults::standard(), tileSettingsRead, [this, changed] {
        readTiles.reset();
        if (const TileSettings now = tileSettings(); now != drawnTiles) {
            drawnTiles = now;
            changed();
        }
    }));
    return result;
}

namespace {

// A kind whose cards follow their reads and timelines redraws itself.
bool lookedAtEverySecond(const WidgetConfiguration& widget) {
    return WidgetRegistry::shared().updates(widget.kind) == WidgetCardUpdates::lookedAtEverySecond;
}

} // namespace

bool DockRootInputsSource::cardsNeedLooks() const {
    const auto& widgets = model.widgets.get();
    return std::any_of(widgets.begin(), widgets.end(), lookedAtEverySecond);
}

bool DockRootInputsSource::cardsChanged(bool dockShows) {
    auto looked = lookedAtEverySecond;
    if (!dockShows || !cardsNeedLooks()) {
        drawnCardLooks.reset();
        return false;
    }
    // Building the cards alone is cheap beside rebuilding, laying out and
    // diffing the whole bar; most seconds change nothing a card shows.
    buildsCardsAnew = true;
    std::map<UUID, std::uint64_t> looks;
    try {
        looks = dockWidgetCardLooks(make(), looked);
    } catch (...) {
        buildsCardsAnew = false;
        throw;
    }
    buildsCardsAnew = false;
    if (looks == drawnCardLooks)
        return false;
    bool changed = !drawnCardLooks || drawnCardLooks->size() != looks.size();
    const double now = MainQueue::shared().now().secondsSince1970;
    for (const auto& [widget, look] : looks) {
        if (drawnCardLooks && drawnCardLooks->contains(widget) && drawnCardLooks->at(widget) == look)
            continue;
        // A card whose own timeline wakes the dock within the second (a running
        // timer's) shows the change then, as soon as this look would: drawing it
        // now as well would draw each of its seconds twice.
        if (const auto kept = keptCards.find(widget);
            drawnCardLooks && kept != keptCards.end() && kept->second.wake && *kept->second.wake - now <= 1)
            continue;
        // What a card shows changed without a value it read changing (the time): that
        // card is built again.
        keptCards.erase(widget);
        changed = true;
    }
    drawnCardLooks = std::move(looks);
    return changed;
}

ui::View DockRootInputsSource::widgetCard(const WidgetConfiguration& widget, Size size, std::optional<Size> layoutSize,
                                          double contentOpacity, double cornerRadius) {
    // A card may read a setting without noting it (its look, its units): the
    // settings it read mark a kept card stale, as the values it noted do.
    const UserDefaults::ReadKeys settingsRead;
    WidgetCardEnvironment environment;
    environment.look = WidgetCardLookSettings::read(*UserDefaults::standard());
    auto build = [&] {
        return WidgetRegistry::shared().view(widget, size, layoutSize, contentOpacity, cornerRadius, environment);
    };
    if (buildsCardsAnew)
        return build();
    const double now = ui::currentFrame().date;
    if (auto found = keptCards.find(widget.id); found != keptCards.end()) {
        const KeptCard& kept = found->second;
        if (!*kept.stale && (!kept.wake || now < *kept.wake) && kept.widget == widget && kept.size == size &&
            kept.layoutSize == layoutSize && kept.contentOpacity == contentOpacity &&
            kept.cornerRadius == cornerRadius && kept.look == environment.look) {
            // The card's own subscriptions redraw the dock when what it read changes;
            // the rebuild wakes at its timelines' date as if it had been built.
            if (kept.wake)
                ui::TimelineWakes::request(*kept.wake);
            return kept.view;
        }
        keptCards.erase(found);
    }
    ui::StateStore* states = ui::StateStore::current();
    const std::uint64_t claimsBefore = states ? states->claims() : 0;
    const int runningBefore = ui::BuildingFrame::runningSoFar();
    ui::View view;
    std::optional<double> wake;
    std::vector<ObservationTracking::Read> reads;
    {
        ui::TimelineWakes wakes;
        reads = ObservationTracking::capture([&] { view = build(); });
        wake = wakes.earliest();
    }
    if (wake)
        ui::TimelineWakes::request(*wake);
    // A card that keeps view state, or runs a timeline every frame, is built each time.
    if ((states && states->claims() != claimsBefore) || ui::BuildingFrame::runningSoFar() != runningBefore)
        return view;
    KeptCard kept{widget,
                  size,
                  layoutSize,
                  contentOpacity,
                  cornerRadius,
                  environment.look,
                  view,
                  wake,
                  std::make_shared<bool>(false),
                  {}};
    auto markStale = [this, stale = kept.stale] {
        *stale = true;
        if (cardChanged)
            cardChanged();
    };
    for (const ObservationTracking::Read& read : reads)
        kept.watching.push_back(read.connect(markStale));
    for (const std::string& key : settingsRead.keys())
        kept.watching.push_back(UserDefaults::standard()->observe(key, markStale));
    keptCards.insert_or_assign(widget.id, std::move(kept));
    return view;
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

bool DockRootInputsSource::onlyTheLabelShowsTheHover() {
    const DockMetrics& metrics = state.metrics.get();
    const auto slots = feed.bar().slots();
    if (metrics.maxScale <= 1 || !std::equal(slots.begin(), slots.end(), builtSlots.begin(), builtSlots.end()))
        return false;
    // Neither the tile left nor the one now hovered is lifted (the ids looked at where they are, not copied).
    const std::optional<std::string>* ids[] = {&shownHover, &state.hoveredID.peek()};
    for (const std::optional<std::string>* id : ids)
        if (*id && std::any_of(slots.begin(), slots.end(), [&](const DockSlot& slot) {
                return slot.id == **id && dockSlotLiftsWhenHovered(metrics, slot);
            }))
            return false;
    return true;
}

ui::View DockRootInputsSource::label() {
    // Built alone, the label reads only its own inputs: no tile's state, no drops, no cards,
    // and the bar's slots where they lie.
    const DockRootInputs in = labelInputs();
    shownHover = in.hoveredID;
    return DockHoverLabelView(in, feed.bar().slots());
}

DockRootInputs DockRootInputsSource::inputs() {
    DockRootInputs in = make();
    drawnTiles = tileSettings();
    builtLayout = in.layout;
    builtSlots = in.slots;
    shownHover = in.hoveredID;
    in.liveLayout = [this]() -> const DockLayout& { return feed.place(); };
    return in;
}

DockRootInputsSource::TileSettings DockRootInputsSource::TileSettings::read() {
    const UserDefaults& defaults = *UserDefaults::standard();
    return {DimHiddenApps::initial(), DockSettings::showRunningDots.get(defaults),
            DockSettings::separatorThickness.get(defaults)};
}

DockRootInputs DockRootInputsSource::labelInputs() {
    DockRootInputs in;
    in.layout = feed.place();
    in.metrics = state.metrics.get();
    in.geo = {state.placement.get(), state.windowSize.get()};
    in.glass = state.glass.get();
    in.isHovering = state.isHovering.get();
    in.hoveredID = state.hoveredID.peek(); // observed by `observeChanges`
    in.labelsAllowed = state.labelsAllowed.get();
    in.popupVisible = state.popupVisible.get();
    in.draggingID = model.draggingID.get();
    in.previewedID = state.previewedID.get();
    in.previewIsShowing = state.previewIsShowing.get();
    in.notice = state.notice.get();
    in.launcherProfileName = DockProfileStore::shared().launcherProfileName();
    in.tileViews = &tileViews;
    return in;
}

DockRootInputs DockRootInputsSource::make() {
    DockRootInputs in = labelInputs();
    in.slots.assign(feed.bar().slots().begin(), feed.bar().slots().end());
    in.topInset = state.topInset.get();
    in.isRevealed = state.isRevealed.get();
    in.openTileID = state.openTileID.get();
    in.profileToast = state.profileToast.get();
    in.emerging = model.emerging.get();
    in.launchStyle = LaunchAnimations::current();
    DockModel* model = &this->model;
    const auto launches = model->launches.get();
    const double side = in.metrics.iconSize;
    const auto nods = model->minimizeNods.get();
    const auto transient = model->transient.get();
    const auto unavailable = model->folders.unavailable.get();
    const TileSettings tiles = tileSettings();
    in.showRunningDots = tiles.showRunningDots;
    in.separatorThickness = tiles.separatorThickness;
    in.tileState = [this, model, launches, nods, transient, unavailable, tiles, side](const DizeDoem& item) {
        DockTileState look;
        if (item.kind == DizeDoem::Kind::app) {
            look.badge = DockBadges::shared().label(item.id);
            look.progress = DockBadges::shared().progressOf(item.id);
            look.attention = DockBadges::shared().asksForAttention(item.id);
        }
        look.icon = shownIcon(model->icon(item), side);
        if (item.kind == DizeDoem::Kind::folder) {
            look.showsDot = model->folderHasOpenApp(item.id);
            const auto folder = model->folders.folder(item.id);
            look.dimmed = folder && unavailable.contains(folder->id);
        } else {
            // The user may have turned this app's dot off ("Show Running Indicator"), pinned or not.
            look.showsDot = item.runningApp && RunningIndicatorPreferences::shared().shows(item.id);
            look.dimmed = tiles.dimHiddenApps && item.kind == DizeDoem::Kind::app && item.runningApp &&
                          item.runningApp->isHidden();
        }
        if (const auto it = nods.find(item.id); it != nods.end())
            look.nod = it->second;
        if (const auto it = transient.find(item.id); it != transient.end())
            look.terminating = it->second == AppLifecycleState::terminating;
        // An app without a window of its own shows a fainter dot.
        look.backgroundOnly = item.runningApp && BackgroundAppMonitor::shared().backgroundOnly->contains(
                                                     item.runningApp->processIdentifier());
        if (const auto it = launches.find(item.id); it != launches.end())
            look.launch = it->second;
        return look;
    };
    in.open = [model](const DizeDoem& item) { model->open(item); };
    in.onLauncherClick = state.onLauncherClick;
    in.widgetFades = &widgetFades;
    in.trashDrops = model->trashDrops.get();
    in.layoutLocked = dock.layoutLocked();
    DockDropEnvironment drops;
    drops.model = model;
    drops.workspace = &workspace;
    drops.beginGhost = [this](const DockImageRef& picture, Size size) { ghost.begin(picture, size); };
    drops.endGhost = [this] { ghost.end(); };
    drops.buttonsHeld = [] { return (ui::Services::shared().pointer().pressedButtons() & ui::leftButton) != 0; };
    drops.shelfTargeted = [](bool over) { ShelfStore::shared().setTargeted(over); };
    drops.shelfAdd = [](const std::vector<std::string>& paths) { ShelfStore::shared().add(paths); };
    in.drops = drops;
    in.widgetCard = [this](const WidgetConfiguration& widget, Size size, std::optional<Size> layoutSize,
                           double contentOpacity, double cornerRadius) {
        return widgetCard(widget, size, layoutSize, contentOpacity, cornerRadius);
    };
    in.onWidgetClick = [this](const WidgetConfiguration& widget) {
        // Off the tap's own event: the popup's panel may take the focus.
        MainQueue::shared().post([this, widget] { dock.widgetClicked(widget); });
    };
    return in;
}

} // namespace harbex
