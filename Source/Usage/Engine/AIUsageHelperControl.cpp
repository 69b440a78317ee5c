#include "Usage/Engine/AIUsageHelperControl.h"

#include "Foundation/BundledProgram.h"
#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"
#include "Platform/Launchd.h"
#include "Platform/SystemTools.h"
#include "Usage/History/BridgeFile.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace harbex {

namespace {

constexpr const char* launchctlTool = "/bin/launchctl";

std::string trimmed(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(characters);
    return std::string(text.substr(first, last - first + 1));
}

// A decimal integer with an optional sign and nothing else (white space before it is passed over).
std::optional<std::int64_t> decimal(const std::string& text) {
    return LenientNumber::integer(text, {.spaces = LenientNumber::Spaces::leading});
}

std::string systemMessage(int error) { return std::strerror(error); }

// Whether `pid` is a live helper program of this user: its command line is a
// program followed by "ai" and "helper". A pid that a finished helper left in
// its status file and that another program now has is not one; nor is a
// helper that has ended but not yet been reaped (it has no command line).
bool isHelperProcess(std::int64_t pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    const std::string folder = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    const auto commandLine = FileSystem::readFile(folder + "/cmdline", 64 * 1024);
    if (!commandLine)
        return false;
    std::vector<std::string> words;
    std::string_view rest = *commandLine;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        words.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return words.size() == 3 && words[1] == "ai" && words[2] == "helper";
}

} // namespace

std::string AIUsageHelperControl::Health::summary() const {
    switch (kind_) {
    case Kind::running: return "Running";
    case Kind::notRunning: return "Not running (" + reason_ + ")";
    case Kind::unresponsive: return "Not responding";
    case Kind::notInstalled: return "Not installed";
    case Kind::disabled: return "Turned off in System Settings › General › Login Items";
    }
    return {};
}

std::string AIUsageHelperControl::Failure::description() const {
    switch (kind) {
    case Kind::launchd: return "launchd didn't start the helper: " + message;
    case Kind::missingProgram: return "This copy of Harbex doesn't include the helper program.";
    case Kind::fileSystem: return message;
    }
    return message;
}

AIUsageHelperControl::AIUsageHelperControl(AIUsagePaths paths, std::string label)
    : paths(std::move(paths)), label(std::move(label)),
      pause([](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }) {}

std::string AIUsageHelperControl::service() const { return userDomain() + "/" + label; }

std::string AIUsageHelperControl::userDomain() const { return "gui/" + std::to_string(getuid()); }

bool AIUsageHelperControl::isExecutableFile(const std::string& path) { return harbex::isExecutableFile(path); }

bool AIUsageHelperControl::isInstalled() const { return FileSystem::exists(plistURL()); }

AIUsageHelperControl::LaunchctlAnswer AIUsageHelperControl::launchctl(const std::vector<std::string>& arguments) const {
    ToolRun run;
    run.arguments = arguments;
    const ToolResult result = SystemTools::shared().run(launchctlTool, run);
    return {result.status, result.output + result.errorOutput};
}

AIUsageHelperControl::LaunchState AIUsageHelperControl::launchState() const {
    LaunchState state;
    const auto printed = launchctl({"print", service()});
    if (printed.status == 0) {
        state.loaded = true;
        std::string_view rest = printed.output;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // Only the service's own lines: deeper ones belong to nested blocks.
            if (line.size() < 2 || line[0] != '\t' || line[1] == '\t')
                continue;
            const auto equals = line.find('=');
            if (equals == std::string_view::npos)
                continue;
            const std::string key = trimmed(line.substr(0, equals), " \t");
            const std::string value = trimmed(line.substr(equals + 1), " \t");
            if (key == "state")
                state.running = value == "running";
            else if (key == "pid")
                state.pid = decimal(value);
            else if (key == "last exit code")
                state.lastExitCode = value;
        }
    }
    const auto disabled = launchctl({"print-disabled", userDomain()});
    const std::string quoted = "\"" + label + "\"";
    state.disabled = disabled.output.find(quoted + " => disabled") != std::string::npos ||
                     disabled.output.find(quoted + " => true") != std::string::npos;
    return state;
}

AIUsageHelperControl::Health AIUsageHelperControl::health(Date now) const {
    if (!isInstalled())
        return Health::notInstalled();
    const LaunchState state = launchState();
    if (state.disabled)
        return Health::disabled();
    if (!state.loaded || !state.running) {
        // One helper per user: a live one that launchd doesn't know of is the
        // helper, and starting another would only have two writing one history.
        if (const auto adopted = adoptedHelper(state)) {
            if (now - adopted->heartbeatAt > unresponsiveAfter)
                return Health::unresponsive(adopted->heartbeatAt);
            return Health::running(adopted->heartbeatAt);
        }
    }
    if (!state.loaded)
        return Health::notRunning("not loaded");
    if (!state.running)
        return state.lastExitCode ? Health::notRunning("last exit: " + *state.lastExitCode)
                                  : Health::notRunning("stopped");

    // A status file of an earlier process says nothing about this one.
    const auto status = readStatus();
    const std::int64_t launchdPid = state.pid.value_or(-1);
    if (!status || status->pid != launchdPid)
        return Health::running(std::nullopt);
    if (now - status->heartbeatAt > unresponsiveAfter)
        return Health::unresponsive(status->heartbeatAt);
    return Health::running(status->heartbeatAt);
}

PlistValue::Dictionary AIUsageHelperControl::launchAgent(const std::string& program) const {
    PlistValue::Dictionary agent;
    agent["Label"] = label;
    agent["ProgramArguments"] = PlistValue::Array{program, "ai", "helper"};
    agent["RunAtLoad"] = true;
    agent["KeepAlive"] = true;
    agent["ThrottleInterval"] = throttleInterval;
    agent["ProcessType"] = "Background";
    agent["LowPriorityIO"] = true;
    agent["Nice"] = 10;
    agent["AssociatedBundleIdentifiers"] = PlistValue::Array{"QZ.Harbex"};
    agent["StandardOutPath"] = "/dev/null";
    agent["StandardErrorPath"] = errorLog();

    // Only what differs from what the helper assumes by itself.
    PlistValue::Dictionary environment;
    if (FileSystem::standardizedPath(paths.home) != FileSystem::standardizedPath(FileSystem::homeDirectory()))
        environment["HARBEX_HOME"] = paths.home;
    if (label != AIUsagePaths::helperLabel)
        environment["HARBEX_HELPER_LABEL"] = label;
    if (!environment.empty())
        agent["EnvironmentVariables"] = std::move(environment);
    return agent;
}

Expected<void, AIUsageHelperControl::Failure> AIUsageHelperControl::copyProgram(const std::string& from) const {
    if (auto created = FileSystem::createDirectories(FileSystem::deletingLastPathComponent(installedProgram()));
        !created)
        return Failure::fileSystem(created.error().message);
    (void)::unlink(stagingProgram().c_str());
    const auto bytes = FileSystem::readFile(from);
    if (!bytes)
        return Failure::fileSystem(bytes.error().message);
    if (auto written = FileSystem::writeAtomically(stagingProgram(), *bytes, 0755); !written)
        return Failure::fileSystem(written.error().message);
    if (::chmod(stagingProgram().c_str(), 0755) != 0)
        return Failure::fileSystem(systemMessage(errno));
    // A rename, so a starting helper never sees half a program.
    if (::rename(stagingProgram().c_str(), installedProgram().c_str()) != 0)
        return Failure::fileSystem(systemMessage(errno));
    return {};
}

Expected<void, AIUsageHelperControl::Failure> AIUsageHelperControl::bootstrap() const {
    for (int attempt = 0;; ++attempt) {
        const auto answer = launchctl({"bootstrap", userDomain(), plistURL()});
        if (answer.status == 0)
            return {};
        // launchctl complains about a service that it loaded after all.
        if (launchState().loaded)
            return {};
        if (attempt == bootstrapRetries) {
            const std::string message = trimmed(answer.output, " \t\r\n");
            return Failure::launchd(message.empty() ? "unknown error" : message);
        }
        pause(bootstrapRetryPause);
    }
}

Expected<void, AIUsageHelperControl::Failure> AIUsageHelperControl::install(const std::string& program) const {
    if (!isExecutableFile(program))
        return Failure::missingProgram();
    if (auto copied = copyProgram(program); !copied)
        return copied;
    if (auto created = FileSystem::createDirectories(FileSystem::deletingLastPathComponent(plistURL())); !created)
        return Failure::fileSystem(created.error().message);
    if (auto written = writeXMLPropertyListFile(plistURL(), PlistValue(launchAgent(installedProgram()))); !written)
        return Failure::fileSystem(written.error().message);
    // A stale copy of the service goes, and a disabled mark with it; so does a
    // helper running the program this install replaces.
    (void)launchctl({"bootout", service()});
    endAdoptedHelper(LaunchState{});
    (void)launchctl({"enable", service()});
    return bootstrap();
}

bool AIUsageHelperControl::updateIfNeeded(const std::string& program) const {
    if (!isInstalled() || !isExecutableFile(program))
        return false;
    const auto shipped = FileSystem::readFile(program);
    const auto installed = FileSystem::readFile(installedProgram());
    if (!shipped && !installed)
        return false;
    if (shipped && installed && *shipped == *installed)
        return false;
    if (!copyProgram(program))
        return false;
    (void)restart();
    return true;
}

bool AIUsageHelperControl::restart() const {
    if (!isInstalled())
        return false;
    const LaunchState state = launchState();
    endAdoptedHelper(state);
    if (state.loaded)
        return launchctl({"kickstart", "-k", service()}).status == 0;
    return bool(bootstrap());
}

void AIUsageHelperControl::uninstall() const {
    (void)launchctl({"bootout", service()});
    endAdoptedHelper(LaunchState{});
    // The history, the logs and the folders stay: removing the helper is not forgetting the usage.
    for (const auto& path : {plistURL(), installedProgram(), statusFile()})
        (void)::unlink(path.c_str());
}

std::optional<AIUsageHelperStatus> AIUsageHelperControl::readStatus() const {
    const auto bytes = FileSystem::readFile(statusFile());
    if (!bytes)
        return std::nullopt;
    return AIUsageHelperStatus::decode(*bytes);
}

std::optional<AIUsageHelperStatus> AIUsageHelperControl::adoptedHelper(const LaunchState& state) const {
    auto status = readStatus();
    if (!status || (state.running && state.pid == std::int64_t(status->pid)) || !isHelperProcess(status->pid))
        return std::nullopt;
    return status;
}

void AIUsageHelperControl::endAdoptedHelper(const LaunchState& state) const {
    const auto adopted = adoptedHelper(state);
    if (!adopted)
        return;
    const pid_t pid = adopted->pid;
    (void)::kill(pid, SIGTERM);
    // It ends within the chunk a scan is reading; a hung one is ended for it.
    for (double waited = 0; waited < endingPatience; waited += endingPoll) {
        if (!isHelperProcess(pid))
            return;
        pause(endingPoll);
    }
    if (isHelperProcess(pid))
        (void)::kill(pid, SIGKILL);
}

void AIUsageHelperControl::writeStatus(const AIUsageHelperStatus& status) const {
    (void)FileSystem::createDirectories(folder());
    // Replaced whole, but not waited onto the disk: the heartbeat is written
    // again within a minute, and a helper that starts after a crash writes its
    // own. The waits were a good part of a short scan's time.
    (void)bridgefile::replace(statusFile(), status.encoded());
}

} // namespace harbex
