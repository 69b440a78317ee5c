/*
 * Holds the launcher's view state and turns input into changes of it. The willShow notification
 * resets that state for an opening; typed text goes through setQuery to the results and the
 * computer search, and wheel events and scroll reports share one tracker that helps decide when
 * the grid snaps to whole steps. An open folder is kept in step by loadFolder, which copies the
 * stored folder into the card's drafts. Delayed work checks lifetime before touching the view.
 */
#include "Dock/Launchpad/Views/LaunchpadView.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/LauncherFolderIcons.h"
#include "Dock/Launchpad/LauncherFolders.h"
#include "Dock/Launchpad/LauncherNotifications.h"
#include "Dock/Launchpad/LauncherSettingsStore.h"
#include "Dock/Launchpad/LauncherSpacing.h"
#include "Dock/Launchpad/Views/LaunchpadViewSettings.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/Workspace.h"
#include "UI/Services.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

namespace LaunchpadViewSettings {

// Folders travel through launch as entries whose id is a token; this prefix is what tells them
// from apps.
bool isFolderToken(const std::string& id) { return id.starts_with(LauncherFolder::tokenPrefix); }

Sizes sizes(const LauncherSettingsStore& settings) {
    Sizes s;
    s.columns = settings.columns.get();
    s.icon = settings.iconSize.get();
    s.hover = settings.hoverSize.get();
    s.spacing = LauncherSpacing::value(settings.spacing.get(), settings.dynamicSpacing.get(), s.icon, s.hover);
    s.horizontal = settings.horizontal();
    return s;
}

LauncherSuggestions suggestionMode(const LauncherSettingsStore& settings) {
    return launcherSuggestionsNamed(settings.suggestions.get()).value_or(LauncherSuggestions::recent);
}

} // namespace LaunchpadViewSettings

// ---- State -------------------------------------------------------------------------------

LaunchpadView::LaunchpadView(Services s, LauncherDock& dock) : services(std::move(s)), dock_(dock) {
    if (!services.spotlight)
        services.spotlight = std::make_unique<SpotlightSearch>();
    if (!services.settings)
        services.settings = std::make_shared<LauncherSettingsStore>(services.defaults);
    auto& center = NotificationCenter::shared();
    const std::weak_ptr<int> alive = lifetime;
    observers.push_back(center.observe(LauncherNotifications::willShow, [this, alive](const Notification&) {
        if (alive.expired())
            return;
        openFolder = std::nullopt;
        hoveredID = std::nullopt;
        services.spotlight->stop();
        // Set directly, not through setQuery, which would animate the change and start a search.
        query = std::string();
        searchFocused = false;
        tracker = ScrollTracker{};
        pendingSnap.cancel();
        gridOffset = 0;
        shows = shows.get() + 1;
        // Focus is dropped above and given on a later turn of the main queue, so that it registers
        // as a change even if the field had focus at the last close.
        MainQueue::shared().post([this, alive] {
            if (!alive.expired())
                searchFocused = true;
        });
    }));
    observers.push_back(center.observe(LauncherNotifications::didHide, [this, alive](const Notification&) {
        if (!alive.expired())
            services.spotlight->stop();
    }));
    observers.push_back(center.observe(LauncherNotifications::openFolder, [this, alive](const Notification& note) {
        if (alive.expired())
            return;
        if (const auto* token = note.info<std::string>(LauncherNotifications::tokenKey)) {
            withAnimation(Animation::spring(0.3, 1.0), [&] { openFolder = *token; });
            loadFolder();
        }
    }));
    // What the view draws it reads from the live settings, and is drawn again when one of them changes.
    const LauncherSettingsStore& settings = *services.settings;
    observers.push_back(settings.searchesComputer.published().observeDidChange([this, alive](bool) {
        if (alive.expired())
            return;
        // Text already typed is searched again under the new setting, without waiting for a
        // keystroke.
        services.spotlight->stop();
        services.spotlight->search(query.get());
    }));
    // Another mode or order draws every tile anew, none of them under the pointer yet.
    const auto unhover = [this, alive](const auto&) {
        if (!alive.expired())
            hoveredID = std::nullopt;
    };
    observers.push_back(settings.mode.published().observeDidChange(unhover));
    observers.push_back(settings.sort.published().observeDidChange(unhover));
    observers.push_back(settings.sidebarHidden.published().observeDidChange(unhover));
    // An icon drawn again (a customization changed): every tile showing it redraws.
    observers.push_back(services.library->iconsChanged.connect([this, alive] {
        if (alive.expired())
            return;
        // iconData compares byte counts only, so a redrawn icon of equal length would be kept if
        // the cache were not emptied.
        icons.clear();
        iconRevision = iconRevision.get() + 1;
    }));
    observers.push_back(services.library->folders.observeDidChange([this, alive](const auto&) {
        if (alive.expired())
            return;
        // Apps move in and out of the grid: a tile that left it while hovered
        // never hears the pointer leave, and would come back enlarged.
        hoveredID = std::nullopt;
        // The open card takes the folder's new members, or closes if its folder is gone.
        if (openFolder.get())
            loadFolder();
    }));
    // The folder card covers the grid: nothing under it stays hovered.
    observers.push_back(openFolder.observeDidChange([this, alive](const auto&) {
        if (!alive.expired())
            hoveredID = std::nullopt;
    }));
}

LaunchpadView::~LaunchpadView() = default;

LaunchpadMode LaunchpadView::mode() const { return LaunchpadModes::named(services.settings->mode.get()); }
LaunchpadSort LaunchpadView::sort() const { return LaunchpadSorts::named(services.settings->sort.get()); }
bool LaunchpadView::spotlightOn() const { return services.settings->searchesComputer.get(); }

void LaunchpadView::setQuery(std::string text) {
    if (text == query.get())
        return;
    // The grid and the results trade places with an animation; a keystroke
    // within a search shows its hits at once, without fading the last ones out.
    const bool switches = LauncherResults::trimmed(text).empty() != LauncherResults::trimmed(query.get()).empty();
    // Going from empty to "sa" switches, "sa" to "saf" does not, and blanks alone count as empty.
    if (switches)
        withAnimation(Animation::easeInOut(0.2), [&] { query = text; });
    else
        query = text;
    services.spotlight->search(text);
}

std::vector<AppEntry> LaunchpadView::results() const {
    const bool searching = !LauncherResults::trimmed(query.get()).empty();
    return LauncherResults::results(LauncherFolders::gridEntries(*services.library, searching), query.get(),
                                    category.get(), sort());
}

bool LaunchpadView::searchingMac() const { return spotlightOn() && !LauncherResults::trimmed(query.get()).empty(); }

bool LaunchpadView::hasTopRow() const {
    const auto pinned = services.library->pinnedApps();
    if (!pinned.empty())
        return true;
    // Nothing is pinned past the check above, so free is the full column count, and a single
    // suggestion is enough for a row.
    const int free = std::max(services.settings->columns.get() - int(pinned.size()), 0);
    return !services.library->suggestedApps(LaunchpadViewSettings::suggestionMode(*services.settings), free).empty();
}

void LaunchpadView::launch(const AppEntry& entry) {
    // Opening a folder leaves onLaunch uncalled, so the launcher stays up to show it.
    if (LaunchpadViewSettings::isFolderToken(entry.id)) {
        withAnimation(Animation::spring(0.3, 1.0), [&] { openFolder = entry.id; });
        loadFolder();
        return;
    }
    services.library->open(entry);
    if (services.onLaunch)
        services.onLaunch();
}

void LaunchpadView::popUpMenu(const std::vector<MenuItem>& items, const std::string& underTestId) {
    Point at = ui::Services::shared().pointer().location();
    if (services.screenFrame) {
        if (const auto frame = services.screenFrame(underTestId))
            at = {frame->minX(), frame->maxY()};
    }
    ui::Services::shared().menus().popUp(items, at);
}

// Opens the first entry in grid order, and turns to the computer's hits only when the grid has
// none.
void LaunchpadView::submit() {
    const auto list = results();
    if (!list.empty()) {
        launch(list.front());
        return;
    }
    if (!searchingMac())
        return;
    if (auto hit = services.spotlight->first()) {
        Workspace::shared().open(hit->url);
        if (services.onLaunch)
            services.onLaunch();
    }
}

namespace {
double nowSeconds() { return MainQueue::shared().now().secondsSince1970; }
} // namespace

// Both readers see the event with one timestamp: the tracker may start the wait for a snap, the
// stepper may move the grid. Only the stepper decides whether the window swallows the event.
bool LaunchpadView::wheel(const LauncherWheelEvent& event) {
    const double now = nowSeconds();
    if (LauncherScrollInput::watch(tracker, event, now))
        scheduleSnap();
    const auto sideways = LauncherScrollInput::sideways(stepper, services.settings->horizontal(), event, now);
    if (sideways.step)
        move(*sideways.step);
    return sideways.consumed;
}

void LaunchpadView::scheduleSnap() {
    // Each call restarts the wait, so the check comes once scrolling has paused. Cancelling before
    // the setting is read also drops a waiting snap when the setting has been turned off.
    pendingSnap.cancel();
    if (!services.settings->rowSnap.get())
        return;
    const std::weak_ptr<int> alive = lifetime;
    pendingSnap = MainQueue::shared().postAfter(LauncherScrollInput::snapCheckDelay, [this, alive] {
        if (alive.expired())
            return;
        if (LauncherScrollInput::snapCheckPasses(tracker, LauncherScrollState::shared().isScrolling, nowSeconds()))
            snap();
    });
}

void LaunchpadView::snap() {
    const auto target = LauncherGrid::snapTarget(tracker.offset, gridShape.step, tracker.maxOffset, tracker.direction);
    if (!target)
        return;
    // Marks the coming scroll as the view's own; gridScrolled then clears the mark at idle instead
    // of planning another snap.
    tracker.snapping = true;
    // A plain field tells nobody of its change, so it is set before gridMoves, whose change is
    // published.
    gridOffset = *target;
    withAnimation(Animation::spring(0.25, 1.0), [&] { gridMoves = gridMoves.get() + 1; });
}

void LaunchpadView::gridScrolled(const ScrollGeometry& g, bool horizontal) {
    const double now = nowSeconds();
    auto& state = LauncherScrollState::shared();
    const double offset = horizontal ? g.offset.x : g.offset.y;
    tracker.follow(offset);
    tracker.maxOffset = horizontal ? g.maxOffset().x : g.maxOffset().y;
    // lastGridOffset starts empty, so the first report counts as a change even at offset 0.
    if (lastGridOffset != offset) {
        lastGridOffset = offset;
        state.offsetChanged(now);
    }
    if (g.activity == scrollActivity)
        return;
    scrollActivity = g.activity;
    state.phaseChanged(g.activity != ScrollActivity::idle, now);
    switch (g.activity) {
    case ScrollActivity::interacting:
    // The user has taken over, so the mark goes and the next idle plans a snap of its own.
    case ScrollActivity::decelerating: tracker.snapping = false; break;
    case ScrollActivity::idle:
        if (tracker.snapping)
            tracker.snapping = false;
        else
            scheduleSnap();
        break;
    case ScrollActivity::tracking:
    // The mark must survive animating, or the end of a snap would plan another.
    case ScrollActivity::animating: break;
    }
}

// Release is noticed at the next look: with a grace of 0.15 s, buttons let go at 0.12 s are seen
// up at 0.15 s and `end` runs at about 0.30 s. The address of `watch` is kept across the waits, so
// it must be a member of the view, where the lifetime check covers it.
void LaunchpadView::watchRelease(TaskHandle& watch, double grace, std::function<void()> end) {
    constexpr double poll = 0.05; // seconds between looks at the buttons
    const std::weak_ptr<int> alive = lifetime;
    TaskHandle* handle = &watch;
    watch = MainQueue::shared().postAfter(poll, [this, alive, handle, grace, end = std::move(end)]() mutable {
        if (alive.expired())
            return;
        if (dock_.buttonsPressed()) {
            watchRelease(*handle, grace, std::move(end));
            return;
        }
        *handle = MainQueue::shared().postAfter(grace, [alive, end = std::move(end)] {
            if (!alive.expired())
                end();
        });
    });
}

void LaunchpadView::pinnedDragStarted(const std::string& id) {
    draggingPinned = id;
    watchRelease(pinnedRelease, pinnedReleaseGrace, [this, id] {
        // Comparing the id keeps a watch left from an earlier drag from ending a later drag of
        // another tile.
        if (draggingPinned.get() == id)
            draggingPinned = std::nullopt;
    });
}

void LaunchpadView::folderDragStarted(const std::string& id) {
    folderDragging = id;
    watchRelease(folderRelease, folderReleaseGrace, [this, id] {
        if (folderDragging.get() != id)
            return;
        // Cleared before loadFolder, which leaves folderOrder alone while a drag is on. After
        // folderDropped the id no longer matches, and nothing is reloaded.
        folderDragging = std::nullopt;
        loadFolder();
    });
}

void LaunchpadView::folderDragEntered(const std::string& target) {
    const auto dragged = folderDragging.get();
    if (!dragged || *dragged == target)
        return;
    auto list = folderOrder.get();
    const auto from = std::find(list.begin(), list.end(), *dragged);
    const auto to = std::find(list.begin(), list.end(), target);
    if (from == list.end() || to == list.end())
        return;
    // The index is taken before the erase, which can invalidate `to`. In a, b, c, d, dragging a
    // onto c gives b, c, a, d, and dragging d onto b gives a, d, b, c.
    const auto index = to - list.begin();
    list.erase(from);
    list.insert(list.begin() + index, *dragged);
    withAnimation(Animation::spring(0.3, 0.9), [&] { folderOrder = std::move(list); });
}

bool LaunchpadView::folderDropped() {
    // Cleared first, so that any loadFolder set off by the reorder can take the stored order.
    folderDragging = std::nullopt;
    if (const auto token = openFolder.get())
        LauncherFolders::reorder(*services.library, folderOrder.get(), *token);
    return true;
}

void LaunchpadView::move(int by) {
    // A snap still waiting could pull the grid away from this step.
    pendingSnap.cancel();
    tracker.snapping = true;
    const double target = LauncherGrid::moveTarget(tracker.offset, gridShape.step, by, tracker.maxOffset);
    gridOffset = target;
    withAnimation(Animation::spring(0.3, 1.0), [&] { gridMoves = gridMoves.get() + 1; });
}

// Drafts in use are spared: the name is not overwritten while it is being edited, nor the order
// while a member is dragged. A token without a folder closes the card.
void LaunchpadView::loadFolder() {
    const auto token = openFolder.get();
    if (!token)
        return;
    const LauncherFolder* folder = services.library->folder(*token);
    if (!folder) {
        withAnimation(Animation::spring(0.3, 1.0), [&] { openFolder = std::nullopt; });
        return;
    }
    if (!folderNaming.get())
        folderName = folder->name;
    if (!folderDragging.get())
        folderOrder = folder->apps;
    if (services.library->justMadeFolder == *token) {
        // The token is used up here, so naming starts once and not at later openings. The name was
        // copied above, before folderNaming could block it.
        services.library->justMadeFolder.reset();
        folderNaming = true;
    }
}

std::shared_ptr<const EncodedImage> LaunchpadView::iconData(const AppEntry& entry) {
    const FileIcon fileIcon = services.library->icon(entry);
    if (!fileIcon.image)
        return nullptr;
    auto& cached = icons[entry.id];
    // The same pointer is handed out while the byte count stays the same; an icon going from 4000
    // to 5000 bytes gets a new one.
    if (!cached || cached->bytes.size() != fileIcon.image->bytes.size())
        cached = std::make_shared<EncodedImage>(EncodedImage{fileIcon.image->bytes});
    return cached;
}

View LaunchpadView::icon(const AppEntry& entry, double side) {
    // Folder art has its own fixed side and is scaled from it: asked for half that side, the scale
    // is 0.5.
    if (const LauncherFolder* folder = services.library->folder(entry.id))
        return LauncherFolderIcons::shared()
            .icon(*folder)
            .scaleEffect(side / LauncherFolderIcons::side)
            .frame(side, side);
    if (auto data = iconData(entry))
        return Image(data).resizable().frame(side, side);
    // Without an image a symbol stands in at 0.6 of the side, 38.4 points in a 64 point tile.
    return Symbol(services.library->icon(entry).symbol)
        .symbolSize(side * 0.6)
        .foregroundStyle(Style::secondary)
        .frame(side, side);
}

} // namespace harbex
