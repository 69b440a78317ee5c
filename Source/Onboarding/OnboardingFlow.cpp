/*
 * Drives the setup assistant: it holds the working values, moves between steps and writes a step's
 * choices once the user continues past it. Continuing navigates first and queues the write in the
 * pending steps; finishing or closing flushes that queue, so no accepted step is lost. Skipping
 * navigates without queueing. A queued write reads the working values when it runs, not when it
 * was queued. Deferred callbacks hold a weak reference to a liveness flag and do nothing once the
 * flow is gone.
 */
#include "Onboarding/OnboardingFlow.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/FreePosition.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

namespace {

// Strips ASCII white space from both ends; text made of nothing else comes back empty, which the
// profile step relies on. The begin < end checks keep the indexes inside the text.
std::string trimmed(const std::string& text) {
    const auto isSpace = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}
} // namespace

std::string_view rawValue(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: return "welcome";
    case OnboardingStep::apps: return "apps";
    case OnboardingStep::profile: return "profile";
    case OnboardingStep::customize: return "customize";
    case OnboardingStep::permissions: return "permissions";
    case OnboardingStep::aiUsage: return "aiUsage";
    case OnboardingStep::done: return "done";
    }
    return "welcome";
}

// Members initialise in declaration order, so placement and hoverEffect must stay declared ahead
// of the initial copies made from them. The profile is read in the body because store() needs
// services, which is set after the other values.
OnboardingFlow::OnboardingFlow(Services services_)
    : mode(DockModes::current()), placement(DockPositions::current()), initialPlacement(placement),
      iconSize(DockSettings::iconSize.get(*UserDefaults::standard())), hoverEffect(HoverEffects::current()),
      initialHoverEffect(hoverEffect), autoHide(DockSettings::autoHide.get(*UserDefaults::standard())),
      services(std::move(services_)) {
    profile = store().active();
    pinned = profile.pinnedPaths;
}

DockProfileStore& OnboardingFlow::store() const {
    return services.store ? *services.store : DockProfileStore::shared();
}

std::optional<OnboardingStep> OnboardingFlow::stepNamed(int raw) {
    // The range check must precede the cast: 0 to 6 name a step, while -1 and 7 give nothing.
    if (raw < 0 || raw >= stepCount)
        return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

void OnboardingFlow::go(int raw) {
    const auto target = stepNamed(raw);
    if (!target)
        return;
    // Worked out while step still holds the old value; from step 2, going to 3 is forward and
    // going to 1 is not.
    forward = static_cast<int>(step) < raw;
    const OnboardingStep left = step;
    step = *target;
    // Going to the step already shown reports nothing, so watching is not started twice. Leaving
    // and entering are reported after step has changed.
    if (services.watchPermissions && left != step) {
        if (left == OnboardingStep::permissions)
            services.watchPermissions(false);
        if (step == OnboardingStep::permissions)
            services.watchPermissions(true);
    }
    changed.emit();
}

void OnboardingFlow::back() {
    // The first step has nothing before it, and the last one offers no way back into the set-up.
    if (step == OnboardingStep::welcome || step == OnboardingStep::done)
        return;
    go(static_cast<int>(step) - 1);
}

OnboardingFlow::Footer OnboardingFlow::footer() const {
    static const FooterButton skip{"Skip", "Skip this step without changing anything"};
    Footer footer;
    footer.showsBack = step != OnboardingStep::welcome && step != OnboardingStep::done;
    switch (step) {
    case OnboardingStep::welcome:
        footer.secondary = FooterButton{"Skip Setup"};
        footer.primary = {"Get Started"};
        break;
    case OnboardingStep::apps:
    case OnboardingStep::profile:
    case OnboardingStep::customize:
    case OnboardingStep::permissions:
        footer.secondary = skip;
        footer.primary = {"Continue"};
        break;
    case OnboardingStep::aiUsage:
        footer.secondary =
            FooterButton{"Set Up Later", "Skip this; set it up any time from the AI Usage widget or Settings"};
        // The button follows the set-up's phase: it starts the work, is disabled while the work
        // runs, then leads on.
        if (aiSetUp == AISetUpPhase::idle)
            footer.primary = {"Set Up Now"};
        else if (aiSetUp == AISetUpPhase::running)
            footer.primary = {"Setting Up…", {}, false};
        else
            footer.primary = {"Continue"};
        break;
    case OnboardingStep::done: footer.primary = {"Start Using Harbex"}; break;
    }
    return footer;
}

void OnboardingFlow::primary() {
    switch (step) {
    case OnboardingStep::welcome: go(static_cast<int>(OnboardingStep::apps)); return;
    case OnboardingStep::apps:
    case OnboardingStep::profile:
    case OnboardingStep::customize:
    case OnboardingStep::permissions: continueFrom(step); return;
    case OnboardingStep::aiUsage:
        // The running phase matches neither branch, so pressing Return meanwhile cannot start a
        // second set-up.
        if (aiSetUp == AISetUpPhase::idle)
            setUpNow();
        else if (aiSetUp == AISetUpPhase::done)
            go(static_cast<int>(OnboardingStep::done));
        return;
    case OnboardingStep::done: finishAssistant(); return;
    }
}

void OnboardingFlow::secondary() {
    switch (step) {
    case OnboardingStep::welcome: finishAssistant(); return;
    case OnboardingStep::done: return;
    // Skipping queues no write for the step left, though edits made there stay in the working
    // values.
    default: go(static_cast<int>(step) + 1); return;
    }
}

void OnboardingFlow::continueFrom(OnboardingStep left) {
    go(static_cast<int>(left) + 1);
    // The action keeps the step; the rest of the state is read when it runs.
    pending->add([this, left, alive = std::weak_ptr<bool>(alive)] {
        // The queue is shared and may outlive the flow; an expired flag means this must not be
        // touched.
        if (alive.lock())
            apply(left);
    });
}

void OnboardingFlow::setUpNow() {
    aiSetUp = AISetUpPhase::running;
    // An earlier result is cleared before the signal, so views never show old steps beside the
    // running phase.
    aiSetUpSteps.reset();
    changed.emit();
    const auto finished = [this, alive = std::weak_ptr<bool>(alive)](AISteps steps) {
        if (!alive.lock())
            return;
        aiSetUp = AISetUpPhase::done;
        aiSetUpSteps = std::move(steps);
        changed.emit();
    };
    // Without a set-up service the phase goes straight to done with an empty list, so the
    // assistant can still continue.
    if (services.setUpAIUsage)
        services.setUpAIUsage(finished);
    else
        finished({});
}

void OnboardingFlow::finishAssistant() {
    // Queued writes run before the finish callback, so whatever it does finds the choices stored.
    pending->flush();
    if (services.finish)
        services.finish();
}

void OnboardingFlow::closed() {
    // Moving off the permissions step also keeps a second call from reporting the end of watching
    // again.
    if (step == OnboardingStep::permissions && services.watchPermissions) {
        step = OnboardingStep::welcome; // the window is gone: nothing shows any more
        services.watchPermissions(false);
    }
    pending->flush();
}

void OnboardingFlow::markCompleted() { ShellSettings::onboardingCompleted.setValue(*UserDefaults::standard(), true); }

// Runs from the queue, possibly several steps later, so the active profile is looked up now rather
// than taken from the time of the click.
void OnboardingFlow::apply(OnboardingStep left) {
    auto& profiles = store();
    switch (left) {
    case OnboardingStep::apps: profiles.setPinnedPaths(pinned, profiles.activeID.get()); return;
    case OnboardingStep::profile: {
        auto copy = profile;
        copy.name = trimmed(profile.name);
        const auto current = profiles.active();
        // A name such as "  " trims to nothing and keeps the stored name instead of blanking it.
        if (copy.name.empty())
            copy.name = current.name;
        // The profile step never changes the dock's entries: they come from the store as it is now.
        copy.pinnedPaths = current.pinnedPaths;
        profiles.update(copy);
        return;
    }
    case OnboardingStep::customize: {
        // The apps step lies before this one, so its write may already have run with the list from
        // before the copy. Writing again stores the copied entries.
        if (copiedApps)
            profiles.setPinnedPaths(pinned, profiles.activeID.get());
        // A second run must not drop a free position or rewrite the hover effect's stored form unasked.
        if (placement != initialPlacement) {
            FreePosition::clearAnchor();
            DockPositions::setCurrent(placement);
        }
        const auto defaults = UserDefaults::standard();
        DockSettings::iconSize.setValue(*defaults, iconSize);
        // Compared with the value read at opening, so choosing another effect and then returning
        // to the first writes nothing.
        if (hoverEffect != initialHoverEffect)
            DockSettings::hoverEffect.setValue(*defaults, std::string(rawValue(hoverEffect)));
        DockSettings::autoHide.setValue(*defaults, autoHide);
        DockModes::setCurrent(mode);
        return;
    }
    case OnboardingStep::welcome:
    case OnboardingStep::permissions:
    case OnboardingStep::aiUsage:
    case OnboardingStep::done: return;
    }
}

} // namespace harbex
