#pragma once

#include "Dock/System/DockOverlapGuard.h"
#include "Onboarding/OnboardingFlow.h"
#include "UI/Qt/Windows.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

class AIUsageStore;
class AppLibrary;
class PermissionsCenter;

// The one setup assistant window: opens it (or brings the open one forward),
// fades it out at the end, and on every close stores "onboardingCompleted",
// writes the steps still queued and brings the dock back. Main thread.
namespace SetupAssistant {

struct Services {
    // Hides the dock while the assistant is open (true) and brings it back (false); none without a dock.
    std::function<void(bool suppressed)> setDockSuppressed;
    // After the close, once "onboardingCompleted" is stored.
    std::function<void()> closed;
    AppLibrary* library = nullptr;              // the apps page; the shared library unless set
    PermissionsCenter* permissions = nullptr;   // the permissions page; the shared center unless set
    AIUsageStore* aiUsage = nullptr;            // the AI usage page and "Set Up Now"; the shared store unless set
    std::function<bool()> accessibilityTrusted; // the live trust unless set
    std::function<void()> requestAccessibility; // DockWorkArea::requestPermission unless set
    std::function<std::vector<std::string>()> macDockEntries; // MacDockMirror::pinnedEntries unless set
    DockOverlapGuard::Ask ask;                                // the guard's default asker unless set
    // Whether Harbex's menu shows in the desktop's status area (the last page's tips say where to find it).
    bool statusMenuInStatusArea = true;
};

inline constexpr double fadeDuration = 0.3; // seconds

void show(Services services = {});
// Fades the window out and closes it; nothing without a window.
void finish();
bool isOpen();

// For tests and the app: the open window and its flow.
ui::Window* window();
OnboardingFlow* flow();
// Closes at once as the close button does (queued steps written, onboarding completed).
void closeNow();

} // namespace SetupAssistant

} // namespace harbex
