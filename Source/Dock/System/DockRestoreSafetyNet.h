#pragma once

#include "Foundation/Process.h"
#include "Foundation/PropertyList.h"

#include <memory>
#include <optional>
#include <string>

namespace harbex {

// While the macOS Dock is hidden, a way to put it back that works without the
// application: a shell script holding the user's saved Dock values, a marker
// file that says the Dock is still hidden, a launch agent that runs the script
// at the next login, and a watcher process that runs it as soon as our process
// is gone (crash, Force Quit, an exit without restore). A verified restore
// disarms it all. Main thread.
//
// The script runs under /bin/sh with no one around to check it, so every value
// in it is single-quoted, only the six backed-up keys are written, and the
// tools it names are the system's own ("defaults", "killall Dock", "pgrep" are
// the simulated system's, reached through their shims under the system root).
class DockRestoreSafetyNet {
public:
    static constexpr const char* markerName = "dock-hidden";
    static constexpr const char* scriptName = "restore-dock.sh";
    static constexpr const char* opensAtLogin = "opens-at-login";
    static constexpr int loginWaitSeconds = 90;

    // The one net, with the default places; created on first use and never
    // destroyed, so that its watcher outlives everything else.
    static DockRestoreSafetyNet& shared();

    // Left out: "~/Library/Application Support/Harbex", "~/Library/LaunchAgents"
    // and "QZ.Harbex.restore-dock".
    explicit DockRestoreSafetyNet(std::optional<std::string> folder = std::nullopt,
                                  std::optional<std::string> launchAgentsFolder = std::nullopt,
                                  std::optional<std::string> label = std::nullopt);

    const std::string folder;
    const std::string launchAgentPath;
    const std::string label;

    std::string markerPath() const { return folder + "/" + markerName; }
    std::string scriptPath() const { return folder + "/" + scriptName; }

    // Writes the script, the marker and the launch agent and starts the watcher
    // when none runs. A failure stops nothing else; isArmed() tells, and the
    // first failure comes back to say why.
    Status arm(const PlistValue::Dictionary& backup, const std::string& unsetMarker, const std::string& domain);
    // Removes the marker, the agent and the script, and ends the watcher; the
    // first file that stays comes back to say why.
    Status disarm();
    // For a log-out while the application opens at login: marks the marker
    // "opens-at-login" and ends the watcher, so the script waits for the
    // application at the next login. False, and nothing changed, when the
    // script or the agent is missing or the marker cannot be written.
    bool keepForLogin();
    // The watcher runs and the marker, the script and the agent exist.
    bool isArmed();

    // The script's text. Keys outside the six backed-up ones are left out.
    static std::string script(const PlistValue::Dictionary& backup, const std::string& unsetMarker,
                              const std::string& domain, const std::string& marker);
    // The shell text the watcher runs: it waits for the process given as $1
    // and then runs the script given as $2.
    static std::string watcherCommand();
    // A double as the script writes it: the shortest text that reads back the
    // same, whole numbers with ".0" (64 → "64.0").
    static std::string floatText(double value);

    // The watcher's process id while it exists (tests).
    std::optional<pid_t> watcherProcess() const;

private:
    void startWatcher();
    void stopWatcher();

    std::optional<RunningProcess> watcher;
};

} // namespace harbex
