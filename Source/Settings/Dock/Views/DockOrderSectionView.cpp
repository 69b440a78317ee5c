/*
 * Draws the editable list of a profile's Dock entries with its header controls and footer, and
 * turns clicks, drags and keys into edits. Adding, removing, selecting and switching profiles
 * change state.section first and call state.changed() after. The view is rebuilt from the section,
 * so rows, highlight and buttons are computed anew on each build. Handlers keep references to the
 * state, and the row builder also to the services, so the caller must keep both alive as long as
 * the view.
 */
#include "Settings/Dock/Views/DockOrderSectionView.h"

#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/RunningIndicatorPreferences.h"
#include "Dock/Model/AppDisplayCache.h"
#include "Dock/Model/DockFolderIcon.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Views/DockTileImage.h"
#include "Foundation/FileSystem.h"
#include "Platform/AppBundle.h"
#include "Platform/DesktopApps.h"
#include "Platform/PlatformWorld.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Dock/Views/LayoutLockedNotice.h"
#include "Settings/Dock/Views/ProfileEditorController.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "UI/Services.h"

namespace harbex {

using namespace ui;

namespace {

constexpr double rowHeight = 37; // points, the gaps between rows included

using Kind = DockOrderSection::Kind;

// Chooses the row's label by the entry's kind; the title comes from the section in every case, so
// only the icon differs.
View rowIcon(DockOrderSection& section, const std::string& entry) {
    switch (section.kind(entry)) {
    case Kind::launcher:
        return SettingsRows::rowLabel(SettingsRows::Icon::symbol("square.grid.3x3.fill"), section.title(entry));
    case Kind::recents:
        return SettingsRows::rowLabel(SettingsRows::Icon::symbol("ellipsis.circle"), section.title(entry));
    case Kind::trash: return SettingsRows::rowLabel(SettingsRows::Icon::symbol("trash"), section.title(entry));
    case Kind::widget:
        return SettingsRows::rowLabel(SettingsRows::Icon::symbol(std::string(symbol(section.widget(entry)->kind))),
                                      section.title(entry));
    case Kind::separator: return SettingsRows::rowLabel(SettingsRows::Icon::separator(), section.title(entry));
    case Kind::folder: {
        const auto folder = DockFolderStore::shared().folder(entry);
        return SettingsRows::rowLabel(
            SettingsRows::Icon::custom(DockTileImage(*DockFolderIcon::image(*folder, 64), 22)), section.title(entry));
    }
    // The Finder and plain paths both take their icon from the entry's own path, at the same 22
    // points as a folder's image, so titles line up.
    case Kind::finder:
    case Kind::path:
        return SettingsRows::rowLabel(SettingsRows::Icon::custom(AppIcon(entry).frame(22, 22)), section.title(entry));
    }
    return EmptyView();
}

// A missing text becomes an empty view, so callers can pass an optional detail on without a
// branch.
View detailText(const std::optional<std::string>& text) {
    return text ? Text(*text).foregroundStyle(Paint(Style::secondary)).lineLimit(1).fixedSize() : EmptyView();
}

// Decides what stands at the right end of a row. The launcher, the recent apps, the Trash and the
// Finder get no remove button; the launcher is shown or hidden from the add menu instead.
View trailing(DockOrderSectionState& state, const std::string& entry) {
    auto& section = state.section;
    const auto remove = [&state, entry](const std::string& help) {
        // The entry is copied into the action, which runs long after this call, while the state is
        // held by reference so that the edit reaches the live section.
        return SettingsRows::removeButton(help, [&state, entry] {
            state.section.remove(entry);
            state.changed();
        });
    };
    switch (section.kind(entry)) {
    case Kind::launcher: return DockOrderSection::showsLauncher() ? EmptyView() : detailText("Hidden");
    // This row stands for a whole group of apps, so it carries an explanation where other rows
    // have a button.
    case Kind::recents: return detailText("Apps not kept in the Dock");
    case Kind::trash:
    case Kind::finder: return EmptyView();
    case Kind::widget:
        return HStack(Alignment::center, 8,
                      {detailText(section.detail(entry)), remove("Remove this widget from the Dock")});
    case Kind::separator: return remove("Remove this separator");
    case Kind::folder:
        return HStack(Alignment::center, 8,
                      {detailText(section.detail(entry)), remove("Remove this folder from the Dock")});
    case Kind::path: return remove("Remove from the Dock");
    }
    return EmptyView();
}

View indicatorSwitch(DockOrderSection& section, const std::string& entry, RunningIndicatorPreferences* indicators) {
    // No preferences object means no switches at all. The folder check comes on top of the path
    // check because an entry with an application's path can still be of the folder kind.
    if (!indicators || !isApplicationPath(entry) || section.kind(entry) == Kind::folder)
        return EmptyView();
    const std::string name = AppDisplayCache::name(entry);
    const bool dots = SettingValue::flag(DockSettings::showRunningDots);
    // With the dots turned off globally the switch is disabled but still shows the app's own
    // setting, and the tooltip says where to turn them on. The preferences object is captured as a
    // plain pointer and must outlive the view.
    return Toggle("", indicators->shows(entry), [indicators, entry](bool on) { indicators->setShows(on, entry); })
        .scaleEffect(0.75)
        .disabled(!dots)
        .help(dots ? "Show the dot under " + name + " while it's open"
                   : "Indicators for open applications are off (Settings \u203A Dock)")
        .testId("items.indicator." + entry);
}

// Apps chosen in an open panel, from the desktop's own entries where it has them.
void chooseApplications(DockOrderSectionState& state) {
    OpenPanelOptions options;
    options.title = "Choose applications to keep in the Dock.";
    options.prompt = "Add to Dock";
    options.directory = "/Applications";
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = true;
    options.allowedExtensions = {"app"};
    // On the desktop platform both the start folder and the accepted extension are replaced; the
    // title, prompt and multiple selection apply to both cases.
    if (PlatformWorld::isDesktop()) {
        // The desktop's apps are its entries; the system's folder holds most of them.
        const auto folders = DesktopApps::applicationFolders();
        // With folders a, b and c the panel starts in b; with a alone it starts in a. The list
        // must hold at least one folder.
        options.directory = folders.size() > 1 ? folders[1] : folders.front();
        options.allowedExtensions = {"desktop"};
    }
    const auto chosen = Services::shared().filePanels().runOpenPanel(options);
    // An empty result adds nothing, yet the state is still told of a change below.
    if (!chosen.empty())
        state.section.addApplications(chosen);
    state.changed();
}

void chooseFileOrFolder(DockOrderSectionState& state) {
    OpenPanelOptions options;
    options.title = "Choose a folder or a file to keep in the Dock.";
    options.prompt = "Add to Dock";
    options.directory = FileSystem::homeDirectory();
    options.canChooseDirectories = true;
    // Multiple selection is not requested here, and only the first result is used. A chosen file
    // goes through addFolder just as a folder does.
    const auto chosen = Services::shared().filePanels().runOpenPanel(options);
    if (!chosen.empty())
        state.section.addFolder(chosen.front());
    state.changed();
}

// Builds the submenu from the kinds the section offers at this moment, so it has to be rebuilt for
// each opening of the menu.
MenuItem widgetItems(DockOrderSectionState& state) {
    MenuItem widgets;
    widgets.title = "Widget";
    for (DockWidgetKind kind : state.section.offeredWidgetKinds()) {
        MenuItem item;
        item.title = std::string(title(kind));
        item.image = std::string(symbol(kind));
        // The kind is captured by value, as each item needs its own after the loop has moved on.
        item.action = [&state, kind] {
            state.section.addWidget(kind);
            state.changed();
        };
        widgets.submenu.push_back(item);
    }
    return widgets;
}

// Assembles the whole add menu. Its actions capture only the state, so each one works on the
// profile that is current when the item is clicked.
std::vector<MenuItem> addMenu(DockOrderSectionState& state) {
    std::vector<MenuItem> items;
    MenuItem app;
    app.title = "Application\u2026";
    app.action = [&state] { chooseApplications(state); };
    items.push_back(app);
    MenuItem folder;
    folder.title = "File or Folder\u2026";
    folder.action = [&state] { chooseFileOrFolder(state); };
    items.push_back(folder);
    MenuItem separator;
    separator.title = "Separator";
    separator.action = [&state] {
        state.section.addSeparator();
        state.changed();
    };
    items.push_back(separator);
    items.push_back(MenuItem::separator());
    items.push_back(widgetItems(state));
    items.push_back(MenuItem::separator());
    MenuItem launcher;
    launcher.title = "Tilegrove";
    launcher.state = DockOrderSection::showsLauncher() ? MenuItemState::on : MenuItemState::off;
    launcher.action = [&state] {
        // Visibility is read again at the click and not taken from the tick, so the item always
        // flips the setting as it then stands.
        state.section.setShown("item:launcher", !DockOrderSection::showsLauncher());
        state.changed();
    };
    items.push_back(launcher);
    return items;
}

View headerControls(DockOrderSectionState& state, const DockOrderSectionServices& services, bool locked) {
    auto& section = state.section;
    std::vector<View> controls;
    const auto& profiles = DockProfileStore::shared().profiles.get();
    // With a single profile there is nothing to switch to, so the picker is left out.
    if (profiles.size() >= 2) {
        std::vector<std::string> names;
        // The first profile is shown as selected if none matches the section's.
        int selection = 0;
        const UUID current = section.profile().id;
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            names.push_back(profiles[i].name);
            if (profiles[i].id == current)
                selection = static_cast<int>(i);
        }
        controls.push_back(Picker(
                               names, selection,
                               [&state](int index) {
                                   // The list is fetched again because it may have changed since
                                   // the names were collected. If it shrank to two profiles, index
                                   // 2 fails the check and no profile is chosen; the change notice
                                   // still follows.
                                   const auto& list = DockProfileStore::shared().profiles.get();
                                   if (index >= 0 && index < static_cast<int>(list.size()))
                                       state.section.choose(list[static_cast<std::size_t>(index)].id);
                                   state.changed();
                               },
                               PickerStyle::menu)
                               .fixedSize()
                               .testId("items.profile"));
    }
    // The section is held by reference, so the profile is looked up at the click. The services'
    // callback is copied and, when set, takes the place of the profile editor.
    controls.push_back(Button(
                           "Edit in Preview\u2026",
                           [&section, edit = services.editInPreview] {
                               if (edit)
                                   edit(section.profile().id);
                               else
                                   ProfileEditor::edit(section.profile().id);
                           },
                           ButtonStyle::borderless)
                           .help("Open this profile's Dock in the profile editor")
                           .testId("items.editInPreview"));
    // The menu is built inside the click handler, so its tick and widget kinds are those of the
    // moment it opens.
    controls.push_back(SettingsRows::anchor(
        "items.add",
        Button(Symbol("plus"),
               [&state] { Services::shared().menus().popUp(addMenu(state), Services::shared().pointer().location()); })
            .help("Add an application, a folder, a separator or a widget to the Dock")
            .disabled(locked)
            .testId("items.add")));
    // Tests for a selection before reading it; with none, the minus button is disabled.
    const bool canRemove = section.selected && section.canRemove(*section.selected);
    controls.push_back(SettingsRows::anchor("items.remove", Button(Symbol("minus"),
                                                                   [&state] {
                                                                       // Passes the selection as it is at the click, not
                                                                       // the one seen when the button was built.
                                                                       state.section.remove(state.section.selected);
                                                                       state.changed();
                                                                   })
                                                                .help(section.removeHelp())
                                                                .disabled(locked || !canRemove)
                                                                .testId("items.remove")));
    return HStack(Alignment::center, 10, controls);
}

} // namespace

View FormRowHighlight(bool isSelected) {
    if (!isSelected)
        return EmptyView();
    // Hit testing is off so that the highlight does not take clicks meant for the row.
    return Rectangle().fill(Paint(Style::accent).opacity(0.18)).allowsHitTesting(false);
}

// Returns whether the key was used up; false leaves it to others. The caller must announce the
// change itself, since this function has only the section and not the state.
bool handleDockOrderKey(DockOrderSection& section, const std::string& key, bool modifiers, bool editingText) {
    if (modifiers || editingText)
        return false;
    if (key == "delete" || key == "forwardDelete") {
        // The lock is asked at the key press, so a lock set after the last build counts too. A
        // selected Trash row, if the section refuses its removal, leaves the key unused.
        if (!section.selected || !section.canRemove(*section.selected) || DockNotices::isLayoutLocked())
            return false;
        section.remove(section.selected);
        return true;
    }
    // Escape is consumed only when it clears a selection. A first press deselects, and a second
    // one is passed on.
    if (key == "escape" && section.selected) {
        section.selected.reset();
        return true;
    }
    return false;
}

namespace {

// One entry of the list: its icon, its controls, and a tap that selects it.
View orderRow(DockOrderSectionState& state, const DockOrderSectionServices& services, bool locked,
              const std::string& entry, View handle) {
    auto& s = state.section;
    // An empty selection equals no entry, so no row is highlighted then.
    const bool selected = s.selected == entry;
    // The lock disables only the trailing controls; the indicator switch beside them stays usable,
    // as it changes no layout.
    return SettingsRows::orderedRow(
               handle, rowIcon(s, entry),
               HStack(Alignment::center, 10,
                      {trailing(state, entry).disabled(locked), indicatorSwitch(s, entry, services.indicators)}))
        .maxWidth(Alignment::leading)
        .paddingHorizontal(12)
        .background(FormRowHighlight(selected))
        .background(Rectangle().fill(Paint(Color::clear)))
        .onTap([&state, entry] {
            auto& sec = state.section;
            // A second tap on the selected row clears the selection; a tap on another row moves it
            // there.
            if (sec.selected == entry)
                sec.selected.reset();
            else
                sec.selected = entry;
            state.changed();
        })
        .testId("items.row." + entry);
}

// The mirroring text replaces the other one entirely, because the layout then comes from the macOS
// Dock and not from this list.
std::string orderFooter() {
    return DockModes::mirrorsMacDock()
               ? "Drag rows to reorder them. While mirroring the macOS Dock, Harbex uses its "
                 "layout \u2014 Finder first, then your apps, "
                 "recent apps and the Trash \u2014 and hides the rest."
               : "Drag rows to reorder them: widgets go anywhere, among the apps too. + adds an "
                 "app, a folder, a separator or a widget; "
                 "click a row and press \u2212 or Delete to take it out. Separators appear on "
                 "their own between different kinds of items. "
                 "Each profile keeps its own order. The switch beside an app shows or hides the "
                 "dot under it while it's open.";
}

} // namespace

View DockOrderSectionView(DockOrderSectionState& state, const DockOrderSectionServices& services) {
    auto& section = state.section;
    // The value is not needed; reading it is what ties this view to the revision.
    state.revision.get();
    const bool locked = SettingValue::flag(DockSettings::layoutLocked);
    // Comes before the header and the rows are built, since both read the selection.
    section.forgetStaleSelection();
    state.reorder.order = section.rows();
    // Given as a function so that the lock is checked when a drag happens and not only when the
    // view was built.
    state.reorder.isLocked = [] { return DockNotices::isLayoutLocked(); };
    // The set delivers its indices in ascending order without duplicates, and the copy keeps that
    // order for the section.
    state.reorder.onMove = [&section](const std::set<std::size_t>& from, std::size_t to) {
        section.move(std::vector<std::size_t>(from.begin(), from.end()), to);
    };
    // An entry's own text is its identity in the list, so two equal entries could not be told
    // apart.
    View list = SettingsRows::reorderableList<std::string>(
        state.reorder, rowHeight, 0, [](const std::string& entry) { return entry; },
        [&state, &services, locked](const std::string& entry, View handle) {
            return orderRow(state, services, locked, entry, handle);
        });
    std::vector<View> content;
    // The notice sits above the list inside the same rounded box, and the rows remain visible
    // while locked.
    if (locked)
        content.push_back(LayoutLockedNotice().padding(12));
    content.push_back(list);
    const std::string footer = orderFooter();
    return VStack(
               Alignment::leading, 6,
               {SettingsRows::anchor("items.order", SettingsRows::sectionHeader("Pinned Apps & Widgets",
                                                                                headerControls(state, services, locked))
                                                        .padding(Edge::leading, 4)),
                VStack(Alignment::leading, 0, content)
                    .maxWidth(Alignment::leading)
                    .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04)))
                    .clipShape(RoundedRectangle(8, CornerStyle::continuous)),
                Text(footer).font(Font::callout()).foregroundStyle(Paint(Style::secondary)).padding(Edge::leading, 4)})
        .onKeyPress([&state](const KeyPress& press) {
            // This view has no text field, hence the constant false. Any modifier makes the
            // handler decline the key, so shortcuts such as Command-Delete pass through.
            const bool handled =
                handleDockOrderKey(state.section, press.key, press.modifiers != KeyModifier::none, false);
            // Only a key that was used changed something, so other keys cause no update.
            if (handled)
                state.changed();
            return handled;
        });
}

} // namespace harbex
