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

class ShellServices final : public AppShellServices {
public:
    void activateApplication() override {}
    // Queued, so that the work that asked (an alert's answer) finishes first.
    bool terminate() override {
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    }
    std::optional<Status> restoreMacDockForQuit() override { return std::nullopt; }
    std::optional<Status> restoreMacDockBackup() override { return std::nullopt; }
    std::optional<Status> setDockBouncingSuppressed(bool) override { return std::nullopt; }
    bool safetyNetMarkerExists() override { return AppShellDefaults::safetyNetMarkerExists(); }
    Status disarmSafetyNet() override { return AppShellDefaults::disarmSafetyNet(); }
    std::string safetyNetFolder() override { return AppShellDefaults::safetyNetFolder(); }
    void forgetFeedback(std::function<void()> then) override { AppShellDefaults::forgetFeedback(std::move(then)); }
    Status uninstallAIUsageHelper() override { return AppShell::uninstallAIUsageHelper(); }
    Expected<std::string> exportSettings() override { return AppShellDefaults::exportSettings(); }
    void showSetupAssistant() override {}
    Status moveToTrash(const std::string& path) override { return AppShellDefaults::moveToTrash(path); }
};

} // namespace

AppShellServices& services() {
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
