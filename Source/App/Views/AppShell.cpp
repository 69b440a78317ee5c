/*
 * Runs the application shell's start-up steps and supplies the services they install. initialise
 * carries out a pending clean install before installing the services; didFinishLaunching later
 * checks the version, schedules What's New and creates the updater, in that order. The services
 * object is the layer's own set with quitting and helper removal overridden.
 */
#include "App/Views/AppShell.h"

#include "App/Core/AppShellServices.h"
#include "App/Core/CleanInstall.h"
#include "App/Core/Updater.h"
#include "App/Core/WhatsNewRules.h"
#include "App/Views/UserDriver.h"
#include "App/Views/WhatsNew.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/SystemPaths.h"
#include "Shell/AppVersion.h"
#include "Shell/ShellSettings.h"
#include "Usage/Engine/AIUsageHelperControl.h"

#include <QCoreApplication>

namespace harbex::AppShell {

namespace {

constexpr double whatsNewDelay = 0.8; // seconds after launching

} // namespace

void initialise() {
    CleanInstall::performIfPending();
    installServices();
}

Status uninstallAIUsageHelper() {
    AIUsageHelperControl(AIUsagePaths(SystemPaths::home())).uninstall();
    return {};
}

namespace {

// The layer's own set, and what a Qt application adds: quitting and removing the AI-usage helper.
class ShellServices final : public AppShellLayerServices {
public:
    // Queued, so that the work that asked (an alert's answer) finishes first.
    bool terminate() override {
        // Without an application object there is no loop to end, so nothing is queued, yet the
        // answer is still true.
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    }
    Status uninstallAIUsageHelper() override { return AppShell::uninstallAIUsageHelper(); }
};

} // namespace

AppShellServices& services() {
    // Built on the first call and kept until the process exits, so the reference handed to install
    // stays valid while the application runs.
    static ShellServices shell;
    return shell;
}

void installServices(AppShellServices& services) {
    AppShellServices::install(services);
    Updater::setDriverFactory(
        [](StandardUserDriverDelegate* delegate) { return std::make_shared<UserDriver>(delegate); });
}

void checkVersion() { AppVersion::checkBundle(); }

void scheduleWhatsNew(bool onboarded) {
    if (onboarded) {
        // The builds are compared when the delay ends, not when this is scheduled.
        MainQueue::shared().postAfter(whatsNewDelay, [] { WhatsNew::showIfUpdated(); });
        return;
    }
    ShellSettings::lastRunBuild.set(*UserDefaults::standard(), AppVersion::build());
}

void startUpdater() { Updater::shared(); }

void didFinishLaunching() {
    checkVersion();
    scheduleWhatsNew(ShellSettings::onboardingCompleted.get(*UserDefaults::standard()));
    startUpdater();
}

} // namespace harbex::AppShell
