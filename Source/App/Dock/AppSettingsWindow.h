#pragma once

#include "Dock/System/DockOverlapGuard.h"
#include "Foundation/Expected.h"
#include "Foundation/Geometry.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Pages/Views/SettingsPages.h"

#include <functional>
#include <string>

namespace harbex {

class DockModel;
class LauncherGridRows;
class LayoutHistory;

// The application's settings window: installed once at start-up as the
// presenter behind SettingsWindow::show(), then opened on a page by the
// status menu, the dock's menus and the folder popups. Main thread.
namespace AppSettingsWindow {

// `model` is the dock's model once the dock exists (none before); `history`
// the dock's layout history, which the window's Undo and Redo and the Items
// page act on (none before the dock exists: nothing to undo).
void install(std::function<DockModel*()> model, std::function<LayoutHistory*()> history = {});

// What the running application adds: the room the window keeps to beside the
// dock, the launcher's grid rows on the Tilegrove page, the macOS Dock's saved
// apps for "Restore Its Previous Apps", the dock's popups, and what the pages
// reach of the dock, the updater and the app shell.
struct Links {
    std::function<Rect()> visibleFrame; // y upwards; the main screen's visible frame without it
    LauncherGridRows* launcherGrid = nullptr;
    std::function<void()> restoreMacDockBackup;
    std::function<bool()> dockHasOpenPopup;
    std::function<void()> closeDockPopups;
    SettingsPageServices pages;
};
// Returns the services the pages were given: `links.pages` with the window's
// own (the layout history, the Dock page's entry list, the search options and
// the feedback windows).
SettingsPageServicesRef install(std::function<DockModel*()> model, std::function<LayoutHistory*()> history,
                                Links links);
// The first screen's visible frame, y upwards, as the windows' placements count.
Rect screenVisibleFrame();
// Asks the overlap guard's and the mirror's questions: a sheet on the settings
// window while it is open, an alert of its own otherwise.
void ask(const DockOverlapGuard::Question& question, std::function<void(std::optional<int>)> answer);
// The settings file with every category, as the export writes it.
Expected<std::string> exportEverything();
// Opens the window on the page with this raw name ("dock", "profiles", "about");
// an empty or unknown name opens the General page.
void open(const std::string& page);

} // namespace AppSettingsWindow

} // namespace harbex
