#include "Platform/TerminalOpener.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace harbex::TerminalOpener {

namespace {

std::mutex lock;
std::vector<std::string>& requests() {
    static std::vector<std::string> list;
    return list;
}

std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::istringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

const std::vector<std::string>& candidates() {
    static const std::vector<std::string> names{"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
                                                "xterm"};
    return names;
}

bool openScript(const std::string& path) {
    for (const std::string& name : candidates()) {
        const auto terminal = onPath(name);
        if (!terminal)
            continue;
        // An argument vector, never a shell line: the script's path is one word whatever it holds.
        std::vector<std::string> words{*terminal, "-e", path};
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, terminal->c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            continue;
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    std::lock_guard guard(lock);
    requests().push_back(path);
    return false;
}

std::vector<std::string> recorded() {
    std::lock_guard guard(lock);
    return requests();
}

void clearRecorded() {
    std::lock_guard guard(lock);
    requests().clear();
}

} // namespace harbex::TerminalOpener
