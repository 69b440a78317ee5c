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
    // A stale copy of the service goes, and a disabled mark with it.
    (void)launchctl({"bootout", service()});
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
    if (launchState().loaded)
        return launchctl({"kickstart", "-k", service()}).status == 0;
    return bool(bootstrap());
}

void AIUsageHelperControl::uninstall() const {
    (void)launchctl({"bootout", service()});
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

void AIUsageHelperControl::writeStatus(const AIUsageHelperStatus& status) const {
    (void)FileSystem::createDirectories(folder());
    // Replaced whole, but not waited onto the disk: the heartbeat is written
    // again within a minute, and a helper that starts after a crash writes its
    // own. The waits were a good part of a short scan's time.
    (void)bridgefile::replace(statusFile(), status.encoded());
}

} // namespace harbex
