#include "Platform/TerminalOpener.h"

#include "Foundation/Process.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string_view>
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

std::optional<std::string> onPath(const std::string& name) { return Process::findOnPath(name); }

// Debian's x-terminal-emulator is a link (through the alternatives) to the
// terminal the user chose, and for several terminals to a ".wrapper" script that
// joins the words after -e and lets the terminal split them again at spaces: a
// script path with a space in it then runs as two words. The terminal itself,
// given its own way of taking a command, keeps the path one word.
std::string actualTerminal(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return path;
    std::string real = resolved;
    constexpr std::string_view wrapper = ".wrapper";
    if (real.ends_with(wrapper)) {
        const std::string unwrapped = real.substr(0, real.size() - wrapper.size());
        if (::access(unwrapped.c_str(), X_OK) == 0)
            return unwrapped;
    }
    return real;
}

// The words a terminal takes before the program it is to run, and that program's
// arguments, each kept as one word.
std::vector<std::string> commandOptions(const std::string& terminal) {
    const std::string name = terminal.substr(terminal.rfind('/') + 1);
    if (name == "gnome-terminal" || name == "mate-terminal" || name == "tilix" || name == "kgx" ||
        name == "gnome-console" || name == "ptyxis")
        return {"--"};
    if (name == "xfce4-terminal" || name == "terminator")
        return {"-x"};
    if (name == "kitty" || name == "foot" || name == "footclient")
        return {};
    return {"-e"}; // xterm, uxterm, konsole, lxterminal, qterminal, urxvt, alacritty and the rest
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
        const std::string program = actualTerminal(*terminal);
        std::vector<std::string> words{program};
        for (std::string& option : commandOptions(program))
            words.push_back(std::move(option));
        words.push_back(path);
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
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
