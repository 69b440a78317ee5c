#pragma once

#include "App/Core/StandardUserDriver.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "Platform/SoftwareUpdater.h"
#include "Shell/ShellSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace harbex {

// Formats the versions in the update windows: "2.5 beta (Build 320)" against
// "2.4.1 (Build 312)".
class VersionDisplay : public VersionDisplayer {
public:
    std::string formatUpdateVersion(const UpdateItem& item, std::string& installedVersion,
                                    const std::string& installedBuild) override;
};

// The application's one software updater: it fixes the hourly check, picks the
// channel from "betaUpdates", holds every relaunch until the clean-install
// question has been answered, shows a scheduled update at most once a day per
// build, and publishes what the About page shows. Main thread only.
class Updater : public SoftwareUpdaterDelegate, public StandardUserDriverDelegate {
public:
    static constexpr double checkInterval = 3600;          // seconds
    static constexpr double scheduledShowInterval = 86400; // seconds between showings of one scheduled update

    // Makes the user driver the framework shows its windows with.
    using DriverFactory = std::function<std::shared_ptr<StandardUserDriver>(StandardUserDriverDelegate*)>;

    // Created on first use with the factory set below (the standard driver without one).
    static Updater& shared();
    static void setDriverFactory(DriverFactory factory);
    static void resetSharedForTesting();

    explicit Updater(DriverFactory makeDriver = {}, std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(),
                     SimulatedWorld& world = SimulatedWorld::shared());
    ~Updater() override;

    Published<bool> canCheckForUpdates{false};
    Published<std::optional<Date>> lastCheck;
    std::unique_ptr<SoftwareUpdater> updater;
    std::shared_ptr<StandardUserDriver> userDriver;

    // Answers to the framework.
    std::set<std::string> allowedChannels() override;
    bool mayPerformUpdateCheck(UpdateCheckKind) override { return true; }
    bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> install) override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError>& error) override;

    // Answers to the standard windows.
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) override;
    void willHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item, UpdateUserState state) override;
    std::shared_ptr<VersionDisplayer> versionDisplayer() override { return std::make_shared<VersionDisplay>(); }

private:
    std::shared_ptr<UserDefaults> defaults;
    std::vector<Subscription> cancellables;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
