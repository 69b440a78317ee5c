#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/UserDefaults.h"
#include "Platform/SimulatedWorld.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The software-update framework, simulated. It reads the feed address from the
// application's Info.plist ("HarbexUpdateFeedURL"), checks that feed on a
// schedule and on request, picks the newest build the allowed channels offer,
// and hands what it found to a user driver (its windows) and a delegate (the
// application's answers). Feeds come from the simulated world, which maps an
// address to its text: a JSON array of builds such as
//
//   [{"build": "320", "displayVersion": "2.5", "channel": "beta",
//     "date": "2025-06-01", "minimumSystemVersion": "15.0"}]
//
// Nothing is downloaded or installed: "installing" a build tells the user so
// and relaunches into the same build. Main thread only.

// One build offered by the feed.
struct UpdateItem {
    std::string versionString;                       // the build, "320"
    std::string displayVersionString;                // "2.5"
    std::optional<std::string> channel;              // none: the channel everyone gets
    std::optional<std::string> minimumSystemVersion; // "15.0"
    std::optional<std::string> maximumSystemVersion;
    std::optional<std::string> date; // as the feed writes it
    bool operator==(const UpdateItem&) const = default;
};

// The feed's text as builds; an error for text that is not such a list.
// Entries without a build are skipped.
Expected<std::vector<UpdateItem>> parseUpdateFeed(const std::string& text);

// Orders version texts by their numbers, part by part ("2.10" after "2.9",
// "320" after "312"); text between the numbers only separates them.
int compareVersions(const std::string& a, const std::string& b);

enum class UpdateCheckKind {
    updates,             // asked for by the user: every outcome is shown
    updatesInBackground, // scheduled: only a found update may be shown
};

// Why a check found nothing to install; the raw values are what the
// no-update error carries in `noUpdateReason`.
enum class NoUpdateReason : std::int64_t {
    unknown = 0,
    onLatestVersion = 1,
    onNewerThanLatestVersion = 2,
    systemIsTooOld = 3,
    systemIsTooNew = 4,
};

// The outcome of a check that ends without an update, or a failure.
struct UpdateError {
    enum class Code { noUpdateFound, feedUnavailable, invalidFeed, cancelled };
    Code code = Code::noUpdateFound;
    std::string description;
    // What the user information of the error holds: the reason (a number) and
    // the latest build the feed offers, each when known.
    std::optional<std::int64_t> noUpdateReason;
    std::optional<UpdateItem> latestItem;
};

struct UpdateUserState {
    bool userInitiated = false;
};

enum class UpdateChoice { install, dismiss };

// The framework's windows. The standard ones are the application's to draw;
// an application may replace any presentation.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    // A newer build was found; `reply` is called once with what to do.
    virtual void showUpdateFound(const UpdateItem& item, UpdateUserState state,
                                 std::function<void(UpdateChoice)> reply) = 0;
    // A user-initiated check found nothing; `acknowledgement` is called once
    // when the user has dismissed the result.
    virtual void showUpdateNotFound(const UpdateError& error, std::function<void()> acknowledgement) = 0;
    // A user-initiated check failed.
    virtual void showUpdaterError(const UpdateError& error, std::function<void()> acknowledgement) = 0;
    // The "installation" is done: nothing was installed, and the application
    // relaunches into the same build once `relaunch` is called.
    virtual void showRelaunchingIntoSameBuild(const UpdateItem& item, std::function<void()> relaunch) = 0;
    // Closes whatever window of an update is open.
    virtual void dismissUpdateInstallation() = 0;
};

// The application's answers to the framework.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    // Channels besides the default one whose builds may be offered.
    virtual std::set<std::string> allowedChannels() { return {}; }
    virtual bool mayPerformUpdateCheck(UpdateCheckKind) { return true; }
    // True holds the relaunch that installs `item` until the application calls
    // `install`; false installs at once.
    virtual bool shouldPostponeRelaunch(const UpdateItem&, std::function<void()> /*install*/) { return false; }
    // Every cycle ends here, whatever its kind and outcome.
    virtual void didFinishUpdateCycle(UpdateCheckKind, const std::optional<UpdateError>&) {}
};

class SoftwareUpdater {
public:
    // The Info.plist key that names the feed.
    static constexpr const char* feedAddressKey = "HarbexUpdateFeedURL";
    // The framework's own settings, in the application's defaults.
    static constexpr const char* checkIntervalKey = "HarbexUpdateCheckInterval";
    static constexpr const char* lastCheckKey = "HarbexLastUpdateCheck";
    static constexpr const char* automaticChecksKey = "HarbexAutomaticUpdateChecks";
    static constexpr double defaultCheckInterval = 86400; // seconds
    static constexpr double minimumCheckInterval = 3600;  // seconds
    static constexpr double firstCheckDelay = 60;         // seconds after the start, when none was ever made

    SoftwareUpdater(std::shared_ptr<UpdateUserDriver> driver, SoftwareUpdaterDelegate* delegate,
                    std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(),
                    SimulatedWorld& world = SimulatedWorld::shared());
    ~SoftwareUpdater();
    SoftwareUpdater(const SoftwareUpdater&) = delete;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = delete;

    // Starts the schedule. Fails when the Info.plist names no feed, or when
    // already started; a failed start leaves checks on request possible.
    Status startUpdater();

    // Whether a user-initiated check may start now (none is running).
    Published<bool> canCheckForUpdates{false};

    std::optional<Date> lastUpdateCheckDate() const;
    double updateCheckInterval() const;
    void setUpdateCheckInterval(double seconds);
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool checks);

    void checkForUpdates();
    void checkForUpdatesInBackground();
    bool sessionInProgress() const { return inSession; }
    // When the next scheduled check falls due; none while none is scheduled.
    std::optional<Date> nextScheduledCheck() const;

    // What relaunching the application does (quit and reopen); the
    // application sets it. Without it the relaunch is only logged.
    std::function<void()> relaunchApplication;

private:
    void scheduleNextCheck();
    void check(UpdateCheckKind kind);
    void found(const UpdateItem& item, UpdateCheckKind kind);
    void install(const UpdateItem& item, UpdateCheckKind kind);
    void finish(UpdateCheckKind kind, const std::optional<UpdateError>& error);
    std::optional<std::string> feedAddress() const;

    std::shared_ptr<UpdateUserDriver> driver;
    SoftwareUpdaterDelegate* delegate;
    std::shared_ptr<UserDefaults> defaults;
    SimulatedWorld& world;
    bool started = false;
    bool inSession = false;
    TaskHandle scheduled;
    std::optional<Date> scheduledAt;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
