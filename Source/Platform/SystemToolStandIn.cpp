/*
 * Carries out the simulated defaults, killall and pgrep in a process of their own, and returns
 * exit status and output as a ToolResult. run picks the tool by its bare name, as the shims pass
 * it. defaults is passed on to SystemTools, killall appends to the Dock journal, and pgrep reads
 * the real /proc.
 */
#include "Platform/SystemToolStandIn.h"

#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"
#include "Platform/SystemToolShims.h"

#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace harbex {

namespace {

ToolResult killall(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return {1, "", "usage: killall [-l] [-v] [-m] [-signal] procname ...\n", false};
    // Only the last word is looked at, so "killall -KILL Dock" does the same as "killall Dock".
    if (arguments.back() != "Dock")
        return {1, "", "No matching processes belonging to you were found\n", false};
    const std::string journal = SystemToolShims::dockRestartJournal();
    if (auto made = FileSystem::createDirectories(FileSystem::deletingLastPathComponent(journal), 0700); !made)
        return {1, "", made.error().message + "\n", false};
    // One line for each restart, which is what dockRestartsInJournal counts. Appending keeps the
    // restarts recorded by earlier runs.
    if (auto appended = FileSystem::appendToFile(journal, "Dock\n", 0600); !appended)
        return {1, "", appended.error().message + "\n", false};
    return {0, "", "", false};
}

// The real user id of a process, from /proc/<pid>/status.
std::optional<uid_t> userOf(const std::string& processFolder) {
    auto status = FileSystem::readFile(processFolder + "/status", 4096);
    if (!status)
        return std::nullopt;
    // The leading line break ties the match to the start of a line. The 5 skips "\nUid:", and of
    // the ids that follow ("\t1000\t1000…") the parser takes the first, which is the real user id.
    const auto line = status->find("\nUid:");
    if (line == std::string::npos)
        return std::nullopt;
    auto value = LenientNumber::integer(status->substr(line + 5, 16),
                                        {.spaces = LenientNumber::Spaces::leading, .prefix = true});
    if (!value || *value < 0)
        return std::nullopt;
    return static_cast<uid_t>(*value);
}

std::optional<std::string> nameOf(const std::string& processFolder) {
    // Linux cuts a program's name in comm to 15 characters and adds a line break, which is removed
    // so that exact comparison works.
    auto name = FileSystem::readFile(processFolder + "/comm", 64);
    if (!name)
        return std::nullopt;
    while (!name->empty() && name->back() == '\n')
        name->pop_back();
    return *name;
}

// Exit status 0 means a match, 1 no match and 2 wrong arguments, so a script can tell a missing
// process from a failed call.
ToolResult pgrep(const std::vector<std::string>& arguments) {
    bool exact = false;
    bool quiet = false;
    std::optional<uid_t> user;
    std::optional<std::string> pattern;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        if (word.size() > 1 && word.front() == '-') {
            for (std::size_t letter = 1; letter < word.size(); ++letter) {
                if (word[letter] == 'x')
                    exact = true;
                else if (word[letter] == 'q')
                    quiet = true;
                else if (word[letter] == 'U' && letter + 1 == word.size() && index + 1 < arguments.size()) {
                    auto id = LenientNumber::integer(arguments[++index]);
                    if (!id || *id < 0)
                        return {2, "", "pgrep: invalid user name: " + arguments[index] + "\n", false};
                    user = static_cast<uid_t>(*id);
                } else
                    return {2, "", "usage: pgrep [-Lfilnoqvx] [-U uid] pattern ...\n", false};
            }
            continue;
        }
        // With several patterns the last one counts. A single "-" is a pattern too, as it has no
        // letters after it.
        pattern = word;
    }
    if (!pattern)
        return {2, "", "usage: pgrep [-Lfilnoqvx] [-U uid] pattern ...\n", false};

    const pid_t self = ::getpid();
    std::string found;
    for (const auto& entry : FileSystem::contentsOfDirectory("/proc")) {
        auto pid = LenientNumber::integer(entry);
        // Keeps the process folders and drops other entries such as "meminfo"; comparing the
        // number's text with the entry admits plain decimal names only. This process does not
        // report itself.
        if (!pid || *pid <= 0 || *pid == self || std::to_string(*pid) != entry)
            continue;
        const std::string folder = "/proc/" + entry;
        auto name = nameOf(folder);
        // A process may end between the listing and this read; it then has no name and is skipped.
        if (!name || (exact ? *name != *pattern : name->find(*pattern) == std::string::npos))
            continue;
        // An owner that can't be read is nullopt, which differs from the requested id, so that
        // process is left out.
        if (user && userOf(folder) != user)
            continue;
        found += entry + "\n";
    }
    if (found.empty())
        return {1, "", "", false};
    return {0, quiet ? "" : found, "", false};
}

} // namespace

ToolResult SystemToolStandIn::run(const std::string& tool, const std::vector<std::string>& arguments) {
    // Uses the Mac path because SystemTools looks its tools up by full path.
    if (tool == "defaults")
        return SystemTools::shared().run("/usr/bin/defaults", {.arguments = arguments});
    if (tool == "killall")
        return killall(arguments);
    if (tool == "pgrep")
        return pgrep(arguments);
    return {127, "", tool + ": no such tool in the simulated system\n", false};
}

} // namespace harbex
