/*
 * Connects the update framework to the application: it owns the framework's updater and its user
 * driver, and answers the questions of both as their delegate. Values from the framework reach the
 * published properties through the main queue, while the date of the last check is copied when a
 * cycle ends. Installing here means quitting and reopening the same bundle, and that waits behind
 * the clean-install question. The driver factory is read when the shared updater is created, so it
 * has to be set before the first use.
 */
#include "App/Core/Updater.h"

#include "App/Core/AppShellServices.h"
#include "App/Core/CleanInstall.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/AfterQuitShell.h"
#include "Platform/MainBundle.h"
#include "Shell/AppVersion.h"

namespace harbex {

namespace {

Updater::DriverFactory& driverFactory() {
    static Updater::DriverFactory factory;
    return factory;
}

std::unique_ptr<Updater>& sharedUpdater() {
    static std::unique_ptr<Updater> updater;
    return updater;
}

constexpr double relaunchDelay = 1.5; // seconds after we quit

// Quits and comes back as the same build: what installing does here.
void relaunch() {
    // The reopening is handed over before terminate(), as nothing can be arranged once the
    // application has quit. If it fails, that is logged and the application quits all the same.
    if (auto bundle = MainBundle::path()) {
        if (auto started = AfterQuitShell::reopenApplication(*bundle, relaunchDelay); !started)
            Log::make("Updates").error("Harbex can’t reopen itself: " + started.error().message);
    } else {
        Log::make("Updates").error("Harbex can’t reopen itself: it isn’t running from its application bundle.");
    }
    AppShellServices::current().terminate();
}

} // namespace

std::string VersionDisplay::formatUpdateVersion(const UpdateItem& item, std::string& installedVersion,
                                                const std::string& installedBuild) {
    // Replaces the caller's text through the reference, using the application's own display
    // version rather than the one passed in.
    installedVersion = AppVersion::display() + " (Build " + installedBuild + ")";
    return item.displayVersionString + " (Build " + item.versionString + ")";
}

Updater& Updater::shared() {
    auto& updater = sharedUpdater();
    if (!updater)
        updater = std::make_unique<Updater>(driverFactory());
    return *updater;
}

void Updater::setDriverFactory(DriverFactory factory) { driverFactory() = std::move(factory); }

void Updater::resetSharedForTesting() { sharedUpdater().reset(); }

Updater::Updater(DriverFactory makeDriver, std::shared_ptr<UserDefaults> defaults, SimulatedWorld& world)
    : defaults(std::move(defaults)) {
    // The driver must exist before the SoftwareUpdater, which takes it as an argument; both
    // receive this object as their delegate.
    userDriver = makeDriver ? makeDriver(this) : std::make_shared<StandardUserDriver>(this);
    // `this->defaults` is the member; the parameter of the same name has already been moved from.
    updater = std::make_unique<SoftwareUpdater>(userDriver, this, this->defaults, world);
    updater->relaunchApplication = relaunch;
    if (auto started = updater->startUpdater(); !started)
        Log::make("Updates").error("Harbex: the updater didn't start: " + started.error().message);
    if (updater->updateCheckInterval() != checkInterval)
        updater->setUpdateCheckInterval(checkInterval);
    lastCheck = updater->lastUpdateCheckDate();

    // The framework's value now, then every change, always on the main queue.
    auto deliver = [this, alive = std::weak_ptr<bool>(alive)](bool value) {
        MainQueue::shared().post([this, alive, value] {
            // The weak pointer expires with this object, so a value still queued at that point is
            // dropped instead of being written to a destroyed updater.
            if (alive.lock())
                canCheckForUpdates = value;
        });
    };
    // Queued before observing starts, so the initial value is not delivered after a later change.
    // Until the queue runs, canCheckForUpdates stays false.
    deliver(updater->canCheckForUpdates.get());
    cancellables.push_back(updater->canCheckForUpdates.observeDidChange(deliver));
}

Updater::~Updater() { *alive = false; }

std::set<std::string> Updater::allowedChannels() {
    if (ShellSettings::betaUpdates.get(*defaults))
        return {"beta"};
    return {};
}

bool Updater::shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> install) {
    // Returning true holds the relaunch, and `install` goes to the question to be called from
    // there. Posting lets this call return to the framework before the question opens.
    MainQueue::shared().post([item, install = std::move(install)] { CleanInstall::ask(item, install); });
    return true;
}

void Updater::didFinishUpdateCycle(UpdateCheckKind, const std::optional<UpdateError>&) {
    // Copied whatever the outcome, so a cycle that ended in an error also refreshes the date.
    lastCheck = updater->lastUpdateCheckDate();
}

bool Updater::shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool) {
    const Date now = MainQueue::shared().now();
    if (auto shown = ShellSettings::updateLastShown.dictionary(*defaults)) {
        if (auto entry = shown->find(item.versionString); entry != shown->end()) {
            // A build shown at 10:00 is held back at 09:00 the next day (82,800 seconds) and shown
            // again from 10:00 (86,400). An entry that isn't a date doesn't hold anything back.
            if (auto date = entry->second.asDate(); date && now - *date < scheduledShowInterval)
                return false;
        }
    }
    // Written only when the answer is yes, so held-back attempts don't push the next showing
    // further away. The whole dictionary is replaced, leaving just this build in it.
    ShellSettings::updateLastShown.set(*defaults, PlistValue::Dictionary{{item.versionString, PlistValue(now)}});
    return true;
}

void Updater::willHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem&, UpdateUserState) {
    if (!handleShowingUpdate)
        return;
    AppShellServices::current().activateApplication();
}

} // namespace harbex
