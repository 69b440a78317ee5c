#include "Shell/ShellSettings.h"
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace harbex {

// The order in which the application's long-lived parts come to life once
// launching has finished, what runs a little later, and what is put back when
// it quits. Each step is a function the application fills in with the least
// the owning part needs; a step left empty is skipped, and no step waits for
// another's result. Main thread only.
struct AppLaunchSteps {
    // Launching.
    std::function<void()> keepRunning;  // never terminated automatically: the dock is showing
    std::function<void()> checkVersion; // logs a bundle without a usable version
    std::function<bool()> readOnboarded;
    std::function<void()> resolveOverlap;        // moves the dock off the macOS Dock's edge
    std::function<void()> registerWidgetKinds;   // the kinds' cards and popups, before the dock draws
    std::function<void(bool hidden)> createDock; // the panel controller and the model
    std::function<void()> startFloatingWindows;
    std::function<void()> purgeShareImages;
    std::function<void()> startStatusMenu;
    std::function<void()> startMenuBarWidgets;
    std::function<void(bool freshInstall)> applyLoginItemDefault;
    std::function<void()> refreshLoginItem;
    std::function<void()> startSystemDock; // hides the macOS Dock when replacing it
    std::function<void()> startMirror;
    std::function<void()> startFinderAddToDock;
    std::function<void()> startAppUsage;
    std::function<void()> startAIUsage; // the AI-usage store the widget card reads
    std::function<void()> startProfileAutoSwitch;
    std::function<void()> startFileIndex;     // 4 s later, when enabled
    std::function<void()> observeActivation;  // Full Disk Access re-check
    std::function<void()> observeSettings;    // the macOS Dock rule on every change
    std::function<void()> showWhatsNew;       // 0.8 s later, onboarded
    std::function<void()> explainWorkArea;    // 2.5 s later, onboarded
    std::function<void()> storeLastRunBuild;  // at once, not onboarded
    std::function<void()> showSetupAssistant; // 0.6 s later, not onboarded
    std::function<void()> startUpdater;
    std::function<void()> startFeedback;

    // Quitting.
    std::function<void()> removeSettingsObserver;
    std::function<void()> restoreSystemDock;
    std::function<void()> liftBouncingSuppression;
    std::function<void()> saveFileIndex; // waits for the write
};

namespace AppLaunch {

inline constexpr const char* keepRunningReason = "Harbex is showing the dock";

inline constexpr double fileIndexDelay = 4.0; // seconds after launching
inline constexpr double whatsNewDelay = 0.8;
inline constexpr double workAreaDelay = 2.5;
inline constexpr double setupAssistantDelay = 0.6;

// Runs the launch steps in their order; the later ones are posted on the main
// queue at their delays. Returns whether onboarding was completed.
bool didFinishLaunching(const AppLaunchSteps& steps);
// Runs the quit steps in their order: the macOS Dock is restored before the
// file index is saved.
void willTerminate(const AppLaunchSteps& steps);

} // namespace AppLaunch

} // namespace harbex
