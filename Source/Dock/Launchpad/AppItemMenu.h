#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "Dock/Launchpad/LauncherDock.h"
#include "Foundation/UserDefaults.h"
#include "UI/Menu.h"

#include <vector>

namespace harbex {

class AppLibrary;

// The right-click menu of every app and launcher folder the launcher shows,
// built afresh at the click from the library, the dock and the layout lock.
// The rows act on `dock`, which outlives them.
namespace AppItemMenu {

std::vector<ui::MenuItem> make(const AppEntry& app, AppLibrary& library, LauncherDock& dock, UserDefaults& defaults);

} // namespace AppItemMenu

} // namespace harbex
