/*
 * Starts small /bin/sh commands detached, so that they can do their work after this process is
 * gone. The two request builders only describe a shell, a sleep followed by one action, and their
 * counterparts hand that description to run. There the request goes to the runner set for testing
 * when one is present, and otherwise to a spawned shell. That runner is the one piece of shared
 * state, kept behind a mutex.
 */
#include "Platform/AfterQuitShell.h"

#include "Foundation/Process.h"
#include "Platform/AppBundle.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace harbex::AfterQuitShell {

namespace {

struct Runner {
    std::mutex mutex;
    std::function<Status(const Request&)> override;
};

Runner& runner() {
    static Runner value;
    return value;
}

std::string secondsText(double seconds) {
    char text[32];
    // Three significant digits: 0.25 gives "0.25" and 1.5 gives "1.5", while a negative delay
    // becomes "0".
    std::snprintf(text, sizeof text, "%.3g", seconds < 0 ? 0.0 : seconds);
    return text;
}

// The executable that opening the bundle starts; the bundle path itself when
// it names none, so that the shell's failure says which bundle it was.
std::string executableOf(const std::string& bundlePath) {
    auto bundle = AppBundle::read(bundlePath);
    if (!bundle)
        return bundlePath;
    auto executable = bundle->executablePath();
    return executable ? *executable : bundlePath;
}

} // namespace

Status run(const Request& request) {
    std::function<Status(const Request&)> override;
    {
        // Copied under the lock and called after its release, so a runner may call
        // setRunnerForTesting itself without a deadlock.
        auto& shared = runner();
        std::lock_guard lock(shared.mutex);
        override = shared.override;
    }
    if (override)
        return override(request);

    std::vector<std::string> arguments{"-c", request.commandText, "harbex"};
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    // The reopened application keeps writing its log where we did.
    auto started = Process::spawnDetached("/bin/sh", arguments, std::nullopt, {}, {STDOUT_FILENO, STDERR_FILENO});
    if (!started)
        return started.error();
    // Success means that the shell was started; how its command ends is not known here.
    return {};
}

Request reopenRequest(const std::string& bundlePath, double delaySeconds) {
    // exec puts the application in the shell's place, so no shell waits behind it. The executable
    // is looked up now, not after the delay.
    return {R"(/bin/sleep "$1"; exec "$2")", {secondsText(delaySeconds), executableOf(bundlePath)}};
}

Status reopenApplication(const std::string& bundlePath, double delaySeconds) {
    return run(reopenRequest(bundlePath, delaySeconds));
}

Request deletePreferencesRequest(const std::string& preferencesFile, double delaySeconds) {
    // With -f a file that is already gone is no error, and -- keeps a path starting with a dash
    // from being read as an option.
    return {R"(/bin/sleep "$1"; /bin/rm -f -- "$2")", {secondsText(delaySeconds), preferencesFile}};
}

Status deletePreferences(const std::string& preferencesFile, double delaySeconds) {
    return run(deletePreferencesRequest(preferencesFile, delaySeconds));
}

void setRunnerForTesting(std::function<Status(const Request&)> override) {
    auto& shared = runner();
    std::lock_guard lock(shared.mutex);
    shared.override = std::move(override);
}

} // namespace harbex::AfterQuitShell
