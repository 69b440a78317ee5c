#pragma once

#include "Dock/System/DockOverlapGuard.h"
#include "Onboarding/OnboardingFlow.h"
#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

class AIUsageSetupModel;
class AppLibrary;
class PermissionsCenter;

// What the assistant's pages read and call besides the flow's working values.
struct OnboardingContext {
    OnboardingFlow* flow = nullptr;
    AppLibrary* library = nullptr;            // the apps page's grid
    PermissionsCenter* permissions = nullptr; // the permissions page
    AIUsageSetupModel* aiSetup = nullptr;     // the AI usage page's cards and results
    std::function<bool()> accessibilityTrusted;
    std::function<void()> requestAccessibility;
    std::function<std::vector<std::string>()> macDockEntries; // "Copy My macOS Dock"
    DockOverlapGuard::Ask ask;                                // the guard's questions; none: its default
    // Hands a drag on the window's background to the window system, which
    // moves the window with the pointer; none: the background stays still.
    std::function<void()> startWindowMove;
    // Whether Harbex's menu has an icon in the desktop's status area; without
    // one the menu is reached from the dock's bar.
    bool statusMenuInStatusArea = true;
};

// The setup assistant's root: the page of the current step above the footer,
// 680 × 580 points.
namespace OnboardingView {
inline constexpr double width = 680, height = 580;

ui::View body(const OnboardingContext& context);
ui::View page(const OnboardingContext& context, OnboardingStep step);
// `hoversBack` hears the pointer come onto Back and leave it.
ui::View footer(const OnboardingContext& context, std::function<void(bool)> hoversBack = {});

ui::View PageHeader(const std::string& symbol, const std::string& title, const std::string& subtitle);
ui::View WelcomePage();
ui::View AppsPage(const OnboardingContext& context);
ui::View ProfilePage(const OnboardingContext& context);
ui::View CustomizePage(const OnboardingContext& context);
ui::View KeepWindowsClearRow(const OnboardingContext& context);
ui::View PermissionsPage(const OnboardingContext& context);
ui::View AIUsagePage(const OnboardingContext& context);
ui::View DonePage(bool statusMenuInStatusArea = true);
} // namespace OnboardingView

} // namespace harbex
