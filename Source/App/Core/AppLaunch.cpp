/*
 * Walks a struct of optional callbacks in a fixed order, at launch and again at quit. Steps run at
 * once, one after another, except those posted to the main queue with a delay. One answer, whether
 * onboarding was completed, is read early and steers the rest.
 */
#include "App/Core/AppLaunch.h"

#include "Foundation/MainQueue.h"

namespace harbex::AppLaunch {

namespace {

// Calling an empty std::function throws, hence the test before the call.
void run(const std::function<void()>& step) {
    if (step)
        step();
}

void later(double delay, const std::function<void()>& step) {
    if (step)
        MainQueue::shared().postAfter(delay, step);
}

} // namespace

bool didFinishLaunching(const AppLaunchSteps& steps) {
    run(steps.keepRunning);
    run(steps.checkVersion);
    // Without this step the launch counts as onboarded: the dock is not created hidden, the login
    // item default is not told of a fresh install, and no setup assistant comes.
    const bool onboarded = steps.readOnboarded ? steps.readOnboarded() : true;
    run(steps.resolveOverlap);
    run(steps.registerWidgetKinds);
    if (steps.createDock)
        steps.createDock(!onboarded);
    run(steps.startFloatingWindows);
    run(steps.purgeShareImages);
    run(steps.startStatusMenu);
    run(steps.startMenuBarWidgets);
    if (steps.applyLoginItemDefault)
        steps.applyLoginItemDefault(!onboarded);
    run(steps.refreshLoginItem);
    run(steps.startSystemDock);
    run(steps.startMirror);
    run(steps.startFinderAddToDock);
    run(steps.startAppUsage);
    run(steps.startAIUsage);
    run(steps.startProfileAutoSwitch);
    later(fileIndexDelay, steps.startFileIndex);
    run(steps.observeActivation);
    run(steps.observeSettings);
    if (onboarded) {
        later(whatsNewDelay, steps.showWhatsNew);
        later(workAreaDelay, steps.explainWorkArea);
    } else {
        run(steps.storeLastRunBuild);
        later(setupAssistantDelay, steps.showSetupAssistant);
    }
    run(steps.startUpdater);
    run(steps.startFeedback);
    return onboarded;
}

void willTerminate(const AppLaunchSteps& steps) {
    run(steps.removeSettingsObserver);
    run(steps.restoreSystemDock);
    run(steps.liftBouncingSuppression);
    run(steps.saveFileIndex);
}

} // namespace harbex::AppLaunch
