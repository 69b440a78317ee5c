/*
 * Turns a dock slot, a tile or the bar itself into a menu, and carries out the row that gets
 * chosen. Each builder gathers facts from the model, settings and system, hands them to the
 * DockMenus functions, and binds a Subject: what was clicked, captured at opening. A chosen row
 * comes back as a DockMenuRequest through the context's send function to perform, which routes it
 * by the kind of subject and then by command to one of the performOn helpers. Facts only shape the
 * rows; toggles and folder edits read the current state again when they run.
 */
#include "Dock/Menus/Slots/DockSlotMenus.h"

#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/AppIndicatorMenu.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Layout/DockTint.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/Profiles/LayoutHistory.h"
#include "Dock/System/AppQuitter.h"
#include "Dock/Widgets/DockWidgetKind.h"
#include "Dock/Widgets/WidgetSettings.h"
#include "Dock/Widgets/WidgetSize.h"
#include "Dock/Widgets/WidgetStyle.h"
#include "Dock/Window/AppCommandsCenter.h"
#include "Dock/Window/AppWindowActivator.h"
#include "Dock/Window/AppWindowStore.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopApps.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "Shell/ShellSettings.h"

#include <algorithm>

namespace harbex {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// Read from the settings on every call, so a lock changed while a menu is open is seen by a row
// that checks it.
bool locked() { return DockSettings::layoutLocked.get(*defaults()); }

// Copies a shell menu item and, by recursion, its whole submenu into the dock's own item type. The
// action is carried over too, so a converted row keeps its own behaviour instead of sending a
// DockMenuRequest.
DockMenuItem converted(const ui::MenuItem& item) {
    DockMenuItem result;
    result.title = item.title;
    result.action = item.action;
    result.image = item.image;
    result.imageColor = item.imageColor;
    // Any state other than on or mixed ends up as off.
    result.state = item.state == ui::MenuItemState::on      ? DockMenuItemState::on
                   : item.state == ui::MenuItemState::mixed ? DockMenuItemState::mixed
                                                            : DockMenuItemState::off;
    result.enabled = item.enabled;
    result.isSeparator = item.isSeparator;
    result.keyEquivalent = item.keyEquivalent;
    for (const auto& child : item.submenu)
        result.submenu.push_back(converted(child));
    return result;
}

// Keeps the order of the kinds it is given, so the submenus list them as the caller sorted them.
std::vector<WidgetKindChoice> choices(const std::vector<DockWidgetKind>& kinds) {
    std::vector<WidgetKindChoice> result;
    for (DockWidgetKind kind : kinds)
        result.push_back({std::string(rawValue(kind)), std::string(title(kind)), std::string(symbol(kind))});
    return result;
}

// Gallery is the default: with nothing stored the value reads "gallery", and any stored string
// except "menu" also counts as gallery mode.
bool galleryMode() { return WidgetSettings::widgetAddMode.string(*defaults()).value_or("gallery") != "menu"; }

// Gives handlers a way to read an argument without checking the count first: an index past the end
// yields a shared empty string. The static is needed because a reference is returned. Otherwise
// the reference points into the request, so it is good only while the request lives.
const std::string& argument(const DockMenuRequest& request, std::size_t index) {
    static const std::string none;
    return index < request.arguments.size() ? request.arguments[index] : none;
}

// Finds the enum value whose raw string equals the given one, by walking the list of cases. Enum
// can't be deduced from the arguments and has to be named by the caller; an unknown string gives
// nullopt, which callers treat as nothing to do.
template <typename Enum, typename Cases>
std::optional<Enum> named(const Cases& cases, const std::string& raw) {
    for (Enum value : cases)
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

// A null reference counts as not running, so code past this check may dereference the app.
bool isRunning(const RunningApplicationRef& app) { return app && !app->isTerminated(); }

// The app's commands when the reader has them at once; a late reading waits
// for the next opening of the menu.
std::vector<DockMenuItem> appCommandRows(const RunningApplicationRef& app) {
    auto commands = AppCommandsCenter::shared().menu(app, {});
    if (!commands)
        return {};
    // The renderer writes shell menu items, so it fills a scratch list from index 0 that is then
    // converted. The section it reports is of no further use here, because the dock menu is built
    // anew on each opening.
    std::vector<ui::MenuItem> items;
    AppCommandsMenuRenderer::Section section;
    AppCommandsMenuRenderer::insert(*commands, items, section, 0, app);
    std::vector<DockMenuItem> rows;
    for (const auto& item : items)
        rows.push_back(converted(item));
    return rows;
}

// The "New Profile" presets show the dot of a profile made from them.
void tintPresets(DockMenu& menu) {
    static const std::vector<std::pair<std::string, ProfileColor>> presets{
        {"Work…", ProfileColor::blue},       {"Fun…", ProfileColor::pink},     {"Productivity…", ProfileColor::green},
        {"Creative…", ProfileColor::orange}, {"Study…", ProfileColor::purple}, {"Social…", ProfileColor::teal},
        {"Travel…", ProfileColor::indigo},
    };
    for (auto& item : menu) {
        if (item.title != "New Profile")
            continue;
        for (auto& preset : item.submenu)
            for (const auto& [title, color] : presets)
                if (preset.title == title) {
                    preset.image = "circle.fill";
                    preset.imageColor = DockTint::profileColor(color);
                }
    }
}

// The link asks first; the choice is applied once it answers where the dock stands.
void confirmDockMode(DockSlotMenus::Link& link, const std::string& raw) {
    auto mode = named<DockMode>(DockModes::allCases, raw);
    if (!mode)
        return;
    // No position means the question was declined, and both settings stay as they were. Otherwise
    // the position is written first, and only if it differs, and the mode follows.
    auto apply = [mode = *mode](std::optional<DockPosition> position) {
        if (!position)
            return;
        if (*position != DockPositions::current())
            DockPositions::setCurrent(*position);
        DockModes::setCurrent(mode);
    };
    return link.confirmMode(*mode, apply);
}

// The mirror image of confirmDockMode: the position is chosen and the answer supplies the mode to
// go with it. The link is also given the current mode.
void confirmPosition(DockSlotMenus::Link& link, const std::string& raw) {
    auto position = dockPositionNamed(raw);
    if (!position)
        return;
    auto apply = [position = *position](std::optional<DockMode> mode) {
        if (!mode)
            return;
        // Dropped only after the answer is in, so declining keeps the free-position anchor. The
        // position is then written even if it equals the current one, while the mode is written
        // only when it changes.
        FreePosition::clearAnchor();
        if (*mode != DockModes::current())
            DockModes::setCurrent(*mode);
        DockPositions::setCurrent(position);
    };
    return link.confirmPosition(*position, DockModes::current(), apply);
}

} // namespace

std::vector<AppWindowTarget> DockSlotMenus::Link::windows(pid_t pid) { return AppWindowStore::shared().targets(pid); }

void DockSlotMenus::Link::activateWindow(const AppWindowTarget& target) { AppWindowActivator::activate(target); }

// Supplies a row for whatever path it is given; whether a tile should have one at all is decided
// in appFacts.
std::optional<DockMenuItem> DockSlotMenus::Link::indicatorItem(const std::string& path) {
    return converted(AppIndicatorMenu::menuItem(path));
}

std::vector<DockMenuItem> DockSlotMenus::Link::appCommands(const RunningApplicationRef& app) {
    return appCommandRows(app);
}

// The model, workspace, link and history are borrowed and have to outlive this object; history may
// be null, which leaves undo and redo off. The shared cell in self holds this object's address, so
// menus can reach it without keeping it alive.
DockSlotMenus::DockSlotMenus(DockModel& model, Workspace& workspace, Link& link, LayoutHistory* history)
    : model(model), workspace(workspace), link(link), history(history), self(std::make_shared<DockSlotMenus*>(this)) {}

// An open menu can outlast this object. Emptying the cell makes a request that arrives during or
// after destruction find no target, even if something holds the cell itself at that moment.
DockSlotMenus::~DockSlotMenus() { *self = nullptr; }

// Builds the link between a menu and perform. The subject moves into the send function and lives
// as long as the menu's rows do, so a row acts on what was clicked even if the dock has been
// rearranged since.
DockMenuContext DockSlotMenus::context(Subject subject) {
    DockMenuContext result;
    // Weak, so that a menu still on screen doesn't extend the life of the cell; send then checks
    // both that the cell exists and that its pointer isn't null.
    std::weak_ptr<DockSlotMenus*> weak = self;
    result.send = [weak, subject = std::move(subject)](const DockMenuRequest& request) {
        auto alive = weak.lock();
        if (alive && *alive)
            (*alive)->perform(request, subject);
    };
    result.layoutLocked = [] { return locked(); };
    return result;
}

// ---- Facts ----

std::vector<DockMenuProfile> DockSlotMenus::profiles(const std::string& itemID) const {
    std::vector<DockMenuProfile> result;
    const auto& store = model.profiles;
    // Read once before the loop, so all entries are compared with the same active profile.
    const UUID active = store.activeID.get();
    for (const auto& profile : store.profiles.get()) {
        DockMenuProfile entry;
        entry.id = profile.id.uuidString();
        entry.name = profile.name;
        entry.dotImage = "circle.fill";
        entry.dotColor = DockTint::profileColor(profile.color);
        entry.keepsItem =
            std::find(profile.pinnedPaths.begin(), profile.pinnedPaths.end(), itemID) != profile.pinnedPaths.end();
        entry.isActive = profile.id == active;
        result.push_back(std::move(entry));
    }
    return result;
}

// Checks for a live process before asking for its pid; a tile whose app isn't running has no
// windows and the link isn't asked.
std::vector<AppWindowTarget> DockSlotMenus::windowsOf(const DizeDoem& item) {
    if (!isRunning(item.runningApp))
        return {};
    const pid_t pid = item.runningApp->processIdentifier();
    return link.windows(pid);
}

// Reads the window list itself. To build a menu whose rows will act on windows, use the overload
// that takes the targets, so that facts and subject share one list.
AppMenuFacts DockSlotMenus::appFacts(const DizeDoem& item) { return appFacts(item, windowsOf(item)); }

// The targets must be the same list, in the same order, as the one put in the subject, because a
// window row is later resolved by its index. All of them are copied here; the limit of
// maximumWindowRows isn't applied at this stage.
AppMenuFacts DockSlotMenus::appFacts(const DizeDoem& item, const std::vector<AppWindowTarget>& targets) {
    AppMenuFacts facts;
    facts.id = item.id;
    facts.name = item.name;
    facts.isPinned = item.isPinned;
    const RunningApplicationRef& app = item.runningApp;
    facts.isRunning = isRunning(app);
    // The app is dereferenced only in this branch. For an app that isn't running the fields keep
    // their defaults: no localized name, not hidden, not stuck, no windows and no commands.
    if (facts.isRunning) {
        facts.localizedName = app->localizedName();
        facts.isHidden = app->isHidden();
        facts.isStuck = AppQuitter::isStuck(app);
        for (const auto& target : targets)
            facts.windows.push_back({target.title, target.isFocused, target.isMinimized});
        facts.appCommands = link.appCommands(app);
    }
    // Tested by the path's ending and outside the running branch, so a desktop entry's actions are
    // offered for a stopped app too. Actions without a command to execute are left out.
    if (item.id.ends_with(".desktop")) {
        if (const DesktopApp* desktop = DesktopApps::shared()->appAtPath(item.id))
            for (const auto& action : desktop->entry.actions)
                if (action.exec)
                    facts.desktopActions.push_back({action.id, action.name});
    }
    facts.profiles = profiles(item.id);
    for (const auto& folder : model.appFolders()) {
        const auto* apps = folder.apps();
        DockMenuFolder entry;
        entry.uuid = folder.id.uuidString();
        entry.name = folder.name;
        entry.icon = "folder.fill";
        // A folder without an app list gives a null pointer here and counts as not holding the
        // tile.
        entry.holdsItem = apps && std::find(apps->begin(), apps->end(), item.id) != apps->end();
        facts.appFolders.push_back(std::move(entry));
    }
    // A running app that is not kept has a dot to hide as well.
    if (item.isPinned || facts.isRunning)
        facts.indicatorItem = link.indicatorItem(item.id);
    return facts;
}

// Describes a folder tile from the store rather than from the tile itself. An item of another
// kind, or an id the store no longer knows, returns early with exists false and the remaining
// facts at their defaults.
FolderMenuFacts DockSlotMenus::folderFacts(const DizeDoem& item) const {
    FolderMenuFacts facts;
    facts.id = item.id;
    auto folder = item.kind == DizeDoem::Kind::folder ? model.folders.folder(item.id) : std::nullopt;
    facts.exists = folder.has_value();
    if (!folder)
        return facts;
    facts.holdsApps = folder->apps() != nullptr;
    if (const FinderFolder* finder = folder->finder()) {
        facts.unavailable = model.folders.unavailable.get().contains(folder->id);
        // The folder is located only once it is known to be unavailable, to tell a missing disk
        // from a moved or deleted folder and to name the volume.
        if (facts.unavailable) {
            const auto location = finder->locate();
            facts.location = location.kind == FinderFolder::Location::Kind::diskMissing
                                 ? FolderLocation::diskMissing
                                 : FolderLocation::movedOrDeleted;
            facts.volumeName = location.volume;
        }
        facts.isFile = finder->isFile.value_or(false);
        facts.path = finder->path;
        // Sort and view travel as raw strings; a sort row's choice returns in that form and is
        // matched against the same raw values in performOnTile.
        facts.sort = std::string(rawValue(finder->sort));
        facts.view = std::string(rawValue(finder->view));
    }
    return facts;
}

WidgetMenuFacts DockSlotMenus::widgetFacts(const WidgetConfiguration& configuration) const {
    WidgetMenuFacts facts;
    facts.id = configuration.id.uuidString();
    facts.kind = std::string(rawValue(configuration.kind));
    if (configuration.style)
        facts.style = std::string(rawValue(*configuration.style));
    facts.size = std::string(rawValue(configuration.size));
    // The size on screen may differ from the configured one. When none is recorded for this
    // widget, shownSize stays empty.
    const auto& shown = WidgetSizes::shown();
    if (auto found = shown.find(configuration.id); found != shown.end())
        facts.shownSize = std::string(rawValue(found->second));
    facts.galleryMode = galleryMode();
    const auto& widgets = model.widgets.get();
    facts.addable = choices(DockWidgetKinds::addable(widgets));
    // Asked separately from the addable list because the widget's own kind is passed along as the
    // one being replaced. That kind is then erased, so a widget is never offered as its own
    // replacement.
    auto replacements = DockWidgetKinds::addable(widgets, configuration.kind);
    std::erase(replacements, configuration.kind);
    facts.replacements = choices(replacements);
    return facts;
}

// Takes a snapshot of the bar's settings. Without a history the undo and redo facts keep their
// defaults, which means neither is available and neither has a title.
BarMenuFacts DockSlotMenus::barFacts() const {
    BarMenuFacts facts;
    facts.autoHide = DockSettings::autoHide.get(*defaults());
    facts.magnify = HoverEffects::current() == HoverEffect::magnify;
    facts.dockMode = DockSettings::dockMode.string(*defaults());
    const auto source = DockPositioning::source();
    // A dock that floats or sits beside the macOS Dock has no plain position, so the optional
    // stays empty and no edge is reported as the current one.
    if (source != DockPositioning::Source::free && source != DockPositioning::Source::beside)
        facts.plainPosition = std::string(DockPositioning::rawValue(source));
    facts.moveBesideMacDock = DockSettings::moveBesideMacDock.get(*defaults());
    facts.freePosition = DockSettings::freePosition.get(*defaults());
    if (history) {
        facts.canUndo = !history->undoSteps().empty();
        facts.canRedo = !history->redoSteps().empty();
        facts.undoTitle = history->undoTitle();
        facts.redoTitle = history->redoTitle();
    }
    facts.galleryMode = galleryMode();
    facts.addable = choices(DockWidgetKinds::addable(model.widgets.get()));
    return facts;
}

// ---- Menus ----

DockMenu DockSlotMenus::menu(const DockSlot& slot, std::function<void()> openLauncher) {
    switch (slot.content.kind()) {
    case DockSlotContent::Kind::app:
    case DockSlotContent::Kind::trash: return slot.content.item() ? menu(*slot.content.item()) : DockMenu{};
    case DockSlotContent::Kind::widget: return slot.content.widget() ? widgetMenu(*slot.content.widget()) : DockMenu{};
    case DockSlotContent::Kind::separator: return separatorMenu(slot.id);
    case DockSlotContent::Kind::launcher: return launcherMenu(std::move(openLauncher));
    }
    return {};
}

// Folders and the Trash are sorted out first; every other item gets the app menu.
DockMenu DockSlotMenus::menu(const DizeDoem& item) {
    if (item.kind == DizeDoem::Kind::folder)
        return folderMenu(item);
    if (item.kind == DizeDoem::Kind::trash)
        return DockMenus::trashMenu(context({.item = item}));
    // The rows and their actions read the same window list.
    std::vector<AppWindowTarget> targets = windowsOf(item);
    // The facts have to be built before the targets are moved into the subject on the next line,
    // since nothing may read the list afterwards.
    AppMenuFacts facts = appFacts(item, targets);
    return DockMenus::appMenu(facts, context({.item = item, .windows = std::move(targets)}));
}

DockMenu DockSlotMenus::folderMenu(const DizeDoem& item) {
    return DockMenus::folderMenu(folderFacts(item), context({.item = item}));
}

// The whole configuration is copied into the subject. Style and size changes start from that copy.
DockMenu DockSlotMenus::widgetMenu(const WidgetConfiguration& configuration) {
    return DockMenus::widgetMenu(widgetFacts(configuration), context({.widget = configuration}));
}

// No subject is needed: removal works from the token in the request's arguments.
DockMenu DockSlotMenus::separatorMenu(const std::string& token) { return DockMenus::separatorMenu(token, context({})); }

// The opening callback travels in the subject, because a request carries only strings. The setting
// decides whether the profile rows are included.
DockMenu DockSlotMenus::launcherMenu(std::function<void()> open) {
    DockMenu menu = DockMenus::launcherMenu(LauncherSettings::launcherTileProfileMenu.get(*defaults()), profiles({}),
                                            context({.openLauncher = std::move(open)}));
    tintPresets(menu);
    return menu;
}

// Uses no state of this object. The rows keep the actions they came with and so bypass perform.
DockMenu DockSlotMenus::fromMenuItems(const std::vector<ui::MenuItem>& items) {
    DockMenu menu;
    for (const auto& item : items)
        menu.push_back(converted(item));
    return menu;
}

// Adds the application's own menu to the bar menu as a "Harbex" submenu; if the application has
// nothing to offer, the bar menu is returned unchanged.
DockMenu DockSlotMenus::dockMenu() {
    DockMenu menu = DockMenus::barMenu(barFacts(), context({}));
    DockMenu application = link.applicationMenu();
    if (application.empty())
        return menu;
    // Beside the settings row, where the application's own commands are looked for.
    const auto settings =
        std::find_if(menu.begin(), menu.end(), [](const DockMenuItem& item) { return item.title == "Dock Settings…"; });
    DockMenuItem harbex;
    harbex.title = "Harbex";
    harbex.submenu = std::move(application);
    menu.insert(settings, std::move(harbex));
    return menu;
}

// Appends to a menu the caller already has. Tinting comes second because it searches the finished
// rows.
void DockSlotMenus::addProfileItems(DockMenu& menu) {
    DockMenus::addProfileItems(menu, profiles({}), context({}));
    tintPresets(menu);
}

// ---- Requests ----

void DockSlotMenus::perform(const DockMenuRequest& request, const Subject& subject) {
    // Held for the whole call, since the helpers receive a plain reference to the settings.
    auto settings = defaults();
    if (subject.item && subject.item->kind == DizeDoem::Kind::app)
        return performApp(request, subject);
    switch (request.command) {
    case DockMenuOperation::lockedNotice:
    case DockMenuOperation::setLayoutLocked:
    case DockMenuOperation::open:
    case DockMenuOperation::openTrash:
    case DockMenuOperation::emptyTrash:
    case DockMenuOperation::revealInFinder:
    case DockMenuOperation::openInFinder:
    case DockMenuOperation::locateFinderFolder:
    case DockMenuOperation::setFolderSort:
    case DockMenuOperation::setFolderView:
    case DockMenuOperation::ungroupFolder:
    case DockMenuOperation::removeFolder: return performOnTile(request, subject, *settings);
    case DockMenuOperation::shareAIUsage:
    case DockMenuOperation::setWidgetStyle:
    case DockMenuOperation::setWidgetSize:
    case DockMenuOperation::openWidgetGallery:
    case DockMenuOperation::addWidget:
    case DockMenuOperation::replaceWidget:
    case DockMenuOperation::removeWidget:
    case DockMenuOperation::customizeWidget: return performOnWidget(request, subject);
    case DockMenuOperation::removeSeparator:
    case DockMenuOperation::showSettings:
    case DockMenuOperation::openLauncher:
    case DockMenuOperation::setShowLauncher:
    case DockMenuOperation::switchProfile:
    case DockMenuOperation::editProfile:
    case DockMenuOperation::newProfile: return performOnLauncherOrProfile(request, subject, *settings);
    case DockMenuOperation::setAutoHide:
    case DockMenuOperation::setHoverEffect:
    case DockMenuOperation::confirmDockMode:
    case DockMenuOperation::confirmPosition:
    case DockMenuOperation::toggleMoveBesideMacDock:
    case DockMenuOperation::toggleFreePosition:
    case DockMenuOperation::chooseFinderFolder:
    case DockMenuOperation::undoLayout:
    case DockMenuOperation::redoLayout:
    case DockMenuOperation::toggleLayoutLocked:
    case DockMenuOperation::quitHarbex: return performOnBar(request, *settings);
    // An app's own rows act on an app tile only.
    case DockMenuOperation::activateWindow:
    case DockMenuOperation::openDesktopAction:
    case DockMenuOperation::setPinned:
    case DockMenuOperation::toggleProfile:
    case DockMenuOperation::customizeIcon:
    case DockMenuOperation::newFolder:
    case DockMenuOperation::combine:
    case DockMenuOperation::addSeparatorAfter:
    case DockMenuOperation::showAllWindows:
    case DockMenuOperation::hide:
    case DockMenuOperation::unhide:
    case DockMenuOperation::hideOthers:
    case DockMenuOperation::quit:
    case DockMenuOperation::forceQuit: return;
    }
}

// The lock any tile carries, opening it, and the Trash's and folders' rows.
void DockSlotMenus::performOnTile(const DockMenuRequest& request, const Subject& subject, UserDefaults& settings) {
    const std::string& first = argument(request, 0);
    const std::string& second = argument(request, 1);
    switch (request.command) {
    case DockMenuOperation::lockedNotice: return DockNotices::lockedAttempt();
    // Sets the lock to the value the row names, unlike toggleLayoutLocked on the bar, which flips
    // whatever is stored. Any text but "true" unlocks.
    case DockMenuOperation::setLayoutLocked: return DockSettings::layoutLocked.set(settings, first == "true");
    case DockMenuOperation::open:
    case DockMenuOperation::openTrash:
        if (subject.item)
            model.open(*subject.item);
        return;
    case DockMenuOperation::emptyTrash: return model.emptyTrash();
    case DockMenuOperation::revealInFinder: link.revealInFinder(first); return;
    case DockMenuOperation::openInFinder: workspace.open(SystemPaths::resolve(first)); return;
    case DockMenuOperation::locateFinderFolder: return model.locateFinderFolder(first);
    case DockMenuOperation::setFolderSort:
        changeFolder(first, [&](FinderFolder& finder) {
            // The raw name is compared with each sort in turn. A name that matches none leaves the
            // sort as it was, though the folder is still saved.
            for (auto sort :
                 {FinderFolder::Sort::name, FinderFolder::Sort::kind, FinderFolder::Sort::dateAdded,
                  FinderFolder::Sort::dateModified, FinderFolder::Sort::dateCreated, FinderFolder::Sort::size})
                if (rawValue(sort) == second)
                    finder.sort = sort;
        });
        return;
    case DockMenuOperation::setFolderView:
        changeFolder(first, [&](FinderFolder& finder) {
            // Only "list" selects the list; every other value means grid.
            finder.view = second == "list" ? FinderFolder::View::list : FinderFolder::View::grid;
        });
        return;
    case DockMenuOperation::ungroupFolder: return model.ungroupFolder(first);
    case DockMenuOperation::removeFolder: return model.removeFolder(first);
    default: return;
    }
}

// Widgets: the configuration as it was when the menu opened.
void DockSlotMenus::performOnWidget(const DockMenuRequest& request, const Subject& subject) {
    const std::string& first = argument(request, 0);
    const std::string& second = argument(request, 1);
    switch (request.command) {
    case DockMenuOperation::shareAIUsage: link.shareAIUsage(); return;
    case DockMenuOperation::setWidgetStyle: {
        if (!subject.widget)
            return;
        WidgetConfiguration changed = *subject.widget;
        changed.style = widgetStyleNamed(second);
        return model.updateWidget(changed);
    }
    case DockMenuOperation::setWidgetSize: {
        // Folds two checks into one: without a widget, or with an unknown size name, the result is
        // empty and the handler returns. That is what makes the dereference of the widget below
        // valid.
        auto size = subject.widget ? widgetSizeNamed(second) : std::nullopt;
        if (!size)
            return;
        WidgetConfiguration changed = *subject.widget;
        changed.size = *size;
        // Records when the size was chosen, by the main queue's clock.
        changed.sizedAt = MainQueue::shared().now();
        return model.updateWidget(changed);
    }
    case DockMenuOperation::openWidgetGallery: return NotificationCenter::shared().post(openWidgetGalleryNotification);
    case DockMenuOperation::addWidget:
        if (auto kind = dockWidgetKindNamed(first))
            model.addWidget(*kind);
        return;
    case DockMenuOperation::replaceWidget: {
        auto id = UUID::parse(first);
        auto kind = dockWidgetKindNamed(second);
        // Both the id and the kind must parse; if either fails, the present widget is left alone.
        if (id && kind)
            model.replaceWidget(*id, *kind);
        return;
    }
    case DockMenuOperation::removeWidget:
        if (auto id = UUID::parse(first))
            model.removeWidget(*id);
        return;
    case DockMenuOperation::customizeWidget:
        if (subject.widget && model.onCustomizeWidget)
            model.onCustomizeWidget(*subject.widget);
        return;
    default: return;
    }
}

// Separators, the launcher tile and the profiles.
void DockSlotMenus::performOnLauncherOrProfile(const DockMenuRequest& request, const Subject& subject,
                                               UserDefaults& settings) {
    const std::string& first = argument(request, 0);
    switch (request.command) {
    case DockMenuOperation::removeSeparator: return model.removeSeparator(first);
    case DockMenuOperation::showSettings:
        // Stored before the settings are shown, so the requested tab is already in place when they
        // open.
        ShellSettings::settingsTab.set(settings, first);
        link.showSettings();
        return;
    case DockMenuOperation::openLauncher:
        if (subject.openLauncher)
            subject.openLauncher();
        return;
    case DockMenuOperation::setShowLauncher: return DockSettings::showLauncher.set(settings, first == "true");
    case DockMenuOperation::switchProfile:
        if (auto id = UUID::parse(first))
            model.switchProfile(*id, true);
        return;
    case DockMenuOperation::editProfile: {
        auto id = UUID::parse(first);
        if (id)
            link.editProfile(*id);
        return;
    }
    case DockMenuOperation::newProfile:
        // The number of arguments carries meaning here: none asks for a new profile without a
        // preset, one names the preset. The argument helper alone would return a string in both
        // cases and hide the difference.
        link.newProfile(request.arguments.empty() ? std::nullopt : std::optional<std::string>(first));
        return;
    default: return;
    }
}

// The bar's own rows.
void DockSlotMenus::performOnBar(const DockMenuRequest& request, UserDefaults& settings) {
    const std::string& first = argument(request, 0);
    switch (request.command) {
    case DockMenuOperation::setAutoHide: return DockSettings::autoHide.set(settings, first == "true");
    case DockMenuOperation::setHoverEffect: return DockSettings::hoverEffect.setValue(settings, first);
    case DockMenuOperation::confirmDockMode: return confirmDockMode(link, first);
    case DockMenuOperation::confirmPosition: return confirmPosition(link, first);
    case DockMenuOperation::toggleMoveBesideMacDock:
        return DockSettings::moveBesideMacDock.set(settings, !DockSettings::moveBesideMacDock.get(settings));
    case DockMenuOperation::toggleFreePosition:
        // The saved anchor is dropped in both directions, so turning free position on again
        // doesn't start from an old one.
        FreePosition::clearAnchor();
        return DockSettings::freePosition.setValue(settings, !DockSettings::freePosition.get(settings));
    case DockMenuOperation::chooseFinderFolder: return model.chooseFinderFolder();
    case DockMenuOperation::undoLayout:
        if (history)
            history->undo();
        return;
    case DockMenuOperation::redoLayout:
        if (history)
            history->redo();
        return;
    case DockMenuOperation::toggleLayoutLocked:
        return DockSettings::layoutLocked.set(settings, !DockSettings::layoutLocked.get(settings));
    case DockMenuOperation::quitHarbex: link.quitApplication(); return;
    default: return;
    }
}

// Requires a subject with an item, which perform has checked. Commands are split by what they
// need: the tile alone, or a live process.
void DockSlotMenus::performApp(const DockMenuRequest& request, const Subject& subject) {
    switch (request.command) {
    case DockMenuOperation::activateWindow:
    case DockMenuOperation::setPinned:
    case DockMenuOperation::lockedNotice:
    case DockMenuOperation::toggleProfile:
    case DockMenuOperation::revealInFinder:
    case DockMenuOperation::customizeIcon:
    case DockMenuOperation::newFolder:
    case DockMenuOperation::openDesktopAction:
    case DockMenuOperation::combine:
    case DockMenuOperation::addSeparatorAfter:
    case DockMenuOperation::setLayoutLocked:
    case DockMenuOperation::open: return performOnAppTile(request, subject);
    case DockMenuOperation::showAllWindows:
    case DockMenuOperation::hide:
    case DockMenuOperation::unhide:
    case DockMenuOperation::hideOthers:
    case DockMenuOperation::quit:
    case DockMenuOperation::forceQuit: return performOnProcess(request.command, subject.item->runningApp);
    // The other tiles' and the bar's rows have nothing to do on an app.
    case DockMenuOperation::openTrash:
    case DockMenuOperation::emptyTrash:
    case DockMenuOperation::locateFinderFolder:
    case DockMenuOperation::openInFinder:
    case DockMenuOperation::setFolderSort:
    case DockMenuOperation::setFolderView:
    case DockMenuOperation::ungroupFolder:
    case DockMenuOperation::removeFolder:
    case DockMenuOperation::openWidgetGallery:
    case DockMenuOperation::addWidget:
    case DockMenuOperation::shareAIUsage:
    case DockMenuOperation::setWidgetStyle:
    case DockMenuOperation::setWidgetSize:
    case DockMenuOperation::replaceWidget:
    case DockMenuOperation::removeWidget:
    case DockMenuOperation::customizeWidget:
    case DockMenuOperation::removeSeparator:
    case DockMenuOperation::showSettings:
    case DockMenuOperation::openLauncher:
    case DockMenuOperation::setShowLauncher:
    case DockMenuOperation::switchProfile:
    case DockMenuOperation::editProfile:
    case DockMenuOperation::newProfile:
    case DockMenuOperation::setAutoHide:
    case DockMenuOperation::setHoverEffect:
    case DockMenuOperation::confirmDockMode:
    case DockMenuOperation::confirmPosition:
    case DockMenuOperation::toggleMoveBesideMacDock:
    case DockMenuOperation::toggleFreePosition:
    case DockMenuOperation::chooseFinderFolder:
    case DockMenuOperation::undoLayout:
    case DockMenuOperation::redoLayout:
    case DockMenuOperation::toggleLayoutLocked:
    case DockMenuOperation::quitHarbex: return;
    }
}

// The app tile's rows, whether or not the app runs.
void DockSlotMenus::performOnAppTile(const DockMenuRequest& request, const Subject& subject) {
    const DizeDoem& item = *subject.item;
    const std::string& first = argument(request, 0);
    const std::string& second = argument(request, 1);
    switch (request.command) {
    case DockMenuOperation::activateWindow: {
        const auto index = static_cast<std::size_t>(std::stoul(first));
        // The index counts within the window list captured when the menu opened. With three
        // windows, 1 activates the second, while 3 is out of range and does nothing.
        if (index >= subject.windows.size())
            return;
        return link.activateWindow(subject.windows[index]);
    }
    case DockMenuOperation::setPinned: return model.setPinned(second == "true", item);
    case DockMenuOperation::lockedNotice: return DockNotices::lockedAttempt();
    case DockMenuOperation::toggleProfile:
        // The first argument is the item's path and the second the profile's id, the reverse of
        // what most id-first rows elsewhere might suggest; an id that doesn't parse changes
        // nothing.
        if (auto id = UUID::parse(second))
            model.profiles.toggle(first, *id);
        return;
    // Taken from the tile and not from the arguments as for folders; the id, which is the app's
    // path, stands in when the tile has no URL.
    case DockMenuOperation::revealInFinder: link.revealInFinder(item.url.empty() ? item.id : item.url); return;
    case DockMenuOperation::customizeIcon: link.customizeIcon(first, second); return;
    case DockMenuOperation::newFolder: return model.newFolder(item);
    case DockMenuOperation::openDesktopAction:
        workspace.openApplication(item.id, {.activates = true, .desktopAction = second}, nullptr);
        return;
    case DockMenuOperation::combine: return model.combine(first, second);
    case DockMenuOperation::addSeparatorAfter: return model.addSeparator(first);
    case DockMenuOperation::setLayoutLocked: return DockSettings::layoutLocked.set(*defaults(), first == "true");
    case DockMenuOperation::open: return model.open(item);
    default: return;
    }
}

// The rows that act on the process do nothing once it has quit.
void DockSlotMenus::performOnProcess(DockMenuOperation command, const RunningApplicationRef& app) {
    if (!isRunning(app))
        return;
    switch (command) {
    case DockMenuOperation::showAllWindows: link.showAllWindows(app); return;
    case DockMenuOperation::hide: workspace.hide(app); return;
    case DockMenuOperation::unhide: workspace.unhide(app); return;
    case DockMenuOperation::hideOthers: hideOthers(app); return;
    case DockMenuOperation::quit: AppQuitter::quit(app); return;
    case DockMenuOperation::forceQuit: AppQuitter::forceQuit(app); return;
    default: return;
    }
}

// Hides the other regular apps, then brings the chosen one forward. The caller has already checked
// that the app is running, so its pid can be read here.
void DockSlotMenus::hideOthers(const RunningApplicationRef& app) {
    for (const auto& other : workspace.runningApplications.get()) {
        if (!other || other->processIdentifier() == app->processIdentifier())
            continue;
        // Background and accessory apps are left alone, and apps already hidden aren't hidden a
        // second time.
        if (other->activationPolicy() == ActivationPolicy::regular && !other->isHidden())
            workspace.hide(other);
    }
    // Done after the loop so that the chosen app ends up visible and in front; it is unhidden
    // before it is activated, as it may have been hidden itself.
    workspace.unhide(app);
    workspace.activate(app);
}

// Applies an edit to a stored Finder folder. A folder that is gone, or one that holds apps, is
// left untouched and the change function isn't called.
void DockSlotMenus::changeFolder(const std::string& token, const std::function<void(FinderFolder&)>& change) {
    // Looked up again: the folder may have changed since the menu opened.
    auto folder = model.folders.folder(token);
    if (!folder)
        return;
    auto* finder = std::get_if<FinderFolder>(&folder->content);
    if (!finder)
        return;
    // The pointer leads into the local copy of the folder, so the edit takes effect only through
    // the save that follows.
    change(*finder);
    model.folders.save(*folder);
}

} // namespace harbex
