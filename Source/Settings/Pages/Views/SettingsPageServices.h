#pragma once

#include "Dock/Widgets/DockWidgetKind.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Date.h"
#include "Foundation/UUID.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

class LayoutHistory;

// What the pages reach of parts above them (the dock, the app shell, feedback,
// other pages' forms). The composition root builds it once at start-up and
// hands it to the pages (SettingsPages::all); anything left empty shows as
// unavailable rather than failing.
struct SettingsPageServices {
    // The dock the pages change.
    class Dock {
    public:
        virtual ~Dock() = default;
        virtual void addWidget(DockWidgetKind kind, WidgetSize size) = 0;
        virtual void removeWidget(const UUID& id) = 0;
        // The dock's layout history; none while there is no dock.
        virtual LayoutHistory* layoutHistory() = 0;
        // The list of the dock's entries (the Dock page's DockOrderSection).
        virtual ui::View orderSection() = 0;
    };
    struct About {
        std::function<std::string()> versionDisplay;
        std::function<int()> build;
        std::optional<std::string> iconPath;
        std::function<bool()> canCheckForUpdates;
        std::function<std::optional<Date>()> lastCheck;
        std::function<bool()> automaticChecks;
        std::function<void(bool)> setAutomaticChecks;
        std::function<bool()> updaterCanCheckNow;
        std::function<void()> checkForUpdates; // user-initiated, with the application brought forward
        std::function<void()> backgroundCheck;
        std::function<void()> announceChange; // the updater's change, so the page redraws
        std::function<void()> showChangelog;
        std::function<int()> unreadReplies;
        std::function<void()> showTickets;
        std::function<void()> showFeedback;
        std::function<void()> runSetupAssistant;
        std::function<void()> reset;
        std::function<void()> uninstall;
    };

    // None: the pages show what needs the dock as unavailable.
    std::shared_ptr<Dock> dock;
    About about;
    std::function<void()> relaunch;
    // The search widget's own settings form, shown inside the Functions page.
    std::function<ui::View()> searchOptions;
};

} // namespace harbex
