/*
 * Runs a Mac tool named by its path and returns exit status, output and error text, whether the
 * tool is simulated or real. run asks a registered handler first, then the simulated tools, then
 * an executable at that path or of the same name in the usual Linux folders, and last the world's
 * canned answers. This order keeps Linux programs from running in place of the simulated tools.
 * The handler table is shared between threads under a mutex; preferences, launchd and the
 * workspace are reached through their own shared objects.
 */
#include "Platform/SystemTools.h"

#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"
#include "Foundation/Process.h"
#include "Foundation/PropertyList.h"
#include "Platform/Launchd.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/Workspace.h"

#include <cstdlib>

namespace harbex {

namespace {

ToolResult runReal(const std::string& executable, const ToolRun& request) {
    ProcessOptions options;
    options.arguments = request.arguments;
    options.standardInput = request.input;
    options.timeoutSeconds = request.timeoutSeconds;
    auto result = Process::run(executable, options);
    // -1 marks a run that gave no result at all; it can't be confused with a real exit status,
    // which is 0 or more.
    if (!result)
        return {-1, "", result.error().message + "\n", false};
    // A tool ended by a signal reports 128 plus its number, as a shell does: signal 9 gives 137.
    return {result->signal ? 128 + result->signal : result->exitStatus, result->standardOutput, result->standardError,
            result->timedOut};
}

// The Linux place of a tool the Mac keeps elsewhere.
std::optional<std::string> linuxTool(const std::string& tool) {
    // Only the last part of the path is kept, and the first folder with an executable of that name
    // wins.
    const std::string name = FileSystem::lastPathComponent(tool);
    for (const std::string folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// 127 is the status a shell gives for a command it can't find.
ToolResult missingTool(const std::string& tool) { return {127, "", tool + ": command not found\n", false}; }

// "-bool true", "-float 1.5", "-int 3", "-string text" and a bare value (a string).
std::optional<PlistValue> defaultsValue(const std::vector<std::string>& words, std::size_t index) {
    if (index >= words.size())
        return std::nullopt;
    const std::string& kind = words[index];
    // A kind without a value reads as the empty string: "-bool" alone is false, "-int" alone 0 and
    // "-string" alone an empty text.
    const std::string value = index + 1 < words.size() ? words[index + 1] : std::string();
    if (kind == "-bool" || kind == "-boolean")
        return PlistValue(value == "true" || value == "YES" || value == "yes" || value == "1");
    // Like the C library's conversions: the leading number after white space, 0 without one.
    constexpr LenientNumber::Options leadingNumber{
        .spaces = LenientNumber::Spaces::leading, .nonFinite = true, .prefix = true, .clamp = true};
    if (kind == "-float")
        return PlistValue(LenientNumber::real(value, leadingNumber).value_or(0));
    // "12px" gives 12 and "abc" gives 0, so a malformed number is stored as a value and not
    // reported.
    if (kind == "-int" || kind == "-integer")
        return PlistValue(LenientNumber::integer(value, leadingNumber).value_or(0));
    if (kind == "-string")
        return PlistValue(value);
    // No kind was given, so the word itself is the value: "write domain key hello" stores "hello".
    return PlistValue(kind);
}

std::string defaultsText(const PlistValue& value) {
    // Booleans print as 1 and 0, not as words, so a script compares them with numbers.
    if (auto flag = value.asBool())
        return *flag ? "1" : "0";
    if (auto number = value.asInteger())
        return std::to_string(*number);
    if (auto real = value.asReal()) {
        char buffer[64];
        // 17 significant digits are enough to read the same double back; the price is that 0.1
        // prints as 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.17g", *real);
        return buffer;
    }
    if (auto text = value.asString())
        return *text;
    // What has no plain text form, such as an array or a dictionary, is written as an XML property
    // list.
    return writeXMLPropertyList(value);
}

enum class DefaultsCommand { exportDomain, read, write, remove };

// The command named by the first word, when it has the words it needs.
std::optional<DefaultsCommand> defaultsCommand(const std::vector<std::string>& words) {
    struct Info {
        DefaultsCommand command;
        const char* name;
        std::size_t minimumWords; // the command's own word included
    };
    // The minimum covers the words each command reads without checking again: write needs domain,
    // key and value after its own word, which makes 4. Too few words are reported like an unknown
    // command.
    static constexpr Info commands[] = {
        {DefaultsCommand::exportDomain, "export", 3},
        {DefaultsCommand::read, "read", 2},
        {DefaultsCommand::write, "write", 4},
        {DefaultsCommand::remove, "delete", 2},
    };
    for (const Info& info : commands)
        if (words[0] == info.name && words.size() >= info.minimumWords)
            return info.command;
    return std::nullopt;
}

// What "/usr/bin/defaults" does with the simulated preferences domains.
ToolResult simulatedDefaults(const ToolRun& request) {
    const auto& words = request.arguments;
    if (words.size() < 2)
        return {255, "", "Command line interface to a user's defaults.\n", false};
    auto& domains = PreferencesDomains::shared();
    const auto command = defaultsCommand(words);
    if (!command)
        return {255, "", "Unrecognized defaults command: " + words[0] + "\n", false};
    const std::string& domain = words[1];
    // A change that did not reach the disk (it is full) is a failure: a
    // script that restores the user's values must know.
    auto saved = [&]() -> ToolResult {
        // The commands change the domain first and call this afterwards, so the script's exit
        // status tells whether the change was stored.
        if (auto status = domains.domain(domain)->saveUnsaved(); !status)
            return {1, "", "Defaults have not been changed: " + status.error().message + "\n", false};
        return {0, "", "", false};
    };
    switch (*command) {
    case DefaultsCommand::exportDomain: {
        const std::string xml = writeXMLPropertyList(PlistValue(domains.exportDomain(domain)));
        // "-" stands for standard output; any other word is the path of the file to write.
        if (words[2] == "-")
            return {0, xml, "", false};
        if (auto written = FileSystem::writeAtomically(words[2], xml); !written)
            return {1, "", written.error().message + "\n", false};
        return {0, "", "", false};
    }
    case DefaultsCommand::read: {
        // Without a key the whole domain is printed, in the same form as export.
        if (words.size() == 2)
            return {0, writeXMLPropertyList(PlistValue(domains.exportDomain(domain))), "", false};
        auto value = domains.copyValue(domain, words[2]);
        if (!value)
            return {1, "", "\nThe domain/default pair of (" + domain + ", " + words[2] + ") does not exist\n", false};
        return {0, defaultsText(*value) + "\n", "", false};
    }
    // Word 3 is the kind or a bare value: in "write domain size -int 3" it is "-int", and the 3
    // follows as word 4. The minimum of 4 words guarantees a value here, which matters because
    // setValue with nullopt removes the key.
    case DefaultsCommand::write: domains.setValue(domain, words[2], defaultsValue(words, 3)); return saved();
    case DefaultsCommand::remove:
        if (words.size() >= 3) {
            // Deleting a key that isn't there fails with status 1 and saves nothing, so a script
            // can tell it from a real removal.
            if (!domains.copyValue(domain, words[2]))
                return {1, "", "\nDomain (" + domain + ") not found.\nDefaults have not been changed.\n", false};
            domains.setValue(domain, words[2], std::nullopt);
        }
        return saved();
    }
    return {255, "", "Unrecognized defaults command: " + words[0] + "\n", false};
}

// "/usr/bin/killall Dock" restarts the simulated macOS Dock: the restart is
// recorded, and a Dock app of the workspace gets a new process.
ToolResult simulatedKillall(const ToolRun& request) {
    const std::vector<std::string>& words = request.arguments;
    if (words.empty())
        return {1, "", "usage: killall [-l] [-v] [-m] [-signal] procname ...\n", false};
    const std::string& name = words.back();
    if (name != "Dock")
        return {1, "", "No matching processes belonging to you were found\n", false};
    // Recorded at once, while the workspace changes later on the main queue. A caller that gets
    // status 0 can count on the record, but not yet on the new Dock process.
    SimulatedWorld::shared().recordDockRestart();
    auto& queue = MainQueue::shared();
    queue.post([] {
        auto& workspace = Workspace::shared();
        for (const auto& dock : workspace.runningApplicationsWithIdentifier("com.apple.dock")) {
            // The path is taken before the application is ended, because it is needed to start the
            // new one. A Dock without a bundle path is ended and not started again.
            auto path = dock->bundlePath();
            workspace.forceTerminate(dock);
            if (path)
                workspace.addSimulatedApplication(*path);
        }
    });
    return {0, "", "", false};
}

ToolResult cannedOrMissing(const std::string& tool, const ToolRun& request) {
    // Words are joined with single spaces and no quoting, and the world's answer is looked up by
    // exactly this text, for example "/usr/bin/osascript -e beep".
    std::string commandLine = tool;
    for (const auto& argument : request.arguments)
        commandLine += " " + argument;
    // A canned answer counts as success with no error text; without one the tool is reported as
    // not found.
    if (auto output = SimulatedWorld::shared().toolOutput(commandLine))
        return {0, *output, "", false};
    return missingTool(tool);
}

} // namespace

SystemTools& SystemTools::shared() {
    static SystemTools tools;
    return tools;
}

// Keyed by the exact path given to run. A second handler for the same tool replaces the first.
void SystemTools::setHandler(const std::string& tool, Handler handler) {
    std::lock_guard lock(mutex);
    handlers[tool] = std::move(handler);
}

void SystemTools::removeHandler(const std::string& tool) {
    std::lock_guard lock(mutex);
    handlers.erase(tool);
}

void SystemTools::removeAllHandlers() {
    std::lock_guard lock(mutex);
    handlers.clear();
}

ToolResult SystemTools::run(const std::string& tool, const ToolRun& request) {
    // Copied under the lock and called after it is released. A handler can therefore run tools or
    // change handlers itself without a deadlock, a slow one does not hold up other threads, and
    // one removed meanwhile still finishes.
    Handler handler;
    {
        std::lock_guard lock(mutex);
        if (auto it = handlers.find(tool); it != handlers.end())
            handler = it->second;
    }
    if (handler)
        return handler(request);

    if (tool == "/bin/launchctl") {
        auto answer = Launchd::shared().launchctl(request.arguments);
        return {answer.status, answer.output, "", false};
    }
    if (tool == "/usr/bin/defaults")
        return simulatedDefaults(request);
    // Must come before the check for real executables: Linux may have its own /usr/bin/killall,
    // which would end real processes called Dock.
    if (tool == "/usr/bin/killall")
        return simulatedKillall(request);
    // Answered from the world alone, even if this machine has a program at that path.
    if (tool == "/usr/bin/osascript" || tool == "/usr/bin/networkQuality" || tool == "/usr/sbin/system_profiler")
        return cannedOrMissing(tool, request);
    // "/bin/sh", "/bin/ps", "/usr/sbin/lsof" and the like are real here.
    if (access(tool.c_str(), X_OK) == 0)
        return runReal(tool, request);
    // A tool the Mac keeps in "/usr/sbin" may be in "/usr/bin" here, so the name is looked up
    // before giving up on a real run.
    if (auto local = linuxTool(tool))
        return runReal(*local, request);
    // With no program to run, the world may still hold an answer for this command line; otherwise
    // the result is status 127.
    return cannedOrMissing(tool, request);
}

} // namespace harbex
