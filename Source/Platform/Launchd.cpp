/*
 * Plays the part of launchd inside this process: launchctl() takes the command's words, finds the
 * subcommand and answers with a status and text. Loaded services live in a map guarded by the
 * mutex; start(), stop() and scheduleRestart() expect the caller to hold it. A real program gets a
 * waiting thread that reports its end to programEnded(), which may queue a restart on the main
 * queue. Threads and queued restarts carry a label and a weak pointer, never a Service reference,
 * because a service can be unloaded before they run.
 */
#include "Platform/Launchd.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace harbex {

namespace {

// launchctl's own status numbers for the answers we give.
constexpr int inputOutputError = 5;
constexpr int noSuchProcess = 3;
// The same unloaded label is answered with this by kickstart and print, but with noSuchProcess by
// bootout.
constexpr int serviceNotFound = 113;
constexpr int usageError = 64;

std::string couldNotFind(const std::string& label) {
    return "Could not find service \"" + label + "\" in domain for user gui: " + std::to_string(getuid()) + "\n";
}

const Log& launchdLog() {
    static const Log launchdLog = Log::make("Launchd");
    return launchdLog;
}

// Gives nothing both when the key is missing and when its value is not a string.
std::optional<std::string> stringValue(const PlistValue& plist, const char* key) {
    const PlistValue* value = plist.find(key);
    return value ? value->asString() : std::nullopt;
}

// An agent's output file, appended to and created owner-writable and readable
// by all (0644, whatever our umask), as launchd makes it. -1 when it cannot be
// opened; the program then writes to /dev/null rather than not starting.
int openOutput(const std::string& path) {
    // O_EXCL shows whether this call created the file, and only then is the mode set, so an
    // existing file keeps its own. The fchmod is needed because the umask cuts the mode given to
    // open: with 077, 0644 would become 0600.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor >= 0) {
        ::fchmod(descriptor, 0644);
        return descriptor;
    }
    // This also happens when both outputs name the same new file: the first open creates it and
    // the second finds it there. O_APPEND makes both descriptors write at the end, so neither
    // overwrites the other.
    if (errno == EEXIST)
        descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0)
        launchdLog().error("launchd could not open \"" + path + "\" for an agent's output: " + std::strerror(errno));
    return descriptor;
}

// Starts an agent's program: standard input from /dev/null, standard output
// and error into the agent's files.
Expected<RunningProcess> spawnAgent(const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& environment,
                                    const std::optional<std::string>& standardOutPath,
                                    const std::optional<std::string>& standardErrorPath) {
    // The argument list must not be empty, since its first entry is the program to run; start()
    // checks this before calling.
    const int outputs[2] = {standardOutPath ? openOutput(*standardOutPath) : -1,
                            standardErrorPath ? openOutput(*standardErrorPath) : -1};
    auto child = Process::spawnDetached(arguments.front(), {arguments.begin() + 1, arguments.end()}, environment, {},
                                        {outputs[0], outputs[1]});
    // These are our own copies, no longer needed once the spawn has returned. They are closed
    // whether or not it succeeded, or each restart would leave descriptors open.
    for (int descriptor : outputs) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    return child;
}

} // namespace

Launchd& Launchd::shared() {
    static Launchd* launchd = new Launchd; // lives until the process ends
    return *launchd;
}

Launchd::~Launchd() {
    reset();
    // Once this pointer is gone, a waiting thread or queued restart that tries to lock its weak
    // pointer gets nothing and does not call into this object.
    self.reset();
}

std::string Launchd::userDomain() { return "gui/" + std::to_string(getuid()); }

std::string Launchd::serviceTarget(const std::string& label) { return userDomain() + "/" + label; }

// Read at each start and stop. Changing it does not itself start or stop a service that is already
// loaded.
void Launchd::setStartsPrograms(bool starts) {
    std::lock_guard lock(mutex);
    startsPrograms = starts;
}

bool Launchd::isLoaded(const std::string& label) const {
    std::lock_guard lock(mutex);
    return services.contains(label);
}

// Nothing is returned both for an unknown label and for a loaded service that is not running. With
// programs switched off the number is a made-up one from start().
std::optional<pid_t> Launchd::pid(const std::string& label) const {
    std::lock_guard lock(mutex);
    auto it = services.find(label);
    return it == services.end() ? std::nullopt : it->second.pid;
}

// Stops every service without waiting for it to exit. When a program's end is reported later,
// programEnded() no longer finds its label and ignores it. The startsPrograms setting stays as it
// was.
void Launchd::reset() {
    std::lock_guard lock(mutex);
    for (auto& [label, service] : services)
        stop(service);
    services.clear();
    disabled.clear();
}

std::optional<std::string> Launchd::labelOf(const std::string& target) const {
    // For user 501, "gui/501/com.example.agent" gives "com.example.agent". The slash in the prefix
    // keeps "gui/5010/..." from matching, and a target that ends at the slash has no label.
    const std::string prefix = userDomain() + "/";
    if (!target.starts_with(prefix) || target.size() == prefix.size())
        return std::nullopt;
    return target.substr(prefix.size());
}

namespace {

enum class LaunchctlSubcommand { bootstrap, bootout, enable, disable, kickstart, print, printDisabled, load, unload };

struct LaunchctlSubcommandInfo {
    LaunchctlSubcommand subcommand;
    const char* name;
    std::size_t minimumArguments; // the subcommand's own word included
};

// The minimum counts are what allow launchctl() to read arguments[1] and arguments[2] without
// checking. The subcommands with a minimum of 1 receive the whole list and look through it
// themselves.
constexpr LaunchctlSubcommandInfo launchctlSubcommands[] = {
    {LaunchctlSubcommand::bootstrap, "bootstrap", 3},
    {LaunchctlSubcommand::bootout, "bootout", 2},
    {LaunchctlSubcommand::enable, "enable", 2},
    {LaunchctlSubcommand::disable, "disable", 2},
    {LaunchctlSubcommand::kickstart, "kickstart", 1},
    {LaunchctlSubcommand::print, "print", 2},
    {LaunchctlSubcommand::printDisabled, "print-disabled", 2},
    {LaunchctlSubcommand::load, "load", 1},
    {LaunchctlSubcommand::unload, "unload", 1},
};

// The subcommand named by the first word, when it has the words it needs.
std::optional<LaunchctlSubcommand> launchctlSubcommand(const std::vector<std::string>& arguments) {
    // The list must have at least one word, which launchctl() checks first. Too few words count as
    // an unknown subcommand: "bootstrap gui/501" has 2 where 3 are needed.
    for (const LaunchctlSubcommandInfo& info : launchctlSubcommands)
        if (arguments[0] == info.name && arguments.size() >= info.minimumArguments)
            return info.subcommand;
    return std::nullopt;
}

} // namespace

LaunchctlResult Launchd::launchctl(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return {usageError, "Usage: launchctl <subcommand> ... | help [subcommand]\n"};
    const auto subcommand = launchctlSubcommand(arguments);
    if (!subcommand)
        return {usageError, "Unrecognized subcommand: " + arguments[0] + "\n"};
    switch (*subcommand) {
    case LaunchctlSubcommand::bootstrap: return bootstrap(arguments[1], arguments[2]);
    case LaunchctlSubcommand::bootout: return bootout(arguments[1]);
    case LaunchctlSubcommand::enable: return setEnabled(arguments[1], true);
    case LaunchctlSubcommand::disable: return setEnabled(arguments[1], false);
    case LaunchctlSubcommand::kickstart: return kickstart(arguments);
    case LaunchctlSubcommand::print: return print(arguments[1]);
    case LaunchctlSubcommand::printDisabled: return printDisabled(arguments[1]);
    case LaunchctlSubcommand::load: return load(arguments);
    case LaunchctlSubcommand::unload: return unload(arguments);
    }
    return {usageError, "Unrecognized subcommand: " + arguments[0] + "\n"};
}

// Reads and checks the whole property list before taking the lock, so a slow disk does not hold up
// other callers and a refused file leaves no trace. Every refusal gives the same status 5,
// whatever the cause.
LaunchctlResult Launchd::bootstrap(const std::string& domain, const std::string& plistPath) {
    if (domain != userDomain())
        return {inputOutputError, "Bootstrap failed: 5: Input/output error\n"};
    auto plist = readPropertyListFile(plistPath);
    if (!plist || !plist->isDictionary())
        return {inputOutputError, "Bootstrap failed: 5: Input/output error\n"};
    const PlistValue* label = plist->find("Label");
    const PlistValue* arguments = plist->find("ProgramArguments");
    const PlistValue* program = plist->find("Program");
    // A label with text and at least one of the two program keys are required. Their types are not
    // checked here, so a service can end up with no arguments, a case start() handles without
    // launching anything.
    if (!label || !label->asString() || label->asString()->empty() || (!arguments && !program))
        return {inputOutputError, "Bootstrap failed: 5: Input/output error\n"};

    Service service;
    service.label = *label->asString();
    service.plistPath = plistPath;
    if (arguments && arguments->isArray()) {
        for (const auto& element : *arguments->getIf<PlistValue::Array>()) {
            if (auto text = element.asString())
                service.programArguments.push_back(*text);
        }
    }
    // Program takes the place of the first argument and the others stay: ["tool", "-v"] with
    // Program "/usr/bin/tool" becomes ["/usr/bin/tool", "-v"]. With no arguments it becomes the
    // only entry.
    if (program && program->asString()) {
        if (service.programArguments.empty())
            service.programArguments.push_back(*program->asString());
        else
            service.programArguments.front() = *program->asString();
    }
    if (const PlistValue* environment = plist->find("EnvironmentVariables");
        environment && environment->isDictionary()) {
        for (const auto& [key, value] : *environment->getIf<PlistValue::Dictionary>()) {
            if (auto text = value.asString())
                service.environment[key] = *text;
        }
    }
    service.standardOutPath = stringValue(*plist, "StandardOutPath");
    service.standardErrorPath = stringValue(*plist, "StandardErrorPath");
    // Only a plain true keeps the agent alive; a value that can't be read as a boolean counts as
    // false.
    if (const PlistValue* keepAlive = plist->find("KeepAlive"))
        service.keepAlive = keepAlive->asBool().value_or(false);
    if (const PlistValue* throttle = plist->find("ThrottleInterval")) {
        // A negative or unreadable interval leaves the service's default in place. Zero is allowed
        // and means a restart without delay.
        if (auto seconds = throttle->asInteger(); seconds && *seconds >= 0)
            service.throttleInterval = static_cast<double>(*seconds);
    }
    if (const PlistValue* runAtLoad = plist->find("RunAtLoad"))
        service.runAtLoad = runAtLoad->asBool().value_or(false);

    std::lock_guard lock(mutex);
    // Checked under the same lock as the insertion below, so two calls loading one label at the
    // same time can't both succeed.
    if (services.contains(service.label))
        return {inputOutputError, "Bootstrap failed: 5: Input/output error\n"};
    if (disabled.contains(service.label))
        return {inputOutputError, "Bootstrap failed: 5: Input/output error\n"};
    // From here on only the stored entry may be used, as the local one has been moved from.
    // start() must get the stored entry too, because it records the pid and run count there.
    auto& stored = services[service.label] = std::move(service);
    // KeepAlive starts the program at once even without RunAtLoad. A program that fails to start
    // does not make the load fail; it shows up only as the service's last exit code.
    if (stored.runAtLoad || stored.keepAlive)
        start(stored);
    return {0, ""};
}

LaunchctlResult Launchd::bootout(const std::string& target) {
    auto label = labelOf(target);
    std::lock_guard lock(mutex);
    // A target outside our domain is treated like a label that is not loaded.
    auto it = label ? services.find(*label) : services.end();
    if (it == services.end())
        return {noSuchProcess, "Boot-out failed: 3: No such process\n"};
    // stop() must come before the erase, since the entry holds the pid to signal and the queued
    // restart to cancel.
    stop(it->second);
    services.erase(it);
    return {0, ""};
}

// Only the set of disabled labels changes. A service already loaded keeps running, and the set
// takes effect when bootstrap() next tries to load the label, which need not be loaded now.
LaunchctlResult Launchd::setEnabled(const std::string& target, bool enabled) {
    auto label = labelOf(target);
    if (!label)
        return {usageError, "Usage: launchctl " + std::string(enabled ? "enable" : "disable") + " <service-target>\n"};
    std::lock_guard lock(mutex);
    if (enabled)
        disabled.erase(*label);
    else
        disabled.insert(*label);
    return {0, ""};
}

LaunchctlResult Launchd::kickstart(const std::vector<std::string>& arguments) {
    bool killFirst = false;
    std::string target;
    // The last word without a dash is the target, and options other than -k are ignored. With no
    // target the name stays empty and the answer is that the service could not be found.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index] == "-k")
            killFirst = true;
        else if (!arguments[index].starts_with("-"))
            target = arguments[index];
    }
    auto label = labelOf(target);
    std::lock_guard lock(mutex);
    auto it = label ? services.find(*label) : services.end();
    if (it == services.end())
        return {serviceNotFound, couldNotFind(label.value_or(target))};
    Service& service = it->second;
    // Without -k a running service is left alone and the call still succeeds.
    if (service.pid && !killFirst)
        return {0, ""};
    // For a service that is not running, this only cancels a queued restart. With -k the old
    // program is signalled but not waited for; its end is reported later under the old pid, which
    // no longer matches, so it can't disturb the new run.
    stop(service);
    start(service);
    return {0, ""};
}

LaunchctlResult Launchd::print(const std::string& target) const {
    auto label = labelOf(target);
    std::lock_guard lock(mutex);
    auto it = label ? services.find(*label) : services.end();
    if (it == services.end())
        return {serviceNotFound, couldNotFind(label.value_or(target))};
    const Service& service = it->second;

    // The heading repeats the target as it was given. Sections without content, such as an empty
    // environment, are left out altogether.
    std::string text = target + " = {\n";
    text += "\tactive count = " + std::string(service.pid ? "1" : "0") + "\n";
    text += "\tpath = " + service.plistPath + "\n";
    text += "\ttype = LaunchAgent\n";
    text += "\tstate = " + std::string(service.pid ? "running" : "not running") + "\n\n";
    if (!service.programArguments.empty()) {
        text += "\tprogram = " + service.programArguments.front() + "\n";
        text += "\targuments = {\n";
        for (const auto& argument : service.programArguments)
            text += "\t\t" + argument + "\n";
        text += "\t}\n\n";
    }
    if (!service.environment.empty()) {
        text += "\tenvironment = {\n";
        for (const auto& [key, value] : service.environment)
            text += "\t\t" + key + " => " + value + "\n";
        text += "\t}\n\n";
    }
    if (service.standardOutPath)
        text += "\tstdout path = " + *service.standardOutPath + "\n";
    if (service.standardErrorPath)
        text += "\tstderr path = " + *service.standardErrorPath + "\n";
    text += "\truns = " + std::to_string(service.runs) + "\n";
    if (service.pid)
        text += "\tpid = " + std::to_string(*service.pid) + "\n";
    // Only a program that ended by itself or could not be started sets this code. After stop() it
    // keeps its earlier value, because the report of the stopped program is ignored.
    text += "\tlast exit code = " +
            (service.lastExitCode ? std::to_string(*service.lastExitCode) : std::string("(never exited)")) + "\n";
    text += "}\n";
    return {0, text};
}

LaunchctlResult Launchd::printDisabled(const std::string& domain) const {
    if (domain != userDomain())
        return {serviceNotFound, "Could not find domain for user gui: " + domain + "\n"};
    std::lock_guard lock(mutex);
    std::string text = "disabled services = {\n";
    for (const auto& label : disabled)
        text += "\t\"" + label + "\" => disabled\n";
    text += "}\n";
    return {0, text};
}

// The older form: "load [-w] path…" and "unload [-w] path…".
LaunchctlResult Launchd::load(const std::vector<std::string>& arguments) {
    // Each path is tried even when an earlier one failed, and the status is that of the last
    // failure. Words with a dash are skipped, so -w has no effect here. The fixed error text fits
    // because bootstrap() has no failure status other than 5.
    LaunchctlResult result;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index].starts_with("-"))
            continue;
        auto answer = bootstrap(userDomain(), arguments[index]);
        if (answer.status != 0) {
            result.status = answer.status;
            result.output += "Load failed: " + std::to_string(answer.status) + ": Input/output error\n";
        }
    }
    return result;
}

LaunchctlResult Launchd::unload(const std::vector<std::string>& arguments) {
    LaunchctlResult result;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index].starts_with("-"))
            continue;
        // The older form names a file and not a label, so the label is read from the file again.
        // If the file can't be read or has no label, the answer is the same as for a service that
        // is not loaded.
        auto plist = readPropertyListFile(arguments[index]);
        const PlistValue* label = plist ? plist->find("Label") : nullptr;
        auto answer = label && label->asString() ? bootout(serviceTarget(*label->asString()))
                                                 : LaunchctlResult{noSuchProcess, ""};
        if (answer.status != 0) {
            result.status = answer.status;
            result.output += "Unload failed: " + std::to_string(answer.status) + ": No such process\n";
        }
    }
    return result;
}

// Starts the program and records the run. The mutex must be held and the service must not be
// running, since the pid is overwritten.
void Launchd::start(Service& service) {
    // A restart still queued from an earlier end is dropped, as this start takes its place.
    service.pendingRestart.cancel();
    ++service.runs;
    // Set before the launch, so that scheduleRestart() measures from this attempt even when the
    // launch fails.
    service.lastStart = MainQueue::shared().now();
    if (!startsPrograms || service.programArguments.empty()) {
        // Without a real program the agent counts as running under a pid no process has.
        service.pid = 5'100'000 + service.runs;
        return;
    }
    // The order decides who wins: our own environment first, then the agent's variables over it,
    // and the service name last, so the property list can't replace it.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (auto equals = text.find('='); equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : service.environment)
        environment[key] = value;
    environment["XPC_SERVICE_NAME"] = service.label;

    auto child = spawnAgent(service.programArguments, environment, service.standardOutPath, service.standardErrorPath);
    if (!child) {
        service.pid.reset();
        // The attempt counts as a run that has ended. As lastStart was only just set, a kept-alive
        // agent waits nearly its whole throttle interval before the next try.
        service.lastExitCode = 78; // EX_CONFIG, as launchd reports a program it cannot start
        if (service.keepAlive)
            scheduleRestart(service);
        return;
    }
    // The pid is taken first, because the process object moves into the thread below.
    const pid_t pid = child->pid();
    service.pid = pid;
    std::weak_ptr<Launchd*> weak = self;
    // Waiting blocks, so each program has its own thread. If the program ends at once,
    // programEnded() still has to wait for the mutex held by our caller, so the pid is already
    // stored when it looks.
    std::thread([weak, label = service.label, pid, process = std::move(*child)]() mutable {
        const int exitCode = process.wait().exitStatus; // 128 + N for a signal, as launchd shows it
        if (auto owner = weak.lock())
            (*owner)->programEnded(label, pid, exitCode);
    }).detach();
}

// Asks the program to end and forgets it at once, without waiting. With the pid cleared,
// programEnded() ignores the later report, which is why a kept-alive service that was stopped on
// purpose does not come back.
void Launchd::stop(Service& service) {
    service.pendingRestart.cancel();
    if (service.pid && startsPrograms && *service.pid < 5'000'000)
        ::kill(*service.pid, SIGTERM);
    service.pid.reset();
}

void Launchd::programEnded(const std::string& label, pid_t pid, int exitCode) {
    std::lock_guard lock(mutex);
    auto it = services.find(label);
    // Accepts a report only for the program now on record. If a kickstart replaced pid 400 with
    // 412, the late end of 400 does not match and must neither clear 412 nor cause another start.
    // A service stopped or unloaded meanwhile is skipped too.
    if (it == services.end() || it->second.pid != pid)
        return;
    it->second.pid.reset();
    it->second.lastExitCode = exitCode;
    if (it->second.keepAlive)
        scheduleRestart(it->second);
}

// launchd starts a kept-alive program again at once, unless it ran for less
// than its throttle interval; then it waits for the rest of the interval.
void Launchd::scheduleRestart(Service& service) {
    const double sinceStart = MainQueue::shared().now() - service.lastStart;
    // With an interval of 10, a program that ended 3 after its start waits 7. One that ran for 25
    // gives -15, which is raised to 0.
    const double delay = std::max(0.0, service.throttleInterval - sinceStart);
    std::weak_ptr<Launchd*> weak = self;
    // Even a delay of 0 goes through the queue instead of calling restartKeptAlive() here, which
    // takes the mutex our caller already holds. The handle is kept so that start() and stop() can
    // cancel the restart.
    service.pendingRestart = MainQueue::shared().postAfter(delay, [weak, label = service.label] {
        if (auto owner = weak.lock())
            (*owner)->restartKeptAlive(label);
    });
}

void Launchd::restartKeptAlive(const std::string& label) {
    std::lock_guard lock(mutex);
    auto it = services.find(label);
    // Things may have changed while the restart was queued: the service can be unloaded or already
    // running again, and a second start would lose track of the running program.
    if (it == services.end() || it->second.pid)
        return;
    start(it->second);
}

} // namespace harbex
