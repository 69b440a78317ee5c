/*
 * Puts the macOS Dock's settings back when the app ends without doing so. arm() writes a shell
 * script made from the backup, a marker file and a launch agent, then starts a detached watcher
 * that waits for this process to end and runs the script; the agent runs the same script at the
 * next login. The marker is the switch: without it the script does nothing, and the script removes
 * it once every value is back. disarm() takes everything down, while keepForLogin() stops only the
 * watcher and leaves the rest to the login run.
 */
#include "Dock/System/DockRestoreSafetyNet.h"

#include "Dock/System/MainAppLoginItem.h"
#include "Dock/System/SystemDockController.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/UserDefaults.h"
#include "Platform/ShellQuoting.h"
#include "Platform/SystemPaths.h"
#include "Platform/SystemToolShims.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unistd.h>
#include <vector>

namespace harbex {

namespace {

const Log& log() {
    static const Log netLog = Log::make("SystemDock");
    return netLog;
}

std::string bundleIdentifier() { return UserDefaults::applicationDomain; }

// A tool as the script names it: the system's own, quoted.
std::string tool(std::string_view macPath) { return shellQuoted(SystemToolShims::scriptPath(macPath)); }

// Limits the script to the keys the controller backs up, whatever else the dictionary holds.
bool isBackedUpKey(const std::string& key) {
    const auto& keys = SystemDockController::backedUpKeys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Builds one shell line that puts a key back, or none for a type it doesn't write. Whole numbers
// are written as floats too: 48 becomes "-float 48.0". For a key that was unset, a failed delete
// is followed by a read: if the read fails the key is gone and all is well, if it succeeds the
// line sets failed=1.
std::optional<std::string> keyLine(const std::string& key, const PlistValue& value, const std::string& unsetMarker,
                                   const std::string& domain) {
    const std::string defaults = tool("/usr/bin/defaults");
    const std::string target = shellQuoted(domain) + " " + shellQuoted(key);
    // A write that fails (a full disk) must keep the marker, so that the next
    // login's run tries again.
    const std::string orFailed = " || failed=1";
    if (auto text = value.asString()) {
        // Deleting a key that is already gone fails too: only a key still
        // there afterwards counts as a failure.
        if (*text == unsetMarker)
            return defaults + " delete " + target + " 2>/dev/null || ! " + defaults + " read " + target +
                   " >/dev/null 2>&1" + orFailed;
        return defaults + " write " + target + " -string " + shellQuoted(*text) + orFailed;
    }
    if (auto flag = value.asBool())
        return defaults + " write " + target + " -bool " + (*flag ? "true" : "false") + orFailed;
    if (auto whole = value.asInteger())
        return defaults + " write " + target + " -float " +
               DockRestoreSafetyNet::floatText(static_cast<double>(*whole)) + orFailed;
    if (auto real = value.asReal())
        return defaults + " write " + target + " -float " + DockRestoreSafetyNet::floatText(*real) + orFailed;
    return std::nullopt; // dates, data, arrays and dictionaries are never the Dock's values for these keys
}

} // namespace

DockRestoreSafetyNet& DockRestoreSafetyNet::shared() {
    static DockRestoreSafetyNet* net = new DockRestoreSafetyNet; // never destroyed: the watcher must outlive us
    return *net;
}

// The label names the agent's file and also goes into it as its Label, so a net with its own label
// doesn't overwrite another's agent.
DockRestoreSafetyNet::DockRestoreSafetyNet(std::optional<std::string> folderPath,
                                           std::optional<std::string> launchAgentsFolder,
                                           std::optional<std::string> agentLabel)
    : folder(folderPath ? *folderPath : SystemPaths::dataFolder()),
      launchAgentPath((launchAgentsFolder ? *launchAgentsFolder : SystemPaths::launchAgents()) + "/" +
                      (agentLabel ? *agentLabel : bundleIdentifier() + ".restore-dock") + ".plist"),
      label(agentLabel ? *agentLabel : bundleIdentifier() + ".restore-dock") {}

Status DockRestoreSafetyNet::arm(const PlistValue::Dictionary& backup, const std::string& unsetMarker,
                                 const std::string& domain) {
    Status first;
    // A Status is true while nothing has failed, so the first error is the one returned and later
    // ones are only logged. The steps go on after a failure, to leave as much of the net in place
    // as possible.
    auto failed = [&first](const std::string& what, const Error& error) {
        log().error(what + ": " + error.message);
        if (first)
            first = makeError(what + ": " + error.message);
    };
    if (auto made = FileSystem::createPrivateDirectory(folder); !made)
        failed("Couldn't make the folder for the Dock's restore script", made.error());
    // The script calls these tools by path, so they are installed before it is written.
    if (auto installed = SystemToolShims::install(SystemToolShims::standInExecutable()); !installed)
        failed("The system's tools for the Dock's restore script aren't in place", installed.error());
    const std::string text = script(backup, unsetMarker, domain, markerPath());
    if (auto written = FileSystem::writeAtomically(scriptPath(), text, 0755); !written)
        failed("Couldn't write the Dock's restore script", written.error());

    // The text tells the script's login run whether the app opens at login by itself, in which
    // case the run gives it time to appear before restoring anything.
    const std::string marker = MainAppLoginItem::isEnabled() ? opensAtLogin : "";
    if (auto written = FileSystem::writeAtomically(markerPath(), marker, 0600); !written)
        failed("Couldn't write the Dock's marker", written.error());

    if (auto made = FileSystem::createDirectories(FileSystem::deletingLastPathComponent(launchAgentPath)); !made)
        failed("Couldn't make the folder for the Dock's restore agent", made.error());
    // The argument "login" sets this run apart from the watcher's, which passes none. The file is
    // only written here; launchd picks it up at the next login.
    const PlistValue agent(PlistValue::Dictionary{
        {"Label", label},
        {"ProgramArguments", PlistValue::Array{"/bin/sh", scriptPath(), "login"}},
        {"RunAtLoad", true},
        {"AssociatedBundleIdentifiers", PlistValue::Array{bundleIdentifier()}},
    });
    if (auto written = writeXMLPropertyListFile(launchAgentPath, agent); !written)
        failed("Couldn't write the Dock's restore agent", written.error());

    // A watcher with no script to run would only look like a net.
    if (!first)
        return first;
    startWatcher();
    // startWatcher() only logs a failed start, so this check is what reports it to the caller.
    if (!isArmed())
        return makeError("Couldn't start the Dock's restore watcher");
    return first;
}

Status DockRestoreSafetyNet::disarm() {
    Status first;
    // The marker goes first: the script exits at once without it, so a run that begins halfway
    // through the removal restores nothing.
    for (const std::string& path : {markerPath(), launchAgentPath, scriptPath()}) {
        if (!FileSystem::exists(path))
            continue;
        // A file left behind still restores the Dock at the next login; the
        // rest goes all the same.
        if (auto removed = FileSystem::removeItem(path); !removed) {
            log().error("Couldn't take down the Dock's restore net: " + removed.error().message);
            if (first)
                first = removed;
        }
    }
    stopWatcher();
    return first;
}

// The marker is rewritten so that the login run waits for the app. The watcher is stopped last,
// because otherwise the end of this process would restore the Dock now; when an earlier step fails
// it keeps running and still covers that end.
bool DockRestoreSafetyNet::keepForLogin() {
    if (!FileSystem::isRegularFile(scriptPath()) || !FileSystem::isRegularFile(launchAgentPath))
        return false;
    if (!FileSystem::writeAtomically(markerPath(), opensAtLogin, 0600))
        return false;
    stopWatcher();
    return true;
}

bool DockRestoreSafetyNet::isArmed() {
    return watcher && watcher->isRunning() && FileSystem::isRegularFile(markerPath()) &&
           FileSystem::isRegularFile(scriptPath()) && FileSystem::isRegularFile(launchAgentPath);
}

std::optional<pid_t> DockRestoreSafetyNet::watcherProcess() const {
    if (!watcher)
        return std::nullopt;
    return watcher->pid();
}

// to_chars gives the shortest text that reads back as the same number, with a point in any locale.
// 64 comes out as "64" and gets ".0", while 0.5 and numbers with an exponent stay as they are.
std::string DockRestoreSafetyNet::floatText(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string DockRestoreSafetyNet::script(const PlistValue::Dictionary& backup, const std::string& unsetMarker,
                                         const std::string& domain, const std::string& marker) {
    const std::string quotedMarker = shellQuoted(marker);
    // Without the marker the script ends at once. A login run whose marker holds opensAtLogin
    // looks once a second, for up to loginWaitSeconds, for a process of this user named exactly
    // Harbex; if one appears it exits, leaving the marker and the Dock to the app. After the wait
    // the marker is checked again, as it may have been removed meanwhile. A run by the watcher
    // skips all this and restores immediately.
    std::vector<std::string> lines{
        "#!/bin/sh",
        "# Written by Harbex: restores your macOS Dock if Harbex couldn't (crash, Force Quit, restart).",
        "[ -f " + quotedMarker + " ] || exit 0",
        "if [ \"$1\" = login ] && " + tool("/usr/bin/grep") + " -q " + shellQuoted(opensAtLogin) + " " + quotedMarker +
            " 2>/dev/null; then",
        "  n=0",
        "  while [ $n -lt " + std::to_string(loginWaitSeconds) + " ]; do",
        "    " + tool("/usr/bin/pgrep") + " -xq -U \"$(" + tool("/usr/bin/id") + " -u)\" Harbex && exit 0",
        "    " + tool("/bin/sleep") + " 1; n=$((n + 1))",
        "  done",
        "  [ -f " + quotedMarker + " ] || exit 0",
        "fi",
        "failed=",
    };
    // The dictionary is sorted by key, which is the order the script writes them in.
    for (const auto& [key, value] : backup) {
        if (!isBackedUpKey(key))
            continue;
        if (auto line = keyLine(key, value, unsetMarker, domain))
            lines.push_back(*line);
    }
    // The marker goes only once every value is back; otherwise it stays, and
    // the launch agent tries again at the next login.
    lines.push_back("[ -z \"$failed\" ] && " + tool("/bin/rm") + " -f " + quotedMarker);
    // The Dock reads its settings when it starts, and macOS starts it again after this. It happens
    // even after a failed write, so that the values that did go back take effect.
    lines.push_back(tool("/usr/bin/killall") + " Dock 2>/dev/null");
    // The last test sets the script's exit status: 0 when all values are back, 1 otherwise.
    lines.push_back("[ -z \"$failed\" ]");

    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Signal 0 is never delivered and only tests that the process exists, so the loop ends within
// about a second of the app's end. $1 is the process id and $2 the script's path.
std::string DockRestoreSafetyNet::watcherCommand() {
    return "while " + tool("/bin/kill") + " -0 \"$1\" 2>/dev/null; do " + tool("/bin/sleep") + " 1; done; " +
           tool("/bin/sh") + " \"$2\"";
}

void DockRestoreSafetyNet::startWatcher() {
    // A running watcher is kept when arm() is called again: it opens the script only when the app
    // ends, so it runs the latest text written to that path.
    if (watcher && watcher->isRunning())
        return;
    // The process id and the script's path go in as arguments, never into the command text.
    auto started = Process::spawnDetached(
        "/bin/sh", {"-c", watcherCommand(), "harbex-dock-watcher", std::to_string(::getpid()), scriptPath()});
    if (!started) {
        log().error("Couldn't start the Dock's restore watcher: " + started.error().message);
        watcher.reset();
        return;
    }
    watcher.emplace(std::move(*started));
}

// After this the end of the app triggers nothing; the launch agent can still run the script as
// long as the files stay.
void DockRestoreSafetyNet::stopWatcher() {
    if (watcher)
        watcher->terminate();
    watcher.reset();
}

} // namespace harbex
