#pragma once

#include "Foundation/Expected.h"
#include "UI/Services.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Gives a confirmation that destroys data its destructive first button, which
// Return does not choose, and "Cancel", which it does.
void addButtons(ui::Alert& alert, const std::string& action);

// One step of a clean-up and how it went. A step whose service the
// application has not set is skipped; a failing one is logged and the rest
// still run.
struct CleanupStep {
    std::string name;
    bool ran = false;
    std::optional<std::string> failure;
};

struct CleanupReport {
    std::vector<CleanupStep> steps;

    const CleanupStep* step(const std::string& name) const;
    bool ran(const std::string& name) const;
    std::vector<std::string> failures() const; // the names of the failed steps, in order
};

// "Run Setup Assistant": opens the setup assistant again over the current settings.
namespace SetupAssistantPrompt {
// With a window the alert is a sheet on it; without one it is application-modal.
void confirmAndRun(ui::LeveledWindow* window);
} // namespace SetupAssistantPrompt

// "Reset…": the settings are erased, the macOS Dock gets its own state back, and
// the application comes back fresh, with the setup assistant.
namespace HarbexReset {
void confirmAndReset(ui::LeveledWindow* window);
// The reset itself, after confirmation and the feedback step.
CleanupReport reset();
inline constexpr double relaunchDelay = 1.5; // seconds after we quit
} // namespace HarbexReset

// "Uninstall…": the same clean-up, and the login item, the safety net, the
// caches and the preferences file go; then the application moves to the Trash.
namespace HarbexUninstall {
void confirmAndUninstall(ui::LeveledWindow* window);
// The uninstall itself, after confirmation and the feedback step.
CleanupReport uninstall();
inline constexpr double preferencesDeletionDelay = 1.5; // seconds after we quit
} // namespace HarbexUninstall

} // namespace harbex
