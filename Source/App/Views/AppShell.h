#pragma once

#include "App/Core/AppShellServices.h"

namespace harbex {

// The application shell's start: the services its updates, reset, uninstall
// and clean install reach the rest of the application through, and its steps
// of finishing launching. The start-up sequence calls these in its order.
namespace AppShell {

// The application's first step, before the defaults are registered: a clean
// install the previous build prepared is carried out, then the services are
// installed.
void initialise();

// What the shell gives by itself: the shell layer's defaults, quitting and the
// AI-usage helper's removal. The composition root adds what only it can reach.
AppShellServices& services();
// Stops and removes the background AI-usage helper.
Status uninstallAIUsageHelper();
// Installs `services` (which outlive their use) and the update windows with
// the up-to-date panel. Call before anything below.
void installServices(AppShellServices& services = AppShell::services());

// The version check: logs a fault when the bundle has no usable version.
void checkVersion();
// With onboarding completed, What's New checks the build 0.8 s from now;
// otherwise this build is stored at once, so that What's New does not open
// for it after the setup assistant.
void scheduleWhatsNew(bool onboarded);
// Creates the software updater, which starts its schedule.
void startUpdater();

// The three above in the order of launching, reading "onboardingCompleted".
void didFinishLaunching();

} // namespace AppShell

} // namespace harbex
