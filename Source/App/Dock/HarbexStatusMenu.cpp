/*
 * Puts an item in the system's status area and builds its menu. start() makes the item once and
 * gives it items() as the builder, which reads the profiles and the optional callbacks and returns
 * a fresh list of rows. The rows hand most of their work to those callbacks and capture this
 * object, so it must outlive the menu.
 */
#include "App/Dock/HarbexStatusMenu.h"

#include "Dock/Layout/DockTint.h"
#include "Dock/Model/DockProfileStore.h"

namespace harbex {

namespace {

// A null action suits rows that are not chosen themselves: the notice, the heading and the parent
// of a submenu.
ui::MenuItem row(std::string title, std::function<void()> action) {
    ui::MenuItem item;
    item.title = std::move(title);
    item.action = std::move(action);
    return item;
}

} // namespace

HarbexStatusMenu::HarbexStatusMenu(DockProfileStore& profiles, Actions actions, std::vector<ProfilePreset> presets)
    : actions(std::move(actions)), presets(std::move(presets)), profiles(profiles) {}

void HarbexStatusMenu::start() {
    // A second call keeps the existing item.
    if (item)
        return;
    item = ui::Services::shared().makeStatusItem();
    item->setSymbol(symbol);
    item->setToolTip(accessibilityName);
    item->setMenu([this] { return items(); });
}

std::vector<ui::MenuItem> HarbexStatusMenu::items() {
    ++builds;
    std::vector<ui::MenuItem> menu;
    // A missing callback and one that returns nothing both leave out the notice and its separator.
    if (const auto notice = actions.notice ? actions.notice() : std::nullopt) {
        menu.push_back(row(*notice, nullptr).disabled().withImage("exclamationmark.triangle"));
        menu.push_back(ui::MenuItem::separator());
    }
    menu.push_back(row("Profiles", nullptr).disabled());

    // What the rows act on is fixed now: a row chosen later acts on the
    // profiles as they were when the menu opened.
    const std::vector<DockProfile> list = profiles.profiles.get();
    const UUID activeID = profiles.activeID.get();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Copied into the row's action, since `list` is gone once this function returns.
        const UUID id = list[i].id;
        ui::MenuItem item = row(list[i].name,
                                [this, id] {
                                    if (actions.switchProfile)
                                        actions.switchProfile(id);
                                })
                                .checked(id == activeID)
                                .withImage("circle.fill");
        item.imageColor = DockTint::profileColor(list[i].color);
        // The same chords switch profiles as global hot keys.
        if (i < 9) {
            item.keyEquivalent = std::to_string(i + 1);
            item.keyModifiers = ui::MenuKey::control | ui::MenuKey::option;
        }
        menu.push_back(std::move(item));
    }

    const DockProfile active = profiles.active();
    ui::MenuItem create = row("New Profile", nullptr);
    for (const ProfilePreset& preset : presets) {
        // The action holds its own copy of the preset, as the loop variable ends before the row
        // can be chosen.
        ui::MenuItem fromPreset = row(preset.name + "…", [this, preset] {
                                      if (actions.newProfile)
                                          actions.newProfile(preset);
                                  }).withImage("circle.fill");
        fromPreset.imageColor = DockTint::profileColor(preset.color);
        create.submenu.push_back(std::move(fromPreset));
    }
    create.submenu.push_back(row("Blank…", [this] {
        if (actions.newProfile)
            actions.newProfile(std::nullopt);
    }));
    create.submenu.push_back(ui::MenuItem::separator());
    // The id is that of the profile active when the menu was built, even if another is active by
    // the time of the click. The dock switches to the copy before its editor opens; without a
    // copy, neither happens.
    create.submenu.push_back(row("Duplicate “" + active.name + "”…", [this, id = active.id] {
        const auto copy = profiles.duplicate(id);
        if (!copy)
            return;
        if (actions.switchProfile)
            actions.switchProfile(copy->id);
        if (actions.editProfile)
            actions.editProfile(copy->id);
    }));
    menu.push_back(std::move(create));
    menu.push_back(row("Edit “" + active.name + "”…", [this, id = active.id] {
        if (actions.editProfile)
            actions.editProfile(id);
    }));
    menu.push_back(row("Profile Settings…", [this] {
        if (actions.showSettings)
            actions.showSettings("profiles");
    }));
    menu.push_back(ui::MenuItem::separator());
    ui::MenuItem settings = row("Settings…", [this] {
        if (actions.showSettings)
            actions.showSettings("");
    });
    settings.keyEquivalent = ",";
    menu.push_back(std::move(settings));
    menu.push_back(ui::MenuItem::separator());
    // Without a feedback callback the row is left out, whereas the Settings and Quit rows stay and
    // do nothing when theirs is missing.
    if (actions.feedback)
        menu.push_back(row("Feedback…", [this] { actions.feedback(); }));
    // No count means no row at all. A count of 0 gives “Tickets…”, and 3 gives “Tickets (3 New)…”.
    if (const auto unread = actions.unreadTickets ? actions.unreadTickets() : std::nullopt) {
        const std::string title = *unread <= 0 ? "Tickets…" : "Tickets (" + std::to_string(*unread) + " New)…";
        menu.push_back(row(title, [this] {
            if (actions.showTickets)
                actions.showTickets();
        }));
    }
    menu.push_back(row("About", [this] {
        if (actions.showSettings)
            actions.showSettings("about");
    }));
    ui::MenuItem quit = row("Quit", [this] {
        if (actions.quit)
            actions.quit();
    });
    quit.keyEquivalent = "q";
    menu.push_back(std::move(quit));
    return menu;
}

} // namespace harbex
