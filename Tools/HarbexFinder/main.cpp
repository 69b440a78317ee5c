// HarbexFinder: the file manager's "Add to Harbex" command and the handler of
// "harbex:" links. It asks the running Harbex to add items over the
// application's URL channel, starting Harbex when it isn't running.
//
//   HarbexFinder PATH…                     add the selected items
//   HarbexFinder --targeted FOLDER          add the folder a menu opened on (nothing selected)
//   HarbexFinder --url harbex://add?path=…  hand a harbex: link to Harbex
//   HarbexFinder --menu KIND                print the menu for a context menu kind (0–3)
//   HarbexFinder --register                 register the link handler and the file managers' command for the current user

#include "FinderSync.h"
#include "Platform/DesktopIntegration.h"
#include "Platform/URLEventChannel.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace harbex;

namespace {

std::string ownPath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// The application beside us in its bundle: Harbex.app/Contents/PlugIns/HarbexFinder
// → Harbex.app/Contents/MacOS/harbex.
std::string applicationPath() {
    std::filesystem::path self = ownPath();
    return (self.parent_path().parent_path() / "MacOS" / "harbex").string();
}

bool launchApplication() {
    const std::string app = applicationPath();
    if (::access(app.c_str(), X_OK) != 0)
        return false;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // Harbex outlives us: it must not hold our terminal or our pipes, or
    // `HarbexFinder dir | head` would wait for Harbex to quit.
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 2, "/dev/null", O_WRONLY, 0);
    char* arguments[] = {const_cast<char*>(app.c_str()), nullptr};
    pid_t pid = 0;
    const int started = posix_spawn(&pid, app.c_str(), &streams, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&streams);
    posix_spawnattr_destroy(&attributes);
    return started == 0;
}

FinderSync::Opener standardOpener() {
    return {[](const std::string& url) { return URLEventChannel::send(url); }, launchApplication,
            [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
            [] { return URLEventChannel::isListening(); }};
}

int registerDesktopEntries() {
    if (auto installed = DesktopIntegration::install(ownPath()); !installed) {
        std::cerr << installed.error().message << "\n";
        return 1;
    }
    std::cout << "Registered the harbex: scheme and the file managers’ “" << FinderSync::commandTitle << "” command.\n";
    return 0;
}

constexpr const char* usage =
    "Usage: HarbexFinder [--] PATH…\n"
    "       HarbexFinder --targeted FOLDER\n"
    "       HarbexFinder --url harbex://add?path=…\n"
    "       HarbexFinder --menu KIND\n"
    "       HarbexFinder --register\n"
    "\n"
    "Adds files, folders and apps to the Harbex dock, starting Harbex when it isn’t running.\n"
    "\n"
    "  PATH…                 the items to add; after \"--\" every argument is a path\n"
    "  --targeted FOLDER     the folder a menu was opened on, when nothing is selected\n"
    "  --url LINK            hand a harbex: link to Harbex\n"
    "  --menu KIND           print the file manager’s menu for a context menu kind (0–3)\n"
    "  --register            register the harbex: link handler and the file managers’ command\n"
    "  -h, --help            show this text\n";

std::string workingFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cerr << usage;
        return 2;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        std::cout << usage;
        return 0;
    }
    if (arguments[0] == "--register")
        return registerDesktopEntries();
    if (arguments.size() == 2 && arguments[0] == "--menu") {
        auto menu = FinderSync::menu(std::atoi(arguments[1].c_str()));
        if (menu)
            for (const auto& item : menu->items)
                std::cout << item.title << "\n";
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == "--url") {
        // Only our own scheme passes through; anything else is not ours to open.
        if (!arguments[1].starts_with("harbex://")) {
            std::cerr << "Not a harbex: link.\n";
            return 2;
        }
        auto opened = FinderSync::open(arguments[1], standardOpener());
        if (!opened) {
            std::cerr << opened.error().message << "\n";
            return 1;
        }
        return 0;
    }
    FinderSync::Controller controller;
    std::optional<std::string> targeted;
    std::vector<std::string> selected;
    bool onlyPaths = false; // after "--" every argument is a path, whatever it looks like
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!onlyPaths && arguments[i] == "--targeted" && i + 1 < arguments.size())
            targeted = arguments[++i];
        else if (!onlyPaths && arguments[i] == "--")
            onlyPaths = true;
        else if (!onlyPaths && arguments[i].size() > 1 && arguments[i].starts_with('-')) {
            // A mistyped option is not a file to add.
            std::cerr << "Unknown option “" << arguments[i] << "”.\n\n" << usage;
            return 2;
        } else
            selected.push_back(arguments[i]);
    }
    controller.selectedItems = [&] { return std::optional(selected); };
    controller.targetedItem = [&] { return targeted; };
    // Only what is there reaches Harbex: a missing path is named here, where
    // the person who typed it can see it, instead of being dropped silently
    // by the dock.
    std::vector<std::string> existing;
    bool anyMissing = false;
    for (const auto& path : FinderSync::itemList(controller, workingFolder())) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            existing.push_back(path);
            continue;
        }
        std::cerr << "No such file or folder: " << path << "\n";
        anyMissing = true;
    }
    if (auto url = FinderSync::addURL(existing)) {
        auto opened = FinderSync::open(*url, standardOpener());
        if (!opened) {
            std::cerr << opened.error().message << "\n";
            return 1;
        }
    }
    return anyMissing ? 1 : 0;
}
