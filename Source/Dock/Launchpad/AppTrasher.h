#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "Platform/RunningApplication.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class Workspace;
namespace ui {
class AlertPresenter;
}

// Moves an installed app to the Trash safely: refuses the system's apps, this
// app and apps the user may not remove; asks twice; asks a running app to quit
// and waits up to 10 s for it; then moves the bundle and refreshes the library.
// Main thread only.
namespace AppTrasher {

struct Services {
    Workspace* workspace = nullptr;
    ui::AlertPresenter* alerts = nullptr; // alerts run above the dock
    // Asks an app to quit (the dock's quit command in the application).
    std::function<bool(const RunningApplicationRef&)> quit;
    std::function<void()> refreshLibrary;
    std::function<void()> bringToFront;
    // Whether the account may change a folder (access(2) by default).
    std::function<bool(const std::string& path)> canWrite;
    static Services standard();
};

inline constexpr int quitChecks = 20;            // after the first look, so 21 looks in all
inline constexpr double quitCheckInterval = 0.5; // seconds

// The reason the app cannot be moved, or none.
std::optional<std::string> blocker(const AppEntry& entry, const Services& services);
// Running instances of the entry's bundle, in the workspace's order.
std::vector<RunningApplicationRef> runningInstances(const AppEntry& entry, const Workspace& workspace);
// Returns once the alerts are answered; the wait and the move finish later.
void moveToTrash(const AppEntry& entry, const Services& services);

} // namespace AppTrasher

} // namespace harbex
