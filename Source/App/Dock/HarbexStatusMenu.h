#pragma once

#include "Dock/Core/DockProfile.h"
#include "UI/Menu.h"
#include "UI/Services.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DockProfileStore;

// The application's always-reachable control surface: an item in the status
// area (a tray icon where the desktop has a tray) whose menu switches, creates
// and edits dock profiles, opens the settings and quits. The same menu is
// offered by the dock's own bar menu, so nothing depends on a tray. It is
// built anew each time it opens, from the profiles of that moment. Main thread only.
class HarbexStatusMenu {
public:
    struct Actions {
        // Switches the dock to a profile, announcing it; none while there is no dock.
        std::function<void(const UUID&)> switchProfile;
        // Opens the profile editor on a new profile (from a preset, or blank).
        std::function<void(std::optional<ProfilePreset>)> newProfile;
        // Opens the profile editor on a profile.
        std::function<void(const UUID&)> editProfile;
        // Opens the settings window; on a page when one is named ("profiles", "about").
        std::function<void(const std::string& page)> showSettings;
        std::function<void()> feedback;
        // The unread replies while there is at least one conversation; none without any.
        std::function<std::optional<int>()> unreadTickets;
        // Opens the conversations window without choosing one.
        std::function<void()> showTickets;
        std::function<void()> quit;
        // What the user must know about their settings (they can't be saved,
        // say), shown atop the menu; none while all is well.
        std::function<std::optional<std::string>()> notice;
    };

    static constexpr const char* symbol = "dock.rectangle";
    static constexpr const char* accessibilityName = "Harbex";

    // The composition root builds the one menu with every action and the
    // presets the "New Profile" submenu offers.
    HarbexStatusMenu(DockProfileStore& profiles, Actions actions, std::vector<ProfilePreset> presets = {});

    // Creates the status item once; later calls do nothing.
    void start();
    bool isStarted() const { return item != nullptr; }
    // Whether the status area shows the item; before start(), or where the
    // desktop has no status area, the dock's bar menu offers the rows instead.
    bool isInStatusArea() const { return item && item->isInStatusArea(); }

    // The menu as it stands now.
    std::vector<ui::MenuItem> items();
    // How many times the menu was built (each opening builds it).
    int buildCount() const { return builds; }

    Actions actions;
    std::vector<ProfilePreset> presets;

private:
    DockProfileStore& profiles;
    std::unique_ptr<ui::StatusItem> item;
    int builds = 0;
};

} // namespace harbex
