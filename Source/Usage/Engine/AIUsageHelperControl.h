#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/PropertyList.h"
#include "Usage/Engine/AIUsageHelperStatus.h"
#include "Usage/Engine/AIUsagePaths.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The application's whole hold on the background helper: copies the shipped
// program into the AI-usage folder, describes it to launchd as a per-user
// launch agent, drives launchd through "/bin/launchctl", replaces, restarts and
// removes it, and judges its health from the property list on disk, launchd's
// view of the service and the helper's heartbeat. No state beyond the paths and
// the label; every operation blocks while launchctl runs, so callers keep it
// off the main thread.
class AIUsageHelperControl {
public:
    // launchd's view of the service.
    struct LaunchState {
        bool loaded = false;
        bool running = false;
        std::optional<std::int64_t> pid;
        std::optional<std::string> lastExitCode; // as launchctl printed it
        bool disabled = false;                   // turned off in the Login Items settings

        bool operator==(const LaunchState&) const = default;
    };

    class Health {
    public:
        enum class Kind { running, notRunning, unresponsive, notInstalled, disabled };

        static Health running(std::optional<Date> heartbeat) { return {Kind::running, heartbeat, {}}; }
        static Health notRunning(std::string reason) { return {Kind::notRunning, std::nullopt, std::move(reason)}; }
        static Health unresponsive(std::optional<Date> lastHeartbeat) {
            return {Kind::unresponsive, lastHeartbeat, {}};
        }
        static Health notInstalled() { return {Kind::notInstalled, std::nullopt, {}}; }
        static Health disabled() { return {Kind::disabled, std::nullopt, {}}; }

        Kind kind() const { return kind_; }
        // `running`: the heartbeat, known only when the status file is the running process's own;
        // `unresponsive`: the last heartbeat.
        std::optional<Date> heartbeat() const { return heartbeat_; }
        const std::string& reason() const { return reason_; }

        bool isHealthy() const { return kind_ == Kind::running; }
        std::string summary() const;

        bool operator==(const Health&) const = default;

    private:
        Health(Kind kind, std::optional<Date> heartbeat, std::string reason)
            : kind_(kind), heartbeat_(heartbeat), reason_(std::move(reason)) {}
        Kind kind_;
        std::optional<Date> heartbeat_;
        std::string reason_;
    };

    struct Failure {
        enum class Kind {
            launchd,        // launchd refused the service; `message` is launchctl's own words
            missingProgram, // the application has no executable helper
            fileSystem,     // copying the program or writing the property list failed; `message` is the system's
        };
        Kind kind = Kind::launchd;
        std::string message;

        static Failure launchd(std::string text) { return {Kind::launchd, std::move(text)}; }
        static Failure missingProgram() { return {Kind::missingProgram, {}}; }
        static Failure fileSystem(std::string text) { return {Kind::fileSystem, std::move(text)}; }

        std::string description() const;
        bool operator==(const Failure&) const = default;
    };

    struct LaunchctlAnswer {
        int status = 0;
        std::string output; // standard output and standard error together
    };

    static constexpr double heartbeatInterval = 300;    // seconds within which the helper renews its heartbeat
    static constexpr double unresponsiveAfter = 660;    // seconds: older heartbeats mean a hung helper
    static constexpr int bootstrapRetries = 5;          // after the first attempt
    static constexpr double bootstrapRetryPause = 0.25; // seconds
    static constexpr int throttleInterval = 30;         // seconds between launchd's restarts of the helper
    static constexpr double endingPatience = 10;        // seconds a helper told to end gets before SIGKILL
    static constexpr double endingPoll = 0.05;          // seconds between looks at a helper told to end

    explicit AIUsageHelperControl(AIUsagePaths paths, std::string label = AIUsagePaths::helperLabel);

    AIUsagePaths paths;
    std::string label;
    // How the bootstrap retries wait; real time unless a test counts the pauses instead.
    std::function<void(double seconds)> pause;

    std::string plistURL() const { return paths.launchAgent(label); }
    std::string folder() const { return paths.folder(); }
    std::string installedProgram() const { return paths.folder() + "/bin/harbex"; }
    std::string stagingProgram() const { return installedProgram() + ".new"; }
    std::string statusFile() const { return paths.folder() + "/helper-status.json"; }
    std::string errorLog() const { return paths.folder() + "/Helper Errors.log"; }
    std::string instanceLock() const { return paths.helperLock(); }
    std::string service() const;
    std::string userDomain() const;

    bool isInstalled() const;
    Expected<void, Failure> install(const std::string& program) const;
    bool updateIfNeeded(const std::string& program) const;
    bool restart() const;
    void uninstall() const;

    Health health(Date now) const;
    LaunchState launchState() const;

    std::optional<AIUsageHelperStatus> readStatus() const;
    // The status of a helper that runs outside launchd's view of the service:
    // one an earlier run of the application started, whose launchd stand-in
    // ended with it. The helper is the process the status file names, when that
    // is a helper ("… ai helper") of this user and not launchd's own process.
    std::optional<AIUsageHelperStatus> adoptedHelper(const LaunchState& state) const;
    void writeStatus(const AIUsageHelperStatus& status) const;

    PlistValue::Dictionary launchAgent(const std::string& program) const;
    LaunchctlAnswer launchctl(const std::vector<std::string>& arguments) const;

    // Whether `path` is a regular file this user may execute.
    static bool isExecutableFile(const std::string& path);

private:
    Expected<void, Failure> copyProgram(const std::string& from) const;
    Expected<void, Failure> bootstrap() const;
    // Ends an adopted helper (SIGTERM, SIGKILL after `endingPatience`) so that
    // the one launchd starts next can take the instance lock. After a bootout
    // (an empty `state`) that is any helper the status file names.
    void endAdoptedHelper(const LaunchState& state) const;
};

} // namespace harbex
