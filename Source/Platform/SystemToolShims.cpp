#include "Platform/SystemToolShims.h"

#include "Foundation/FileSystem.h"
#include "Platform/ShellQuoting.h"
#include "Platform/SystemPaths.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace harbex {

namespace {

// Each path serves twice: it is compared with the tool asked for, and it is appended to the data
// folder to place the shim. install creates only "usr/bin" there, so a tool from another folder
// would need its folder made too.
constexpr std::array<std::string_view, 3> simulatedTools{"/usr/bin/defaults", "/usr/bin/killall", "/usr/bin/pgrep"};
constexpr const char* standInName = "harbex-system-tool";

std::string shimText(std::string_view tool, const std::string& standIn) {
    const std::string name = FileSystem::lastPathComponent(tool);
    return "#!/bin/sh\n"
           "# The simulated system's " +
           name +
           ", where the Mac keeps it. Written by Harbex.\n"
           "HARBEX_SYSTEM_ROOT=" +
           shellQuoted(SystemPaths::systemRoot()) +
           "; export HARBEX_SYSTEM_ROOT\n"
           "exec " +
           shellQuoted(standIn) + " " + name + " \"$@\"\n";
}

bool isExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

std::string ownExecutableFolder() {
    char buffer[PATH_MAX];
    // readlink does not end the text with a null byte, so the string is built from the returned
    // length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    return FileSystem::deletingLastPathComponent(std::string(buffer, static_cast<std::size_t>(length)));
}

} // namespace

bool SystemToolShims::isSimulated(std::string_view macTool) {
    for (auto tool : simulatedTools) {
        if (tool == macTool)
            return true;
    }
    return false;
}

// A simulated tool gets its shim path whether or not the shim exists yet. For a real tool, a
// missing "/usr/sbin/lsof" becomes "/usr/bin/lsof" if that can be run; with no match the path
// comes back unchanged.
std::string SystemToolShims::scriptPath(std::string_view macTool) {
    if (isSimulated(macTool))
        return SystemPaths::worldData() + std::string(macTool);
    const std::string path(macTool);
    if (isExecutable(path))
        return path;
    const std::string name = FileSystem::lastPathComponent(macTool);
    for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        const std::string candidate = std::string(folder) + "/" + name;
        if (isExecutable(candidate))
            return candidate;
    }
    return path;
}

Status SystemToolShims::install(const std::string& standInExecutable) {
    if (!isExecutable(standInExecutable))
        return makeError("The stand-in for the system's tools “" + standInExecutable + "” can’t be run.");
    const std::string folder = SystemPaths::worldData() + "/usr/bin";
    if (auto made = FileSystem::createDirectories(folder, 0700); !made)
        return made;
    for (auto tool : simulatedTools) {
        const std::string path = SystemPaths::worldData() + std::string(tool);
        const std::string text = shimText(tool, standInExecutable);
        auto current = FileSystem::readFile(path);
        // The mode counts as well as the text: a shim that can no longer be executed is written
        // again.
        if (current && *current == text && isExecutable(path))
            continue;
        // Replaced atomically, so a script starting at this moment finds the old shim or the new
        // one, never half of it. A failure stops here and leaves the shims already written.
        if (auto written = FileSystem::writeAtomically(path, text, 0755); !written)
            return written;
    }
    return {};
}

std::string SystemToolShims::standInExecutable() {
    // Taken as it is; install checks that it can be run.
    if (const char* chosen = std::getenv("HARBEX_SYSTEM_TOOL"); chosen && *chosen)
        return chosen;
    if (auto folder = ownExecutableFolder(); !folder.empty()) {
        const std::string beside = folder + "/" + standInName;
        if (isExecutable(beside))
            return beside;
    }
#ifdef HARBEX_SYSTEM_TOOL_PATH
    return HARBEX_SYSTEM_TOOL_PATH;
#else
    return standInName;
#endif
}

std::string SystemToolShims::dockRestartJournal() {
    return SystemPaths::worldData() + "/private/var/log/dock-restarts.log";
}

int SystemToolShims::dockRestartsInJournal() {
    auto text = FileSystem::readFile(dockRestartJournal());
    if (!text)
        return 0;
    int lines = 0;
    // Counts line ends, so "Dock\nDock\n" gives 2.
    for (char character : *text)
        lines += character == '\n';
    return lines;
}

} // namespace harbex
