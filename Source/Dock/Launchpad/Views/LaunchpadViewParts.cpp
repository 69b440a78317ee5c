/*
 * Builds the whole launcher view tree anew on each call of LaunchpadView::body: a title bar above
 * a card that holds the sidebar, the pinned row and the apps area, with the open folder laid over
 * both. body first works out the results and the space left for them, then asks a short-lived
 * LaunchpadViewParts for the pieces, which read their state from the view and write hover, query,
 * category and drag changes back to it through callbacks. Three kinds of drag stay apart: grid
 * items use the shared LauncherFolderDrag, the pinned row uses draggingPinned and the folder card
 * uses folderDragging. Settings are changed through the user defaults rather than on the view.
 */
#include "Dock/Launchpad/AppItemMenu.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/LauncherFolderDrag.h"
#include "Dock/Launchpad/LauncherFolders.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Launchpad/LauncherSettingsStore.h"
#include "Dock/Launchpad/Views/LaunchpadView.h"
#include "Dock/Launchpad/Views/LaunchpadViewSettings.h"
#include "Search/FileIndexSettings.h"
#include "Search/Views/SpotlightResultsView.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

namespace {

// An app is dragged as a file URL, a folder as its own type carrying its id. Grid tiles and folder
// cells list just the first type as a drop, so a dragged folder does not fit them, while the
// pinned row lists both.
constexpr const char* fileURLType = "public.file-url";
constexpr const char* folderDragType = "local.harbex.apps-folder-folder";

// A normal app gets the bare text. A new install gets a green dot in front and any other status a
// blue one. The row is aligned on the first baseline so that the dot stays beside the first line
// when the name wraps, and the gap comes from a space in the name's own font size, not from stack
// spacing.
View nameText(const std::string& name, AppStatus status, double size, int lines) {
    View text = Text(name).font(Font::system(size)).lineLimit(lines).multilineTextAlignment(TextAlignment::center);
    if (status == AppStatus::normal)
        return text;
    const Color dot = status == AppStatus::newlyInstalled ? Color::green : Color::blue;
    return HStack(Alignment::firstTextBaseline, 0,
                  {Symbol("circle.fill").symbolSize(6).foregroundStyle(dot).offset(0, -1.5),
                   Text(" ").font(Font::system(size)), text});
}

// The scale is 1 + grow * boost: a growth of 0.1 gives 1.1 with a boost of 1 and 1.18 with 1.8. A
// growth of 0 also switches the brightening off, so hovering then changes nothing. The animation
// is keyed on the on/off text, so it runs when the hover state flips.
View hoverEffect(View icon, bool on, double grow, double boost) {
    return icon.scaleEffect(on ? 1 + grow * boost : 1)
        .brightness(on && grow > 0 ? 0.07 : 0)
        .animation(Animation::spring(0.22, 0.7), on ? "on" : "off");
}

} // namespace

// ---- Parts ---------------------------------------------------------------------------------

struct LaunchpadViewParts {
    // Both references are borrowed and this struct lives on body's stack, so a callback that runs
    // later must not capture `this` or `metrics`. The callbacks below copy out pointers to the
    // view, library or dock, and their own copy of the entry or its id.
    LaunchpadView& v;
    const LauncherCardMetrics& metrics;
    // The library and the defaults are dereferenced without a check, so both services must be set
    // before body runs. services.usage and services.onLaunch may be missing and are tested where
    // they are used.
    AppLibrary& library() { return *v.services.library; }
    UserDefaults& defaults() { return *v.services.defaults; }
    const LauncherSettingsStore& settings() { return v.settings(); }

    std::vector<MenuItem> menu(const AppEntry& entry) {
        return AppItemMenu::make(entry, library(), v.dock_, defaults());
    }

    // The drag, drop and menu every grid tile, cell and row carries.
    // `iconSide`: the size the tile draws the app's icon at, which the drag's picture takes.
    View itemBehavior(View content, const AppEntry& entry, double iconSide) {
        auto& drag = LauncherFolderDrag::shared();
        // The shared drag names at most one item as its target, by id. Each item compares that id
        // with its own, so the mark moves from tile to tile without any per-tile state.
        const auto target = drag.target.get();
        const bool marked = target && *target == entry.id;
        // A marked app gets a plate behind it and shrinks to 0.8; a marked folder gets no plate
        // and grows to 1.08 instead. The plate is added before the scale, so it shrinks together
        // with the app.
        if (marked && !LaunchpadViewSettings::isFolderToken(entry.id))
            content = content.background(RoundedRectangle(20)
                                             .fill(Color::white.opacity(0.2))
                                             .overlay(RoundedRectangle(20).strokeBorder(Color::white.opacity(0.28), 1))
                                             .transition(Transition::scaled(0.5).combined(Transition::fade())));
        content = content.scaleEffect(marked ? (LaunchpadViewSettings::isFolderToken(entry.id) ? 1.08 : 0.8) : 1);
        LaunchpadView* view = &v;
        AppLibrary* lib = &library();
        LauncherDock* dock = &v.dock_;
        DropTarget drop;
        drop.types = {fileURLType};
        // Both conditions must hold: the drag comes from the scene itself and the shared drag
        // agrees. A file URL dragged in from elsewhere has the right type but fails the first
        // test.
        drop.validate = [](const DropInfo& info) { return info.fromScene && LauncherFolderDrag::shared().validate(); };
        drop.entered = [id = entry.id](const DropInfo&) { LauncherFolderDrag::shared().entered(id); };
        drop.exited = [id = entry.id](const DropInfo&) { LauncherFolderDrag::shared().exited(id); };
        drop.updated = [](const DropInfo&) { return DropOperation::move; };
        // The dock takes part through the callback, which turns the list of apps into a folder
        // name at the moment the shared drag asks for one.
        drop.perform = [id = entry.id, lib, dock](const DropInfo&) {
            return LauncherFolderDrag::shared().perform(
                id, *lib, [dock](const std::vector<std::string>& apps) { return dock->folderName(apps); });
        };
        return content
            .onHover([view, id = entry.id](bool inside) {
                // Just the entering side is held back during a scroll. Leaving is still handled,
                // so a mark set before the scroll began can go away.
                if (inside) {
                    // Tiles sliding under a still pointer while the grid scrolls stay unmarked.
                    if (LauncherScrollState::shared().ignoresHoverStart(MainQueue::shared().now().secondsSince1970))
                        return;
                    view->hoveredID = id;
                } else if (view->hoveredID.get() == id) {
                    // Cleared only while this item still owns the mark. If the pointer goes from A
                    // to B and B's enter arrives before A's exit, a plain reset here would wipe
                    // out B's mark.
                    view->hoveredID = std::nullopt;
                }
            })
            .onDrag(
                [lib, entry, dock, view]() -> DragPayload {
                    // A folder leaves with its own type and returns before began(), so dragging
                    // one does not start the shared drag that the grid tiles' drop handlers rely
                    // on.
                    if (lib->folder(entry.id))
                        return {folderDragType, {entry.id}};
                    // The drag asks while the view that began it lasts.
                    LauncherFolderDrag::shared().buttonsPressed = [dock, alive = std::weak_ptr<int>(view->lifetime)] {
                        // The lifetime token is tested first, and && stops there once it has
                        // expired, so the raw dock pointer is not used after the view that
                        // supplied it is gone.
                        return !alive.expired() && dock->buttonsPressed();
                    };
                    // Comes after the button check is installed, so the drag does not start with a
                    // check left behind by an earlier view.
                    LauncherFolderDrag::shared().began(entry.id);
                    return {fileURLType, {entry.url}};
                },
                v.icon(entry, iconSide))
            .onDrop(drop)
            .contextMenu([this_ = this->v.services.library, view, entry]() {
                // The menu is made when it is asked for, from the library, dock and defaults as
                // they are then. The entry, however, is the copy taken when the tile was built.
                return AppItemMenu::make(entry, *this_, view->dock_, *view->services.defaults);
            });
    }

    // A tile of the paged grid.
    View tile(const AppEntry& entry, Size cell, bool compact, double iconSetting, double hoverSetting) {
        // Room for the name: one line at size 11 in compact mode, two lines at size 12 otherwise.
        const double label = compact ? 16 : 32;
        const double side = LauncherGrid::tileIconSize(iconSetting, cell, compact);
        const bool hovered = v.hoveredID.get() == entry.id;
        const double grow = LauncherGrid::hoverGrowth(hoverSetting, iconSetting);
        // The icon box takes what the name and the 5 points of stack spacing leave: a cell 120
        // high in normal mode gives 120 - 32 - 5 = 83. The max keeps the box at least as tall as
        // the icon if the cell is too low for both.
        View iconBox = hoverEffect(v.icon(entry, side), hovered, grow, 1)
                           .frame(Frame{.width = cell.width, .height = std::max(side, cell.height - label - 5)})
                           .zIndex(hovered ? 1 : 0);
        // The floor of 10 keeps the width positive in very narrow cells: a width of 12 would give
        // 8 and is raised to 10.
        View name = nameText(entry.name, library().status(entry), compact ? 11 : 12, compact ? 1 : 2)
                        .frame(std::max(cell.width - 4, 10.0), label, Alignment::top);
        View labelStack = VStack(Alignment::center, 5, {iconBox, name}).frame(cell.width, cell.height, Alignment::top);
        LaunchpadView* view = &v;
        View button = Button(labelStack, [view, entry] { view->launch(entry); }).testId("launcher.tile." + entry.id);
        // The zIndex on the icon box lifts it above its own label; this one lifts the whole tile,
        // so that a grown icon can lie over the neighbouring tiles.
        return itemBehavior(button, entry, side).id(entry.id).zIndex(hovered ? 1 : 0);
    }

    // A cell of the adaptive grids (search results, category sections).
    View cell(const AppEntry& entry, double width, double iconSide, int lines) {
        // The icon side comes from the caller here, not from the icon setting as in tile(). The
        // settings are read just for the hover growth.
        const LaunchpadViewSettings::Sizes s = LaunchpadViewSettings::sizes(settings());
        const bool hovered = v.hoveredID.get() == entry.id;
        View stack =
            VStack(Alignment::center, 5,
                   {hoverEffect(v.icon(entry, iconSide), hovered, LauncherGrid::hoverGrowth(s.hover, s.icon), 1),
                    nameText(entry.name, library().status(entry), lines > 1 ? 12 : 11, lines)
                        .frame(Frame{.maxWidth = width - 8})})
                .padding(6)
                .frame(Frame{.width = width});
        LaunchpadView* view = &v;
        return itemBehavior(Button(stack, [view, entry] { view->launch(entry); }), entry, iconSide).id(entry.id);
    }

    // The columns may stretch from minimum to maximum while each cell keeps the fixed width. Every
    // caller passes a width equal to the minimum, such as 104 in columns of 104 to 124, so a cell
    // is not wider than its column; one that passed more would risk overlap.
    View adaptiveGrid(const std::vector<AppEntry>& entries, double minimum, double maximum, double width,
                      double iconSide, int lines) {
        std::vector<View> cells;
        for (const auto& e : entries)
            cells.push_back(cell(e, width, iconSide, lines));
        return Grid({GridColumn::adaptive(minimum, maximum)}, 10, std::move(cells));
    }

    // ---- Title bar ----
    View titleBar(const std::vector<AppEntry>& results) {
        LaunchpadView* view = &v;
        auto defaultsPtr = v.services.defaults;
        std::vector<View> items;
        items.push_back(
            Button(
                Symbol("sidebar.left").symbolSize(15, Weight::medium).foregroundStyle(Style::secondary).frame(30, 30),
                [view, defaultsPtr] {
                    // The flag is read at the click and inverted, so `hidden` is the new state.
                    // Hiding also drops the chosen category, because the sidebar is where a
                    // category is shown and changed. Both changes share one animation block so
                    // that they move together.
                    const bool hidden = !LauncherSettings::launcherSidebarHidden.get(*defaultsPtr);
                    withAnimation(Animation::spring(0.35, 0.9), [&] {
                        LauncherSettings::launcherSidebarHidden.set(*defaultsPtr, hidden);
                        if (hidden)
                            view->category = std::nullopt;
                    });
                })
                .help("Show or hide the categories")
                .testId("launcher.sidebarSwitch"));
        // The field is given the current query as a value and reports edits through setQuery
        // rather than writing the query itself. The clear button further down takes the same path
        // with an empty string, so whatever setQuery does besides storing the text holds for both.
        items.push_back(TextField(
                            v.spotlightOn() ? "Search Apps and This Computer" : "Search Applications", v.query.get(),
                            [view](const std::string& text) { view->setQuery(text); }, [view] { view->submit(); })
                            .font(Font::system(16))
                            .focused(v.searchFocused.get(), [view](bool focused) { view->searchFocused = focused; })
                            .frame(Frame{.height = 22, .maxWidth = infinity})
                            .testId("launcher.search"));
        if (settings().profileName.get())
            items.push_back(profilePill());
        if (!v.query->empty())
            items.push_back(Button(Symbol("xmark.circle.fill").foregroundStyle(Style::secondary), [view] {
                                view->setQuery("");
                            }).testId("launcher.clear"));
        // The number of results appears just in the help text. A click and a context click open
        // the same menu, built afresh each time, so its check marks match the settings at that
        // moment.
        items.push_back(Symbol("ellipsis")
                            .symbolSize(15, Weight::semibold)
                            .foregroundStyle(Style::secondary)
                            .frame(30, 30)
                            .help(std::to_string(results.size()) + " applications")
                            .contextMenu([view] { return viewMenu(*view); })
                            .onTap([view] { view->popUpMenu(viewMenu(*view), "launcher.viewMenu"); })
                            .testId("launcher.viewMenu"));
        return HStack(Alignment::center, 12, std::move(items))
            .padding(EdgeInsets{0, 14, 0, 12})
            .frame(metrics.capsule, 54)
            .background(Capsule().fill(Color::white.opacity(0.55)).material().clipShape(Capsule()))
            .shadow(Shadow{Color::black.opacity(0.18), 7, 0, 0});
    }

    // Static and handed the view, because the title bar's callbacks call it after the parts object
    // that made them is gone. The items keep the defaults and the value to store, and the choices
    // themselves are saved as raw text.
    static std::vector<MenuItem> viewMenu(LaunchpadView& view) {
        auto defaults = view.services.defaults;
        MenuItem sortBy{"Sort By", nullptr};
        for (auto sort : LaunchpadSorts::all())
            sortBy.submenu.push_back(MenuItem{
                LaunchpadSorts::title(sort), [defaults, sort] {
                    LauncherSettings::launchpadSort.set(*defaults, std::string(LaunchpadSorts::raw(sort)));
                }}.checked(view.sort() == sort));
        MenuItem modes{"View", nullptr};
        for (auto mode : LaunchpadModes::all())
            modes.submenu.push_back(MenuItem{
                LaunchpadModes::title(mode),
                [defaults, mode] {
                    // Changing the mode swaps the whole layout of the apps area, so it is
                    // animated; the sort and search items store their value without an animation.
                    withAnimation(Animation::easeInOut(0.25), [&] {
                        LauncherSettings::launchpadMode.set(*defaults, std::string(LaunchpadModes::raw(mode)));
                    });
                }}.withImage(LaunchpadModes::symbol(mode))
                                        .checked(view.mode() == mode));
        // Read once for both the check mark and the action, so choosing the item stores the
        // opposite of what the menu showed.
        const bool on = view.spotlightOn();
        return {sortBy, modes, MenuItem::separator(),
                MenuItem{"Search This Computer Too",
                         [defaults, on] { FileIndexSettings::launcherSpotlight.set(*defaults, !on); }}
                    .checked(on)};
    }

    View profilePill() {
        const auto profile = v.dock_.activeProfile();
        // One setting decides both the chevron and the tap, so the pill does not hint at a menu
        // that a click would not open.
        const bool hasMenu = settings().popupProfileMenu.get();
        std::vector<View> parts{
            Circle().fill(profile.color).frame(8, 8),
            Text(profile.name).font(Font::system(12, Weight::medium)).foregroundStyle(Style::secondary).lineLimit(1)};
        if (hasMenu)
            parts.push_back(Symbol("chevron.down").symbolSize(8, Weight::semibold).foregroundStyle(Style::tertiary));
        View pill = HStack(Alignment::center, 6, std::move(parts))
                        .paddingHorizontal(9)
                        .frame(Frame{.height = 24})
                        .background(Capsule().fill(Style::primary).opacity(0.07))
                        .testId("launcher.profile");
        // Without the menu setting the pill ends here as a plain label with help text and no tap
        // handler.
        if (!hasMenu)
            return pill.help("Profile in use: " + profile.name);
        LaunchpadView* view = &v;
        // The items are fetched at the tap, not when the pill is built, and an empty list opens
        // nothing.
        return pill.help("Switch or edit profiles").onTap([view] {
            if (auto items = view->dock_.profileItems(); !items.empty())
                view->popUpMenu(items, "launcher.profile");
        });
    }

    // ---- Sidebar ----
    View sidebarRow(const std::string& title, const std::string& symbol, int count, bool selected,
                    std::function<void()> action) {
        // The background is present in both states and differs just in opacity, 0.1 or 0, so
        // selecting a row changes a value and not the structure of the row.
        View row =
            HStack(Alignment::center, 8,
                   {Symbol(symbol)
                        .symbolSize(13)
                        .foregroundStyle(selected ? Paint(Style::accent) : Paint(Style::secondary))
                        .frame(Frame{.width = 18}),
                    Text(title).font(Font::system(13, selected ? Weight::semibold : Weight::regular)).lineLimit(1),
                    Spacer(6),
                    Text(std::to_string(count))
                        .font(Font::caption().monospacedDigits())
                        .foregroundStyle(Style::secondary)})
                .padding(EdgeInsets{6, 10, 6, 10})
                .background(RoundedRectangle(8).fill(Style::primary).opacity(selected ? 0.1 : 0));
        // The action is copied into the button because the parameter ends with this call. It runs
        // inside the animation block, so what it changes, such as the category, is animated along
        // with the highlight.
        return Button(row, [action] { withAnimation(Animation::easeInOut(0.15), action); })
            .testId("launcher.sidebar." + title);
    }

    View sidebar(const std::vector<AppEntry>& entries) {
        LaunchpadView* view = &v;
        std::vector<View> rows;
        // key needs the `key = key` form: it is a structured binding, which a plain capture could
        // not name before C++20, and the callback needs its own copy once the counts are gone.
        // Clicking the selected row again sets the same category; the way back to no category in
        // this list is the row for all apps.
        for (const auto& [key, count] : LauncherResults::categoryCounts(entries))
            rows.push_back(sidebarRow(key, LauncherCategories::symbol(key), count, v.category.get() == key,
                                      [view, key = key] { view->category = key; }));
        // The row for all apps and the divider stand outside the scroll view, so they stay in
        // place while the categories scroll.
        return VStack(Alignment::leading, 2,
                      {sidebarRow("All Apps", "square.grid.2x2", int(entries.size()), !v.category.get(),
                                  [view] { view->category = std::nullopt; }),
                       Divider().padding(EdgeInsets{6, 8, 6, 8}),
                       ScrollView(Axis::vertical, VStack(Alignment::leading, 2, std::move(rows)))});
    }

    // ---- Pinned row ----
    View pinnedRow() {
        const LaunchpadViewSettings::Sizes s = LaunchpadViewSettings::sizes(settings());
        const Size cell = metrics.cell;
        // The row is 21 lower than a grid cell, and the name takes another 16 plus 5 of spacing,
        // which leaves cell.height - 42 for the icon. A cell 100 wide and 110 high with an icon
        // setting of 72 gives min(68, 100, 72) = 68. The side does not go below 24, however small
        // the cell.
        const double side = std::max(std::min({cell.height - 42, cell.width, s.icon}), 24.0);
        const double grow = LauncherGrid::hoverGrowth(s.hover, s.icon);
        const auto pinned = library().pinnedApps();
        // Suggestions fill the places the pinned apps leave: 7 columns with 5 pinned leave 2. With
        // 9 pinned the difference is -2, which the max turns into 0, and the row scrolls sideways
        // instead.
        const int free = std::max(s.columns - int(pinned.size()), 0);
        const auto mode = LaunchpadViewSettings::suggestionMode(settings());
        const auto suggested = library().suggestedApps(mode, free);
        std::vector<View> tiles;
        for (const auto& e : pinned)
            tiles.push_back(topRowTile(e, true, side, grow));
        // The divider needs something on both sides. Its line, 0.6 of the icon side, is centred in
        // the icon's height first and then held at the top of the full row, so it lines up with
        // the icons and not with icons and names together.
        if (!pinned.empty() && !suggested.empty())
            tiles.push_back(
                Capsule()
                    .fill(Style::primary)
                    .opacity(0.18)
                    .frame(1.5, 0.6 * side)
                    .frame(Frame{.height = cell.height - 42})
                    .frame(Frame{.height = cell.height - 21, .alignment = Alignment::top})
                    .help(mode == LauncherSuggestions::frequent ? "Your most used apps" : "Your recently used apps")
                    .testId("launcher.pinnedDivider"));
        for (const auto& e : suggested)
            tiles.push_back(topRowTile(e, false, side, grow));
        return ScrollView(Axis::horizontal, HStack(Alignment::center, s.spacing, std::move(tiles)))
            .frame(Frame{.height = cell.height - 21})
            .testId("launcher.pinnedRow");
    }

    // A pinned or suggested app of the top row: a click opens it, and it drags
    // out; a pinned one also takes the other pinned apps dropped on it.
    View topRowTile(const AppEntry& entry, bool isPinned, double side, double grow) {
        const Size cell = metrics.cell;
        LaunchpadView* view = &v;
        AppLibrary* lib = &library();
        const bool hovered = v.hoveredID.get() == entry.id;
        // The pinned tile being dragged turns invisible but stays in the stack, so it keeps its
        // slot and the row does not close up under the drag. The heights add up to the row's:
        // cell.height - 42 for the icon, 5 of spacing and 16 for the name.
        View label = VStack(Alignment::center, 5,
                            {hoverEffect(v.icon(entry, side), hovered, grow, 1)
                                 .frame(Frame{.height = std::max(side, cell.height - 42)}),
                             nameText(entry.name, lib->status(entry), 12, 1)
                                 .frame(std::max(cell.width - 4, 10.0), 16, Alignment::top)})
                         .frame(cell.width, cell.height - 21, Alignment::top)
                         .opacity(isPinned && v.draggingPinned.get() == entry.id ? 0 : 1);
        View tileView =
            Button(label, [view, entry] { view->launch(entry); })
                .onHover([view, id = entry.id](bool inside) {
                    if (inside) {
                        if (!LauncherScrollState::shared().ignoresHoverStart(
                                MainQueue::shared().now().secondsSince1970))
                            view->hoveredID = id;
                    } else if (view->hoveredID.get() == id)
                        view->hoveredID = std::nullopt;
                })
                .contextMenu([view, entry] {
                    return AppItemMenu::make(entry, *view->services.library, view->dock_, *view->services.defaults);
                })
                .testId((isPinned ? "launcher.pinned." : "launcher.suggested.") + entry.id);
        // The app's icon goes with the pointer (the pinned tile itself is hidden meanwhile).
        View picture = v.icon(entry, side);
        // A suggested app has no place of its own to change, so it gets no drop target and does
        // not report its drag to the view. It can still be dragged out as a file.
        if (!isPinned)
            return tileView.onDrag(
                               [entry]() -> DragPayload {
                                   return {fileURLType, {entry.url}};
                               },
                               picture)
                .id(entry.id);
        return tileView
            .onDrag(
                [view, lib, entry]() -> DragPayload {
                    // The reorder handlers do not read the payload to learn what is moving; they
                    // go by view->draggingPinned. The view is therefore told of the drag before
                    // the payload goes out.
                    view->pinnedDragStarted(entry.id);
                    if (lib->folder(entry.id))
                        return {folderDragType, {entry.id}};
                    return {fileURLType, {entry.url}};
                },
                picture)
            .onDrop(pinnedReorder(entry))
            .id(entry.id);
    }

    // Another pinned app dragged over this one takes its place.
    DropTarget pinnedReorder(const AppEntry& entry) {
        // The order changes while the pointer is still moving, in `entered`; the drop itself just
        // ends the drag. Both drag types are listed because folders can be pinned as well as apps.
        LaunchpadView* view = &v;
        AppLibrary* lib = &library();
        DropTarget reorder;
        reorder.types = {fileURLType, folderDragType};
        reorder.entered = [view, lib, target = entry.id](const DropInfo&) {
            const auto dragging = view->draggingPinned.get();
            // Entering its own tile is ignored, as there is nothing to move.
            if (dragging && *dragging != target)
                withAnimation(Animation::spring(0.3, 0.9), [&] { lib->movePinned(*dragging, target); });
        };
        reorder.updated = [view](const DropInfo&) {
            // Without a pinned drag under way, as with a file brought in from elsewhere, the drop
            // is shown as forbidden even though its type matches.
            return view->draggingPinned.get() ? DropOperation::move : DropOperation::forbidden;
        };
        reorder.perform = [view](const DropInfo&) {
            // Read before the reset below, since the return value tells whether a pinned drag was
            // in fact ended here.
            const bool was = view->draggingPinned.get().has_value();
            view->draggingPinned = std::nullopt;
            return was;
        };
        return reorder;
    }

    // ---- Apps area ----
    View pagedGrid(const std::vector<AppEntry>& results, Size area, bool compact) {
        const LaunchpadViewSettings::Sizes s = LaunchpadViewSettings::sizes(settings());
        const auto shape =
            LauncherGrid::shape(area, s.columns, metrics.rows, compact, s.horizontal, s.spacing, metrics.hoverRoom);
        // Leaves the shape on the view, where it outlives this call.
        v.gridShape = shape;
        const LauncherGrid::Layout layout{shape.columns, shape.rows, !s.horizontal, shape.cell, shape.spacing};
        std::vector<View> lines;
        // A line is a row of shape.columns tiles when the grid scrolls down, and a column of
        // shape.rows tiles when it scrolls sideways. Ten results at 4 per line start lines at 0, 4
        // and 8, holding 4, 4 and 2 tiles. The loop steps by this number, so the shape must supply
        // at least 1.
        const int per = s.horizontal ? shape.rows : shape.columns;
        for (std::size_t start = 0; start < results.size(); start += std::size_t(per)) {
            std::vector<View> cells;
            for (std::size_t i = start; i < std::min(results.size(), start + std::size_t(per)); ++i)
                cells.push_back(tile(results[i], shape.cell, compact, s.icon, s.hover));
            lines.push_back(
                s.horizontal
                    ? VStack(Alignment::top, shape.spacing, std::move(cells)).frame(Frame{.alignment = Alignment::top})
                    : HStack(Alignment::top, shape.spacing, std::move(cells))
                          .frame(Frame{.alignment = Alignment::leading}));
        }
        // The grid's size is computed from the number of results instead of being left to the
        // stacks. The topLeading frame then keeps a short last line in the corner where filling
        // starts.
        const Size content = layout.size(int(results.size()));
        // Grown icons get free space at the top and on both sides. The same hoverRoom went into
        // the shape above, so the two uses have to stay in step or the tiles no longer fit the
        // area.
        View grid =
            (s.horizontal ? HStack(Alignment::top, shape.spacing, std::move(lines))
                          : VStack(Alignment::leading, shape.spacing, std::move(lines)))
                .frame(content.width, content.height, Alignment::topLeading)
                .padding(EdgeInsets{metrics.hoverRoom.height, metrics.hoverRoom.width, 0, metrics.hoverRoom.width});
        LaunchpadView* view = &v;
        const bool horizontal = s.horizontal;
        // The comma expression reads gridMoves, discards the value and yields gridOffset.
        // gridOffset is a plain member without get(), so the read of gridMoves is what ties this
        // view to later moves. Going the other way, onScrollGeometry reports the user's own
        // scrolling back to the view.
        View scroll =
            ScrollView(horizontal ? Axis::horizontal : Axis::vertical, grid)
                .scrollPosition(ScrollPosition::at((void(v.gridMoves.get()), v.gridOffset)))
                .onScrollGeometry([view, horizontal](const ScrollGeometry& g) { view->gridScrolled(g, horizontal); })
                .onKeyPress(
                    [view](const KeyPress& press) {
                        // Left and up both step back by one and right and down step forward by
                        // one, whichever way the grid scrolls; no key jumps a whole line. True
                        // marks the key as handled, and the final false lets other keys pass.
                        if (press.key == "leftArrow" || press.key == "upArrow") {
                            view->move(-1);
                            return true;
                        }
                        if (press.key == "rightArrow" || press.key == "downArrow") {
                            view->move(1);
                            return true;
                        }
                        return false;
                    },
                    KeyScope::window)
                .testId("launcher.grid");
        // The id changes when either counter does, for example from 3#1 to 4#1 after body has seen
        // a new query. The scroll view then counts as a new one and does not carry over the old
        // position.
        return scroll.id(std::to_string(v.grids) + "#" + std::to_string(v.shows.get()));
    }

    View listContent(const std::vector<AppEntry>& entries) {
        const auto sort = v.sort();
        // One date column serves every sort: it shows the install or update date when sorting by
        // these, and the last use for any other sort. The rows below pick their date by the same
        // rule, so the two must change together.
        const char* column = sort == LaunchpadSort::installed ? "Installed"
                             : sort == LaunchpadSort::updated ? "Updated"
                                                              : "Last opened";
        const LaunchpadViewSettings::Sizes s = LaunchpadViewSettings::sizes(settings());
        std::vector<View> rows;
        // The indent of 38 is the 28 wide icon plus 10 of spacing, which puts the heading above
        // the names. The widths 140, 70 and 110 are repeated in the rows and must match them for
        // the columns to line up.
        rows.push_back(HStack(Alignment::center, 10,
                              {Text("Name").padding(Edge::leading, 38), Spacer(12),
                               Text("Category").frame(140, 14, Alignment::leading),
                               Text("Version").frame(70, 14, Alignment::leading),
                               Text(column).frame(110, 14, Alignment::trailing)})
                           .font(Font::caption())
                           .foregroundStyle(Style::secondary)
                           .padding(EdgeInsets{4, 8, 4, 8}));
        // Taken once, so that all rows measure their relative dates from the same moment.
        const Date now = MainQueue::shared().now();
        for (const auto& e : entries) {
            const auto& date = sort == LaunchpadSort::installed ? e.installed
                               : sort == LaunchpadSort::updated ? e.updated
                                                                : e.lastUsed;
            // A missing install or update date is merely unknown and shows a dash, while a missing
            // last use reads as never opened.
            const std::string missing =
                sort == LaunchpadSort::installed || sort == LaunchpadSort::updated ? "\u2014" : "Never";
            const bool hovered = v.hoveredID.get() == e.id;
            // The growth is boosted by 1.8 because the icon is small: at a growth of 0.1 it goes
            // from 28 to about 33 instead of about 31.
            View row = HStack(Alignment::center, 10,
                              {hoverEffect(v.icon(e, 28), hovered, LauncherGrid::hoverGrowth(s.hover, s.icon), 1.8),
                               nameText(e.name, library().status(e), 12, 1), Spacer(12),
                               Text(LauncherResults::categoryKey(e))
                                   .foregroundStyle(Style::secondary)
                                   .lineLimit(1)
                                   .frame(140, 16, Alignment::leading),
                               Text(e.version.value_or("\u2014"))
                                   .foregroundStyle(Style::secondary)
                                   .lineLimit(1)
                                   .frame(70, 16, Alignment::leading),
                               Text(date ? relativeDateText(*date, now) : missing)
                                   .foregroundStyle(Style::secondary)
                                   .lineLimit(1)
                                   .frame(110, 16, Alignment::trailing)})
                           .font(Font::callout())
                           .padding(EdgeInsets{4, 8, 4, 8});
            LaunchpadView* view = &v;
            rows.push_back(itemBehavior(Button(row, [view, e] { view->launch(e); }), e, 28).id(e.id));
        }
        return VStack(Alignment::center, 2, std::move(rows));
    }

    View categoriesContent(const std::vector<AppEntry>& entries) {
        std::vector<View> sections;
        // Each category gets a grid of its own under its heading and count. These grids have no
        // scroll view; appsArea wraps the whole stack in a single one, so all sections scroll
        // together.
        for (const auto& [key, group] : LauncherResults::categorySections(entries)) {
            sections.push_back(
                VStack(
                    Alignment::leading, 6,
                    {HStack(Alignment::center, 8,
                            {Text(key).font(Font::headline()),
                             Text(std::to_string(group.size())).font(Font::caption()).foregroundStyle(Style::secondary),
                             Spacer()})
                         .paddingVertical(4),
                     adaptiveGrid(group, 84, 104, 84, 48, 1)})
                    .testId("launcher.section." + key));
        }
        return VStack(Alignment::leading, 16, std::move(sections));
    }

    // Reached for the list and the categories, and for every mode while the computer is searched
    // as well. Outside that search, compact and grid go to pagedGrid, so their adaptive versions
    // here serve the search results.
    View content(const std::vector<AppEntry>& entries) {
        switch (v.mode()) {
        case LaunchpadMode::compact: return adaptiveGrid(entries, 76, 96, 76, 44, 1);
        case LaunchpadMode::list: return listContent(entries);
        case LaunchpadMode::categories: return categoriesContent(entries);
        // Leaves the switch for the return below it, which also gives the function a result after
        // the switch.
        case LaunchpadMode::grid: break;
        }
        return adaptiveGrid(entries, 104, 124, 104, 64, 2);
    }

    View appsArea(const std::vector<AppEntry>& results, Size area) {
        // The first matching case wins, and loading comes first, so that a library still being
        // read does not show up as having no results.
        if (library().isLoading.get())
            return ProgressView(std::nullopt, ProgressStyle::spinner)
                .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
        if (v.searchingMac()) {
            std::vector<View> parts;
            // With no matching apps the heading is left out too, but the results from the computer
            // are added either way. This branch therefore returns before the message for no
            // results can be reached.
            if (!results.empty())
                parts.push_back(VStack(Alignment::leading, 8,
                                       {Text("Applications")
                                            .font(Font::system(12, Weight::semibold))
                                            .foregroundStyle(Style::secondary)
                                            .padding(Edge::leading, 4),
                                        content(results)}));
            LaunchpadView* view = &v;
            auto actions = SpotlightResultsActions::standard(
                [view] {
                    // Tested when an action runs, since the launch callback is optional.
                    if (view->services.onLaunch)
                        view->services.onLaunch();
                },
                MainQueue::shared().now());
            parts.push_back(SpotlightResultsView(v.spotlight(), v.query.get(), actions));
            return ScrollView(Axis::vertical, VStack(Alignment::leading, 18, std::move(parts)).padding(Edge::bottom, 8))
                .testId("launcher.searchResults");
        }
        const auto mode = v.mode();
        // List and categories scroll down as one piece and ignore the area. The paged grid below
        // needs it to work out its columns and rows.
        if (!results.empty() && (mode == LaunchpadMode::list || mode == LaunchpadMode::categories))
            return ScrollView(Axis::vertical, content(results).padding(Edge::bottom, 8)).testId("launcher.list");
        if (!results.empty())
            return pagedGrid(results, area, mode == LaunchpadMode::compact);
        // An empty query gets the shorter text, as the quotation marks would otherwise enclose
        // nothing.
        const std::string text = v.query.get();
        return VStack(
                   Alignment::center, 8,
                   {Symbol("magnifyingglass").symbolSize(28).foregroundStyle(Style::tertiary),
                    Text(text.empty() ? "No Results" : "No Results for \u201C" + text + "\u201D").font(Font::title3())})
            .frame(Frame{.maxWidth = infinity, .maxHeight = infinity})
            .testId("launcher.empty");
    }

    // ---- Folder card ----
    View folderCard() {
        // Needs an open folder, as the optional is dereferenced without a test; body calls this
        // after checking it. The token is copied because the naming callbacks below use it later,
        // when openFolder may already be cleared.
        const std::string token = *v.openFolder.get();
        std::vector<AppEntry> members;
        // Members follow folderOrder, not the library's order. An id without an app in the library
        // is skipped, so the counts below cover the apps that are really shown.
        for (const auto& id : v.folderOrder.get()) {
            for (const auto& app : library().apps.get()) {
                if (app.id == id) {
                    members.push_back(app);
                    break;
                }
            }
        }
        const int n = int(members.size());
        // Two to six columns, with the rows rounded up: 8 apps give 6 columns and (8 + 5) / 6 = 2
        // rows. One app still gets 2 columns, and an empty folder, where the division gives 0, is
        // raised to 1 row so that the card keeps some height.
        const int columns = std::clamp(n, 2, 6);
        const int rows = std::max((n + columns - 1) / columns, 1);
        LaunchpadView* view = &v;
        AppLibrary* lib = &library();
        std::vector<View> cells;
        for (const auto& app : members) {
            View label =
                VStack(Alignment::center, 5,
                       {v.icon(app, 64), nameText(app.name, lib->status(app), 12, 2).frame(Frame{.maxWidth = 96})})
                    .frame(104, 104, Alignment::top);
            DropTarget reorder;
            reorder.types = {fileURLType};
            // Accepts drops just while a drag from this card is under way, so an app dragged from
            // elsewhere with the same type is refused.
            reorder.validate = [view](const DropInfo&) { return view->folderDragging.get().has_value(); };
            reorder.entered = [view, target = app.id](const DropInfo&) { view->folderDragEntered(target); };
            reorder.updated = [](const DropInfo&) { return DropOperation::move; };
            reorder.perform = [view](const DropInfo&) { return view->folderDropped(); };
            // The dragged app is faded to 0.3 and not hidden, so its current place in the order
            // can be seen during the drag.
            cells.push_back(
                Button(label.opacity(v.folderDragging.get() == app.id ? 0.3 : 1), [view, app] { view->launch(app); })
                    .contextMenu([view, app] {
                        return AppItemMenu::make(app, *view->services.library, view->dock_, *view->services.defaults);
                    })
                    .onDrag([view, app]() -> DragPayload {
                        // Told before the payload is returned, because the cells refuse drops
                        // until folderDragging holds a value.
                        view->folderDragStarted(app.id);
                        return {fileURLType, {app.url}};
                    })
                    .onDrop(reorder)
                    .id(app.id)
                    .testId("launcher.folderCell." + app.id));
        }
        // Round parentheses matter here: they make `columns` copies of one fixed column, where
        // braces could be read as a list of elements.
        std::vector<GridColumn> gridColumns(std::size_t(columns), GridColumn::fixed(104));
        // Four columns give 440, while two would give 220 and are raised to 300 to leave room for
        // the name and the hint. Each row takes 114, a 104 high cell plus 10 of spacing, and the
        // list stops at 360: three rows fit with 342, and a fourth, from the 19th app on, makes it
        // scroll.
        const double width = std::max(300.0, 110.0 * columns);
        // Typing changes just view->folderName; the library's folder gets the new name on submit
        // or when the field loses focus.
        View card =
            VStack(Alignment::center, 14,
                   {TextField(
                        "Folder", v.folderName.get(), [view](const std::string& text) { view->folderName = text; },
                        [lib, token, view] { LauncherFolders::renameFolder(*lib, token, view->folderName.get()); })
                        .font(Font::system(20, Weight::semibold))
                        .multilineTextAlignment(TextAlignment::center)
                        .focused(v.folderNaming.get(),
                                 [lib, token, view](bool focused) {
                                     // Losing the focus saves the name too, so clicking elsewhere
                                     // does not drop the edit. A submit followed by a loss of
                                     // focus calls renameFolder twice with the same text.
                                     view->folderNaming = focused;
                                     if (!focused)
                                         LauncherFolders::renameFolder(*lib, token, view->folderName.get());
                                 })
                        .selectsAllOnFocus(true)
                        .testId("launcher.folderName"),
                    ScrollView(Axis::vertical, Grid(gridColumns, 10, std::move(cells)))
                        .frame(110.0 * columns, std::min(114.0 * rows, 360.0)),
                    Text("Drag apps to rearrange them. Right-click one to take it out.")
                        .font(Font::caption())
                        .foregroundStyle(Style::tertiary)})
                .frame(Frame{.width = width})
                .padding(22)
                .background(
                    RoundedRectangle(22).fill(Color::white.opacity(0.7)).material().clipShape(RoundedRectangle(22)))
                .shadow(Shadow{Color::black.opacity(0.25), 18, 0, 6})
                .testId("launcher.folderCard");
        // The dimmed backdrop lies under the card and fills the rest of the overlay; a click on it
        // closes the folder.
        return ZStack(Alignment::center, {Rectangle().fill(Color::black.opacity(0.25)).onTap([view] {
                                              withAnimation(Animation::spring(0.3, 1.0),
                                                            [&] { view->openFolder = std::nullopt; });
                                          }),
                                          card})
            .transition(Transition::scaled(0.96).combined(Transition::fade()));
    }
};

// The values read and discarded at the top are wanted for the read itself: get() makes the view
// depend on that state, so that a new icon, mark, pin or drag target builds it again. Some of
// these are otherwise read deep in the parts or not on every path.
View LaunchpadView::body(const LauncherCardMetrics& metrics) {
    (void)iconRevision.get();
    (void)services.library->marks.get();
    (void)services.library->pinned.get();
    (void)LauncherFolderDrag::shared().target.get();
    if (services.usage)
        (void)services.usage->revision.get();
    LaunchpadViewParts parts{*this, metrics};
    const auto list = results();
    // Mode, query and category joined with bars: for a mode whose raw text is m, typing s turns
    // "m||" into "m|s|". A change in any of the three counts as a different grid.
    const std::string identity =
        std::string(LaunchpadModes::raw(mode())) + "|" + query.get() + "|" + category.get().value_or("");
    if (identity != gridIdentity) {
        // A different grid starts at the top with a fresh tracker, and the raised counter gives
        // its scroll view a new id. This has to happen before appsArea is called, because
        // pagedGrid reads both the offset and the counter.
        tracker = ScrollTracker{};
        gridIdentity = identity;
        gridOffset = 0;
        ++grids;
    }
    // The pinned row gives way while the computer is searched, which leaves its height to the
    // results.
    const bool showsTopRow = hasTopRow() && !searchingMac();
    const double sidebarWidth = metrics.sidebar ? LauncherLayout::sidebarWidth : 0;
    // The row's height of cell.height - 21 plus 25 for the divider, which is a line of 1 with 12
    // of padding above and below. A cell height of 110 takes 114 away from the apps area.
    const double pinnedHeight = showsTopRow ? metrics.cell.height - 21 + 25 : 0;
    // The 36 is the card's padding of 18 on both sides, so it must change with the padding below.
    // A card of 900 by 600 with neither sidebar nor pinned row leaves 864 by 564.
    const Size area{metrics.card.width - 36 - sidebarWidth, metrics.card.height - 36 - pinnedHeight};

    std::vector<View> main;
    if (showsTopRow) {
        main.push_back(parts.pinnedRow());
        main.push_back(Divider().paddingVertical(12));
    }
    // This animation is keyed on the mode, so typing or choosing a category does not set it off.
    main.push_back(parts.appsArea(list, area)
                       .frame(Frame{.maxWidth = infinity, .maxHeight = infinity})
                       .animation(Animation::easeInOut(0.25), LaunchpadModes::raw(mode())));
    // The sidebar is built even when hidden, at width 0. The inner frame stays 206 wide, so the
    // rows keep their layout while the column narrows; clipping cuts off what sticks out, and hit
    // testing is turned off so that hidden rows take no clicks. The entries come straight from the
    // library, so the counts do not follow the search text.
    View sidebarColumn = parts.sidebar(LauncherFolders::gridEntries(*services.library, false))
                             .frame(Frame{.width = 206, .maxHeight = infinity, .alignment = Alignment::topLeading})
                             .frame(Frame{.width = sidebarWidth, .alignment = Alignment::leading})
                             .opacity(metrics.sidebar ? 1 : 0)
                             .clipped()
                             .allowsHitTesting(metrics.sidebar);
    View card =
        HStack(Alignment::top, 0, {sidebarColumn, VStack(Alignment::center, 0, std::move(main))})
            .padding(18)
            .frame(metrics.card.width, metrics.card.height)
            .background(
                RoundedRectangle(26).fill(Color::white.opacity(0.55)).material().clipShape(RoundedRectangle(26)))
            .shadow(Shadow{Color::black.opacity(0.18), 7, 0, 0})
            .testId("launcher.card");
    View stack = VStack(Alignment::center, 14, {parts.titleBar(list), card});
    // Laid over the title bar and the card together, so the backdrop dims both. The token in the
    // id makes another folder a new view instead of an update of the one before.
    if (openFolder.get())
        stack = stack.overlay(parts.folderCard().id("folder." + *openFolder.get()));
    return stack;
}

} // namespace harbex
