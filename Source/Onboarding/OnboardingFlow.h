#pragma once

#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/Model/DockPosition.h"
#include "Foundation/Signal.h"
#include "Onboarding/PendingSteps.h"
#include "Shell/ShellSettings.h"
#include "Usage/Engine/AIUsageMaintenance.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DockProfileStore;

// The assistant's steps, in order; the raw values carry the navigation.
enum class OnboardingStep { welcome = 0, apps, profile, customize, permissions, aiUsage, done };

// The setup assistant's whole state and its moves: the working values every
// page edits, the footer's buttons, and the writing of each step to the
// profile store and the settings. Values are read once, when the assistant
// opens. Main thread.
class OnboardingFlow {
public:
    static constexpr int stepCount = 7;

    enum class AISetUpPhase { idle, running, done };
    using AISteps = std::vector<AIUsageMaintenance::Step>;

    struct Services {
        std::function<void()> finish;                                   // closes the assistant
        std::function<void(std::function<void(AISteps)>)> setUpAIUsage; // the AI usage store's set-up
        DockProfileStore* store = nullptr;                              // the shared store unless set
        // The permissions step came on screen (true) or left it (false): the
        // permissions center refreshes only while the step shows.
        std::function<void(bool shown)> watchPermissions;
    };

    // One button of the footer.
    struct FooterButton {
        std::string title;
        std::string tooltip;
        bool enabled = true;
    };
    struct Footer {
        bool showsBack = false;
        std::optional<FooterButton> secondary; // Escape
        FooterButton primary;                  // Return
    };

    explicit OnboardingFlow(Services services);

    // Emitted after every change a view shows.
    Signal<> changed;

    OnboardingStep step = OnboardingStep::welcome;
    bool forward = true;
    std::vector<std::string> pinned;
    DockProfile profile;
    DockMode mode;
    DockPosition placement;
    const DockPosition initialPlacement;
    double iconSize;
    HoverEffect hoverEffect;
    const HoverEffect initialHoverEffect;
    bool autoHide;
    bool copiedApps = false;
    AISetUpPhase aiSetUp = AISetUpPhase::idle;
    // What the last "Set Up Now" did, step by step, failures included.
    std::optional<AISteps> aiSetUpSteps;
    std::shared_ptr<PendingSteps> pending = PendingSteps::make();

    static std::optional<OnboardingStep> stepNamed(int raw);

    // A target outside the steps does nothing.
    void go(int raw);
    void back();
    Footer footer() const;
    // The footer's buttons, also bound to Return and Escape.
    void primary();
    void secondary();
    // The window closed (any way): the queued steps are written now.
    void closed();
    // Writes one step's choices; `apps` and `customize` and `profile` write, the others nothing.
    void apply(OnboardingStep left);
    // Every close of the assistant counts as a completed onboarding.
    static void markCompleted();

    // Tells the views that working values changed (pages edit the fields directly).
    void notify() { changed.emit(); }

private:
    void continueFrom(OnboardingStep left);
    void setUpNow();
    void finishAssistant();
    DockProfileStore& store() const;

    Services services;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

std::string_view rawValue(OnboardingStep step);

} // namespace harbex
