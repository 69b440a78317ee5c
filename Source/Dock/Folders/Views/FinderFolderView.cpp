/*
 * Shows the contents of one dock folder in a popup, with descending, searching, sorting,
 * previewing and file actions. The folder's record stays in the dock model and is looked up by
 * token whenever it is needed; the view itself holds the root, the stack of folders descended
 * into, the query and the selection. Changing the stack makes an observer load the folder now on
 * top, and the loaded entries are filtered and sorted before drawing or key handling. Key presses
 * go to the file preview first, then to the browser's own rules. Setting changes are written back
 * as a whole record, and locate must succeed before there is a root to show.
 */
#include "Dock/Folders/Views/FinderFolderView.h"

#include "Dock/Folders/FolderBrowserRules.h"
#include "Dock/Folders/Views/FolderEntryViews.h"
#include "Dock/Folders/Views/QuickLookPresenter.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/DesktopWords.h"
#include "UI/Services.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

// Longest "Open With" submenu; further apps are cut off the end.
constexpr std::size_t openWithLimit = 12;

struct SortChoice {
    FinderFolder::Sort sort;
    const char* title;
};
// Feeds both the sort menu, in this order, and the title of the header's sort button. A sort mode
// left out here could not be chosen from the menu and would be titled "Name".
constexpr SortChoice sortChoices[] = {
    {FinderFolder::Sort::name, "Name"},
    {FinderFolder::Sort::kind, "Kind"},
    {FinderFolder::Sort::dateAdded, "Date Added"},
    {FinderFolder::Sort::dateModified, "Date Modified"},
    {FinderFolder::Sort::dateCreated, "Date Created"},
    {FinderFolder::Sort::size, "Size"},
};

const char* sortTitle(FinderFolder::Sort sort) {
    for (const auto& choice : sortChoices)
        if (choice.sort == sort)
            return choice.title;
    return "Name";
}

// The browser's key codes, as the key monitor knows them.
std::optional<int> keyCode(const std::string& key) {
    // A key outside this list gives no code, and keyDown then reports the press as not handled,
    // which is how ordinary typing passes by.
    if (key == "return")
        return 36;
    if (key == "space")
        return 49;
    if (key == "leftArrow")
        return 123;
    if (key == "rightArrow")
        return 124;
    if (key == "downArrow")
        return 125;
    if (key == "upArrow")
        return 126;
    return std::nullopt;
}

// The modifiers are bits of one value, and the enum has to be cast before they can be masked. With
// control and option both held, asking for option is true and asking for command is false.
bool has(KeyModifier set, KeyModifier flag) { return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0; }

// Strips the folder part and then the extension: "/Applications/Editor.app" becomes "Editor".
std::string appTitle(const std::string& app) {
    std::string name = FileSystem::lastPathComponent(app);
    for (auto at = name.find(".app"); at != std::string::npos; at = name.find(".app"))
        name.erase(at, 4);
    return name;
}

} // namespace

// The observer covers changes of the descended path only. Setting root does not trigger it, so
// locate has to load the listing itself.
FinderFolderView::FinderFolderView(std::string token, DockModel& model, std::function<void()> close,
                                   FolderPopupServices services, std::string home)
    : token(std::move(token)), model(model), close(std::move(close)), services(std::move(services)),
      home(std::move(home)) {
    observers.push_back(path.observeDidChange([this](const auto&) { showCurrent(); }));
}

// Ends the folder watch while the view's members still exist.
FinderFolderView::~FinderFolderView() { listing.stopWatching(); }

// Returns a copy, read anew at each call, so a saved change is seen the next time the view is
// built. When the record is gone or is not a Finder folder, callers get default settings with the
// path "/" and need no null check.
FinderFolder FinderFolderView::settings() const {
    if (auto folder = model.folders.folder(token); folder && folder->finder())
        return *folder->finder();
    FinderFolder fallback;
    fallback.path = "/";
    return fallback;
}

// With root /a and a path of /a/b, /a/b/c the result is /a/b/c. With an empty path it is the root,
// which has no value until locate has set it.
std::optional<std::string> FinderFolderView::current() const {
    const auto& descended = path.get();
    if (!descended.empty())
        return descended.back();
    return root.get();
}

// Drawing, key handling and the preview list all take their entries from here, so that an index or
// a step to the next file follows the order on screen.
std::vector<FolderEntry> FinderFolderView::shown() const {
    return shownEntries(listing.entries.get(), query.get(), settings());
}

// Also runs after the last back step: the path is then empty, current gives the root, and the root
// is loaded again.
void FinderFolderView::showCurrent() {
    if (auto folder = current())
        listing.show(*folder);
}

// Turns the state of the record into one of three resolutions and lets locateAction decide: a
// failure goes to the listing to be displayed, a folder to show becomes the root, and neither
// leaves everything as it was.
void FinderFolderView::locate() {
    BrowserFolderResolution resolution;
    const auto folder = model.folders.folder(token);
    if (!folder)
        resolution.kind = BrowserFolderResolution::Kind::recordGone;
    else if (!folder->finder())
        resolution.kind = BrowserFolderResolution::Kind::notFinder;
    else
        resolution = {BrowserFolderResolution::Kind::located, folder->finder()->locate()};
    const BrowserLocateAction action = locateAction(resolution);
    if (action.failure) {
        listing.fail(*action.failure);
        return;
    }
    if (!action.show)
        return;
    root = *action.show;
    listing.show(*action.show);
    // A folder found in a new place keeps that place from now on.
    const std::string standardized = FileSystem::standardizedPath(*action.show);
    // Comparing first avoids saving the record each time the folder is found where it already was.
    if (standardized != folder->finder()->path)
        change([&](FinderFolder& record) { record.path = standardized; });
}

// A folder opened without Command is shown inside the popup, which stays open. Anything else goes
// to a service and closes the popup: Command reveals files and folders alike, and a plain file is
// opened.
void FinderFolderView::open(const FolderEntry& entry) {
    const bool command = services.commandHeld && services.commandHeld();
    if (entry.isFolder && !command) {
        // The old query belonged to the parent folder; left in place, it would filter the entries
        // of the folder being entered.
        query = std::string();
        path.modify([&](auto& list) { list.push_back(entry.path); });
        descendedAt = MainQueue::shared().now();
        return;
    }
    if (command) {
        if (services.reveal)
            services.reveal(entry.path);
    } else if (services.open) {
        services.open(entry.path);
    }
    // Comes last because closing may free this view, after which no member may be touched.
    if (close)
        close();
}

// The second click of a double-click on a folder would land on whatever entry the new folder puts
// under the pointer. With an interval of 0.5 seconds, a click 0.3 seconds after descending is
// dropped and one after 0.6 seconds opens. Keyboard opening calls open directly and is not held
// back.
void FinderFolderView::click(const FolderEntry& entry) {
    if (descendedAt && MainQueue::shared().now().secondsSince(*descendedAt) < services.doubleClickInterval)
        return;
    open(entry);
}

// Only the path is shortened; the observer does the loading. The root is not part of the path, so
// there is no going back beyond it.
void FinderFolderView::back() {
    if (path.get().empty())
        return;
    path.modify([](auto& list) { list.pop_back(); });
}

bool FinderFolderView::handle(FolderKey key) {
    const auto list = shown();
    // The selection is kept as a path and turned into an index here, so it survives sorting. If
    // the query hides the selected entry, the index stays empty.
    std::optional<std::size_t> index;
    if (const auto& s = selected.get())
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].path == *s)
                index = i;
    const FolderKeyOutcome outcome =
        folderKeyOutcome(key, list.size(), index, settings().view == FinderFolder::View::grid, gridWidth.get());
    if (outcome.open) {
        open(list[*outcome.open]);
        return true;
    }
    // Indexes in the outcome refer to the list taken at the top, so both must come from the same
    // call. The scroll target is set here and not by mouse selection, so a click does not move the
    // list.
    if (outcome.select) {
        selected = list[*outcome.select].path;
        scrollTarget = list[*outcome.select].path;
        // The count grows with every selection made by key, so there is a changed value even when
        // the selected path is the same as before.
        keyboardMove = keyboardMove.get() + 1;
    }
    return outcome.consumed;
}

// Returns true only when the press was used up. The preview gets the first say, so a press it
// takes for closing or showing never reaches the routing below.
bool FinderFolderView::keyDown(const KeyPress& press) {
    const auto code = keyCode(press.key);
    if (!code)
        return false;
    FolderKeyPress key;
    key.keyCode = *code;
    key.control = has(press.modifiers, KeyModifier::control);
    key.option = has(press.modifiers, KeyModifier::option);
    key.command = has(press.modifiers, KeyModifier::command);
    // Tells the rules that a text field has focus, so that they can treat a space being typed
    // differently from a command.
    key.editingText = searchFocused.get();

    auto& preview = QuickLookPresenter::shared();
    switch (quickLookSpace(key, selected.get().has_value(), preview.panel().isVisible())) {
    case QuickLookSpace::close: preview.closeIfVisible(); return true;
    // Hands over the whole visible list, not just the selected file, so the panel can step through
    // it. The selection is dereferenced without a test here, so this case relies on a selection
    // being present. If the selected path is not in the list, the preview starts at the first
    // entry.
    case QuickLookSpace::show: {
        const auto list = shown();
        std::vector<std::string> items;
        std::size_t at = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].path == *selected.get())
                at = i;
            items.push_back(list[i].path);
        }
        preview.show(items, at);
        return true;
    }
    case QuickLookSpace::pass: break;
    }
    // Leaving the search field and acting on a key are separate results: a press may end editing
    // and still be reported as not handled when the routing gives no key.
    const FolderKeyRouting routing = routeFolderKey(key);
    if (routing.endEditing)
        searchFocused = false;
    return routing.key && handle(*routing.key);
}

// Reads the current record, lets the caller edit a copy and saves the whole of it. Since the copy
// is fresh, an edit should touch just its own field and leave the others as stored. If the record
// is gone, the edit is not run.
void FinderFolderView::change(const std::function<void(FinderFolder&)>& edit) {
    auto folder = model.folders.folder(token);
    if (!folder || !folder->finder())
        return;
    FinderFolder record = *folder->finder();
    edit(record);
    folder->content = record;
    model.folders.save(*folder);
}

std::vector<MenuItem> FinderFolderView::sortMenu() {
    const FinderFolder s = settings();
    std::vector<MenuItem> sortBy;
    // Each item captures its sort mode by value, because the action runs after this loop has
    // ended.
    for (const auto& choice : sortChoices)
        sortBy.push_back(MenuItem{
            choice.title, [this, sort = choice.sort] {
                change([&](FinderFolder& r) { r.sort = sort; });
            }}.checked(s.sort == choice.sort));
    std::vector<MenuItem> items;
    MenuItem group{"Sort By", nullptr};
    group.submenu = std::move(sortBy);
    items.push_back(std::move(group));
    items.push_back(MenuItem::separator());
    // The value is captured when the menu is built, so choosing the item sets the opposite of what
    // its check mark showed, even if the record changed while the menu was open.
    items.push_back(MenuItem{
        "Ascending", [this, on = s.ascending] {
            change([&](FinderFolder& r) { r.ascending = !on; });
        }}.checked(s.ascending));
    items.push_back(MenuItem{
        "Folders First", [this, on = s.foldersFirst] {
            change([&](FinderFolder& r) { r.foldersFirst = !on; });
        }}.checked(s.foldersFirst));
    return items;
}

std::vector<MenuItem> FinderFolderView::menu(const FolderEntry& entry) {
    std::vector<MenuItem> items;
    // The actions run later, when the entry passed in may no longer exist, so they hold their own
    // copy of its path.
    const std::string url = entry.path;
    items.push_back({"Open", [this, url] {
                         if (services.open)
                             services.open(url);
                         if (close)
                             close();
                     }});
    if (!entry.isFolder && services.applicationsOpening) {
        auto apps = services.applicationsOpening(url);
        // The submenu needs at least two apps to offer a choice. Of 15 apps, the first 12 are
        // listed.
        if (apps.size() > 1) {
            if (apps.size() > openWithLimit)
                apps.resize(openWithLimit);
            MenuItem openWith{"Open With", nullptr};
            for (const auto& app : apps)
                openWith.submenu.push_back({appTitle(app), [this, url, app] {
                                                if (services.openWith)
                                                    services.openWith(url, app);
                                                if (close)
                                                    close();
                                            }});
            items.push_back(std::move(openWith));
        }
    }
    // Previews this file alone, without its neighbours, and leaves the popup open. Selecting it
    // first makes the keyboard carry on from the same entry.
    items.push_back({"Quick Look", [this, url] {
                         selected = url;
                         QuickLookPresenter::shared().show({url}, 0);
                     }});
    items.push_back({"Show in " + DesktopWords::fileManager(), [this, url] {
                         if (services.reveal)
                             services.reveal(url);
                         if (close)
                             close();
                     }});
    items.push_back(MenuItem::separator());
    // Title, action and enabled state are taken from the model together, as they stand when the
    // menu is built.
    const DockMenuCommand membership = model.keepInDizeDoem(url);
    items.push_back(MenuItem{membership.title, membership.run}.disabled(!membership.enabled));
    items.push_back(MenuItem::separator());
    // Captures only the path and not the view, so it works even if the popup has closed. Clearing
    // first drops whatever was on the pasteboard before.
    items.push_back({"Copy", [url] {
                         auto& pasteboard = Services::shared().pasteboard();
                         pasteboard.clearContents();
                         pasteboard.setFileUrls({url});
                     }});
    items.push_back(MenuItem::separator());
    items.push_back({"Move to Trash", [this, url] {
                         if (services.moveToTrash)
                             services.moveToTrash(url);
                     }});
    return items;
}

View FinderFolderView::unavailable(const std::string& title, const std::string& detail,
                                   const std::vector<std::pair<std::string, std::function<void()>>>& actions) {
    // Each button's test id is built from its label, so rewording a label changes the id as well.
    std::vector<View> buttons;
    for (const auto& [label, action] : actions)
        buttons.push_back(
            Button(Text(label).lineLimit(1).fixedSize(), action, ButtonStyle::bordered).testId("unavailable." + label));
    return VStack(Alignment::center, 10,
                  {
                      Symbol("folder.badge.questionmark").symbolSize(34).foregroundStyle(Style::secondary),
                      Text(title).font(Font::headline()).multilineTextAlignment(TextAlignment::center),
                      Text(detail)
                          .font(Font::callout())
                          .foregroundStyle(Style::secondary)
                          .multilineTextAlignment(TextAlignment::center)
                          .frame(Frame{.maxWidth = 380}),
                      HStack(std::move(buttons)),
                  })
        .testId("folder.unavailable");
}

View FinderFolderView::header() {
    const FinderFolder s = settings();
    const auto folder = current();
    // Before a folder is located, the header falls back to the stored path and takes its title
    // from the record's name.
    const std::string shownPath = folder ? *folder : s.path;
    std::string title;
    if (folder)
        title = FileSystem::lastPathComponent(*folder);
    else if (auto record = model.folders.folder(token))
        title = record->name;

    std::vector<View> row;
    if (!path.get().empty())
        row.push_back(Button(
                          Symbol("chevron.left"), [this] { back(); }, ButtonStyle::borderless)
                          .help("Back")
                          .testId("folder.back"));
    row.push_back(FolderThumbnailView(shownPath, 28).frame(28, 28));
    row.push_back(VStack(Alignment::leading, 1,
                         {
                             Text(title).font(Font::system(15, Weight::semibold)).lineLimit(1),
                             Text(locationLine(shownPath, home))
                                 .font(Font::caption())
                                 .foregroundStyle(Style::secondary)
                                 .lineLimit(1)
                                 .truncationMode(Truncation::head)
                                 .testId("folder.location"),
                         }));
    row.push_back(Spacer(12));
    row.push_back(searchField());
    // The menu is built at the press and not with the header, so its check marks reflect the
    // settings at that moment.
    row.push_back(Button(
                      HStack(Alignment::center, 4, {Symbol("arrow.up.arrow.down"), Text(sortTitle(s.sort))}),
                      [this] { Services::shared().menus().popUp(sortMenu(), Services::shared().pointer().location()); },
                      ButtonStyle::borderless)
                      .fixedSize()
                      .testId("folder.sort"));
    row.push_back(viewSegments(s));
    row.push_back(Button(
                      Symbol("folder"),
                      [this, shownPath] {
                          // Opens the folder being shown, which after descending is not the root.
                          if (services.open)
                              services.open(shownPath);
                          if (close)
                              close();
                      },
                      ButtonStyle::borderless)
                      .help("Open in Finder")
                      .testId("folder.openInFinder"));
    return HStack(Alignment::center, 10, std::move(row));
}

// The search field over the folder's entries.
View FinderFolderView::searchField() {
    // The field's last callback gives handle the open key directly, bypassing keyDown's routing,
    // and so acts on the selected entry. Focus is passed both ways: the field reports changes to
    // searchFocused, and keyDown can end editing by clearing it.
    return HStack(Alignment::center, 6,
                  {
                      Symbol("magnifyingglass").foregroundStyle(Style::secondary),
                      TextField(
                          "Search", query.get(), [this](const std::string& text) { query = text; },
                          [this] { handle(FolderKey::open); })
                          .font(Font::system(13))
                          .focused(searchFocused.get(), [this](bool on) { searchFocused = on; })
                          .frame(130, 17)
                          .testId("folder.search"),
                  })
        .paddingHorizontal(8)
        .paddingVertical(5)
        .background(RoundedRectangle(7, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.08)));
}

// The grid and list buttons, the one in use marked.
View FinderFolderView::viewSegments(const FinderFolder& s) {
    // The outer lambda may hold the settings by reference because it is used only within this
    // call. The button's action runs later and therefore captures just the mode.
    auto segment = [this, &s](const char* symbol, FinderFolder::View mode) {
        const bool on = s.view == mode;
        return Button(Symbol(symbol).frame(26, 20), [this, mode] { change([&](FinderFolder& r) { r.view = mode; }); })
            .background(RoundedRectangle(5, CornerStyle::continuous).fill(Paint(Style::primary).opacity(on ? 0.16 : 0)))
            .testId(std::string("folder.view.") + std::string(rawValue(mode)));
    };
    return HStack(
               Alignment::center, 1,
               {segment("square.grid.2x2", FinderFolder::View::grid), segment("list.bullet", FinderFolder::View::list)})
        .padding(2)
        .background(RoundedRectangle(7, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.06)));
}

View FinderFolderView::content(Date now) {
    const FolderListing::State& state = listing.state.get();
    // Taken once and passed on, so the count that decides what to show and the entries drawn
    // agree. It is the count after filtering, so a search without matches counts as zero.
    const auto list = shown();
    const FinderFolder s = settings();
    switch (browserContent(state, list.size())) {
    case BrowserContent::progress: return ProgressView(std::nullopt, ProgressStyle::spinner).testId("folder.progress");
    case BrowserContent::emptyText:
        return Text(emptyContentText(query.get())).foregroundStyle(Style::secondary).testId("folder.empty");
    case BrowserContent::unavailable: return unavailableContent(state);
    case BrowserContent::entries: break;
    }

    return entriesContent(list, s, now);
}

// Why the folder cannot be shown, and what to do about it.
View FinderFolderView::unavailableContent(const FolderListing::State& state) {
    // The record is removed before closing, because closing may free the view that holds the
    // token.
    auto remove = [this] {
        model.removeFolder(token);
        if (close)
            close();
    };
    if (state.kind == FolderListing::State::Kind::diskMissing)
        return unavailable(
            (state.volume ? "\u201C" + *state.volume + "\u201D" : std::string("Its disk")) + " isn't connected",
            "The folder comes back by itself when the same disk is connected again.", {{"Remove from Dock", remove}});
    if (state.kind == FolderListing::State::Kind::notAllowed)
        return unavailable(state.sentence,
                           "Allow Harbex in System Settings \u203A Privacy & Security \u203A Files & Folders, then "
                           "come back here.",
                           {{"Open Privacy Settings", [this] {
                                 if (services.openPrivacySettings)
                                     services.openPrivacySettings();
                             }}});
    // Reached for every state kind not handled above, so a new kind would get this message until
    // it has a branch of its own.
    return unavailable("This folder is no longer there", "It was moved to the Trash, deleted, or its disk was erased.",
                       {{"Locate\u2026",
                         [this, alive = std::weak_ptr<int>(lifetime)] {
                             // The panel's own event loop may close the popup and free this view
                             // before it returns: the record takes the choice whatever happens, and
                             // a view still open shows it.
                             DockModel& dock = model;
                             // The token is passed as a copy and the model through a local
                             // reference, since both would otherwise be read from a view that may
                             // be freed during the call. The view may be used again only after the
                             // alive test.
                             dock.locateFinderFolder(std::string(token));
                             if (!alive.expired())
                                 locate();
                         }},
                        {"Remove from Dock", remove}});
}

View FinderFolderView::entriesContent(const std::vector<FolderEntry>& list, const FinderFolder& s, Date now) {
    const auto& chosen = selected.get();
    std::vector<View> views;
    views.reserve(list.size());
    for (const auto& entry : list) {
        FolderEntryActions actions;
        // Goes through click and not open, so the pause after descending applies to the mouse. The
        // entry is captured by value because the list is gone when the action runs.
        actions.open = [this, entry] { click(entry); };
        actions.select = [this, url = entry.path] { selected = url; };
        actions.menu = [this, entry] { return menu(entry); };
        const bool isSelected = chosen && *chosen == entry.path;
        // The path serves as the view's id, which is what the scroll target below refers to; the
        // two must stay the same string.
        views.push_back((s.view == FinderFolder::View::grid ? FolderEntryCell(entry, isSelected, actions)
                                                            : FolderEntryRow(entry, s.sort, isSelected, now, actions))
                            .id(entry.path));
    }
    View inner = s.view == FinderFolder::View::grid
                     ? Grid({GridColumn::adaptive(96, 112)}, 6, std::move(views)).paddingVertical(4)
                     : VStack(Alignment::center, 1, std::move(views));
    (void)keyboardMove.get();
    View scroll = ScrollView(Axis::vertical, inner)
                      .onScrollGeometry([this](const ScrollGeometry& geometry) {
                          // The width is stored for handle, which passes it on with each key.
                          // Testing for a change first avoids publishing the same width on every
                          // scroll report.
                          if (geometry.containerSize.width != gridWidth.get())
                              gridWidth = geometry.containerSize.width;
                      })
                      .testId(s.view == FinderFolder::View::grid ? "folder.grid" : "folder.list");
    // Brings the entry last selected by key to the centre. Until there has been such a move, the
    // scroll position is left alone.
    if (scrollTarget)
        scroll = scroll.scrollPosition(ScrollPosition::to(*scrollTarget, Alignment::center));
    return scroll;
}

// The key handler covers the whole window, so keyDown also sees presses made while the search
// field has focus and has to tell them apart.
View FinderFolderView::body(Date now) {
    return VStack(Alignment::center, 12,
                  {
                      header(),
                      Divider().opacity(0.5),
                      content(now).frame(Frame{.maxWidth = infinity, .maxHeight = infinity}),
                  })
        .onKeyPress([this](const KeyPress& press) { return keyDown(press); }, KeyScope::window)
        .testId("folder.browser");
}

} // namespace harbex
