#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex {

// What "/bin/launchctl" answers: its exit status and its output (standard
// output and standard error together).
struct LaunchctlResult {
    int status = 0;
    std::string output;
};

// Per-user launch agents, simulated: the launchctl commands the product runs
// ("bootstrap", "bootout", "enable", "disable", "kickstart", "print",
// "print-disabled", "load", "unload") work on agents described by property
// lists (usually in ~/Library/LaunchAgents) and answer in launchctl's own text
// forms. An agent's program is started as a real child process when
// `startsPrograms` is on. Safe to use from any thread.
class Launchd {
public:
    static Launchd& shared();

    Launchd() = default;
    ~Launchd();
    Launchd(const Launchd&) = delete;
    Launchd& operator=(const Launchd&) = delete;

    // "gui/<uid>" and "gui/<uid>/<label>" for the current user.
    static std::string userDomain();
    static std::string serviceTarget(const std::string& label);

    // Runs one launchctl command line (the arguments after "/bin/launchctl").
    LaunchctlResult launchctl(const std::vector<std::string>& arguments);

    // Whether loading an agent starts its program (tests that only check the
    // text forms turn it off).
    void setStartsPrograms(bool starts);

    // Inspection for tests and the simulated world.
    bool isLoaded(const std::string& label) const;
    std::optional<pid_t> pid(const std::string& label) const;
    // Unloads every agent and ends their programs.
    void reset();

private:
    struct Service {
        std::string label;
        std::string plistPath;
        std::vector<std::string> programArguments;
        std::map<std::string, std::string> environment;
        std::optional<std::string> standardOutPath;
        std::optional<std::string> standardErrorPath;
        bool keepAlive = false;
        bool runAtLoad = false;
        double throttleInterval = defaultThrottleInterval; // seconds
        std::optional<pid_t> pid;
        std::optional<int> lastExitCode;
        int runs = 0;
        Date lastStart;            // main-queue time
        TaskHandle pendingRestart; // a KeepAlive start waiting out the throttle
    };

    static constexpr double defaultThrottleInterval = 10; // seconds, as launchd

    LaunchctlResult bootstrap(const std::string& domain, const std::string& plistPath);
    LaunchctlResult bootout(const std::string& target);
    LaunchctlResult setEnabled(const std::string& target, bool enabled);
    LaunchctlResult kickstart(const std::vector<std::string>& arguments);
    LaunchctlResult print(const std::string& target) const;
    LaunchctlResult printDisabled(const std::string& domain) const;
    LaunchctlResult load(const std::vector<std::string>& arguments);
    LaunchctlResult unload(const std::vector<std::string>& arguments);

    std::optional<std::string> labelOf(const std::string& target) const;
    void start(Service& service);
    void stop(Service& service);
    void programEnded(const std::string& label, pid_t pid, int exitCode);
    void scheduleRestart(Service& service);
    void restartKeptAlive(const std::string& label);

    mutable std::mutex mutex;
    std::map<std::string, Service> services;
    std::set<std::string> disabled;
    bool startsPrograms = true;
    std::shared_ptr<Launchd*> self = std::make_shared<Launchd*>(this);
};

} // namespace harbex
