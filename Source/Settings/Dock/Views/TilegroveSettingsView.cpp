/*
 * Puts together the Tilegrove settings page from its sections: the launcher's switches, the top
 * row, the grid and the profile switches. Rows read their settings while the page is built, and
 * the page's own controls write straight to the standard user defaults, so there is nothing to
 * apply or save. What the page cannot do alone comes in through TilegrovePageServices. The grid
 * section and the file index's status are left out when their service is not set.
 */
#include "Settings/Dock/Views/TilegroveSettingsView.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Launchpad/Views/LauncherGridRows.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Search/FileIndexSettings.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "UI/State.h"

namespace harbex {

using namespace ui;

namespace {

constexpr double clearedFor = 1.8; // seconds the button reads "Cleared"

// A switch row bound to one Bool setting, its default the declared one.
View toggleRow(const std::string& title, const Setting<bool>& setting, const std::string& anchor,
               const std::string& help = {}, bool spring = false) {
    // The closure keeps a reference to the setting, so the setting must outlive the row. The
    // declared settings passed in here are named objects of their settings classes, not
    // temporaries.
    View toggle =
        Toggle(title, SettingValue::flag(setting), [&setting, spring](bool on) {
            // With spring set, the write happens inside the animation, so what changes in the
            // views because of it moves instead of jumping.
            if (spring)
                withAnimation(Animation::spring(0.5, 0.85), [&] { setting.set(*UserDefaults::standard(), on); });
            else
                setting.set(*UserDefaults::standard(), on);
        }).testId(anchor);
    // The anchor lets a search result scroll to the row and flash it.
    return SettingsRows::anchor(anchor, help.empty() ? toggle : toggle.help(help));
}

// The launcher's own switches, with the file index's status under its search.
std::vector<View> launcherRows(const TilegrovePageServices& services, bool locked) {
    // The layout lock disables only the first switch, the one that adds or removes the launcher's
    // tile. The others leave the dock's layout alone and stay usable.
    std::vector<View> first{
        toggleRow("Show Tilegrove in the Dock", DockSettings::showLauncher, "general.showApplications", {}, true)
            .disabled(locked),
        toggleRow(
            "Keep Tilegrove Open", LauncherSettings::launcherStaysOpen, "general.staysOpen",
            "Tilegrove stays open while you open apps or click elsewhere, until you close it from its tile in the Dock "
            "or "
            "with Esc. Off (as it comes): it closes as soon as you open an app or click outside it, like the macOS "
            "Applications folder."),
        toggleRow("Snap to Whole Rows", LauncherSettings::launcherRowSnap, "general.rowSnap",
                  "Once the grid comes to rest after a scroll, it glides on to the nearest whole row."),
        toggleRow("Search This Computer", FileIndexSettings::launcherSpotlight, "general.spotlight",
                  "Searching in Tilegrove (and Search, in Functions) also shows files and folders on this computer: by "
                  "name from "
                  "Harbex's own index, in milliseconds, and documents Spotlight finds by what's in them."),
    };
    // The status row needs both the search switch on and a callback to build it. It is pushed
    // last, which places it right under that switch.
    if (SettingValue::flag(FileIndexSettings::launcherSpotlight) && services.fileIndexStatus)
        first.push_back(services.fileIndexStatus());
    return first;
}

// The suggestions of the top row and clearing their history.
std::vector<View> topRowRows(const TilegrovePageServices& services) {
    const auto cleared = State<bool>::at("tilegrove.historyCleared", false);
    // Same order as the picker's labels, since the position links the two: "Frequent" is index 2
    // and is stored as "frequent". A new choice must be added to both lists and to the bounds
    // check below.
    const std::vector<std::string> suggestionValues{"off", "recent", "frequent"};
    const std::string suggestions = SettingValue::text(LauncherSettings::launcherSuggestions);
    // Stays -1 when the stored text is none of the three, so that no choice is shown as selected.
    int selection = -1;
    for (std::size_t i = 0; i < suggestionValues.size(); ++i) {
        if (suggestionValues[i] == suggestions)
            selection = static_cast<int>(i);
    }
    return {
        SettingsRows::anchor(
            "tilegrove.suggestions",
            SettingsRows::labelledRow("Suggested Apps",
                                      Picker({"Off", "Recent", "Frequent"}, selection,
                                             [suggestionValues](int index) {
                                                 // The check comes before the lookup, because -1 cast
                                                 // to size_t would be a huge index. An index out of
                                                 // range stores nothing.
                                                 if (index >= 0 && index < 3)
                                                     LauncherSettings::launcherSuggestions.setValue(
                                                         *UserDefaults::standard(),
                                                         suggestionValues[static_cast<std::size_t>(index)]);
                                             }))
                .testId("tilegrove.suggestions")),
        HStack(Alignment::center, 8,
               {Text("History"), Spacer(8),
                Button(*cleared ? "Cleared" : "Clear History",
                       [usage = services.usage, cleared] {
                           // The usage service is optional, so it is checked before it is told to
                           // forget.
                           if (usage)
                               usage->clear();
                           cleared.set(true);
                           // Puts the button's title back after 1.8 seconds. The button is
                           // disabled until then, so a second click cannot start another timer
                           // that would overlap with this one.
                           MainQueue::shared().postAfter(clearedFor, [cleared] { cleared.set(false); });
                       })
                    .disabled(*cleared)
                    .testId("tilegrove.clearHistory")}),
    };
}

// The last switch depends on the one that shows the profile in the search bar, because its menu
// opens from there. With that one off it is only disabled: its stored value stays and counts again
// once the profile is shown.
View profileSection() {
    return SettingsRows::section(
        "Profile",
        {toggleRow("Show Profile on the Tilegrove Icon", LauncherSettings::launcherProfileDot, "general.profileDot",
                   "A dot in the colour of the profile in use under Tilegrove's icon in the Dock; its label names the "
                   "profile."),
         toggleRow("Show Profile in Tilegrove", LauncherSettings::launcherProfileName, "general.profileName",
                   "The profile in use, its dot and name, in Tilegrove's search bar."),
         toggleRow("Profiles in the Icon's Menu", LauncherSettings::launcherTileProfileMenu, "general.tileProfileMenu",
                   "Right-clicking Tilegrove's icon in the Dock lists your profiles to switch to, with Edit and New "
                   "Profile."),
         toggleRow("Profiles in Tilegrove's Menu", LauncherSettings::launcherPopupProfileMenu,
                   "general.popupProfileMenu",
                   "Clicking or right-clicking the profile in Tilegrove's search bar lists your profiles to switch to, "
                   "with Edit "
                   "and New Profile.")
             .disabled(!SettingValue::flag(LauncherSettings::launcherProfileName))});
}

} // namespace

View TilegroveSettingsView(const TilegrovePageServices& services) {
    // Read once per build and handed to the rows that depend on it.
    const bool locked = SettingValue::flag(DockSettings::layoutLocked);
    std::vector<View> first = launcherRows(services, locked);
    std::vector<View> topRow = topRowRows(services);

    std::vector<View> sections{
        SettingsRows::section(
            "Tilegrove", first,
            "Every installed app, searchable, from one Dock item. Newly installed and recently updated apps are "
            "marked automatically. With Search This Computer on, the search also finds files, folders and documents "
            "on this computer."),
        SettingsRows::section(
            "Top Row", topRow,
            "Tilegrove's top row has your pinned apps (right-click an app \u203A Pin), then fills up with the "
            "apps you used last (Recent) or on the most days this month (Frequent). What's used when stays on "
            "this computer, and only for 30 days."),
    };
    // Added between Top Row and Profile, so the order of these pushes is the order on the page.
    // The grid's rows get the anchor function from here, which lets a search result reach them
    // like the page's own rows.
    if (services.grid)
        sections.push_back(SettingsRows::section(
            "Grid",
            {SettingsRows::anchor("general.appsGrid",
                                  services.grid->body(SettingsRows::anchor).testId("general.appsGrid"))},
            "Icon Size follows the Dock's own until you set it here; Hovered Icon Size starts "
            "at 110 pt. Dynamic Spacing keeps the gaps in step with the icons as they grow "
            "or shrink."));
    sections.push_back(profileSection());
    return VStack(Alignment::leading, 20, sections).padding(20).maxWidth(Alignment::leading);
}

} // namespace harbex
