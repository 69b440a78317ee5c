// HarbexFinder: the file manager's "Add to Harbex" command and the handler of
// "harbex:" links. It asks the running Harbex to add items over the
// application's URL channel, starting Harbex when it isn't running.
//
//   HarbexFinder PATH…                     add the selected items
//   HarbexFinder --targeted FOLDER          add the folder a menu opened on (nothing selected)
//   HarbexFinder --url harbex://add?path=…  hand a harbex: link to Harbex
//   HarbexFinder --menu KIND                print the menu for a context menu kind (0–3)
//   HarbexFinder --register                 install the desktop entries for the current user

#include "FinderSync.h"

#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"
#include "Platform/URLEventChannel.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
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
    char* arguments[] = {const_cast<char*>(app.c_str()), nullptr};
    pid_t pid = 0;
    const int started = posix_spawn(&pid, app.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    return started == 0;
}

FinderSync::Opener standardOpener() {
    return {[](const std::string& url) { return URLEventChannel::send(url); }, launchApplication,
            [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }};
}

int registerDesktopEntries() {
    const std::string self = ownPath();
    const std::string folder = SystemPaths::home() + "/.local/share/applications";
    if (auto made = FileSystem::createDirectories(folder, 0755); !made) {
        std::cerr << made.error().message << "\n";
        return 1;
    }
    const std::string exec = FinderSync::desktopExecArgument(self);
    const std::string handler = "[Desktop Entry]\nType=Application\nName=Harbex Link Handler\nNoDisplay=true\n"
                                "Exec=" + exec + " --url %u\nMimeType=x-scheme-handler/harbex;\n";
    const std::string action = "[Desktop Entry]\nType=Application\nName=" + std::string(FinderSync::commandTitle) +
                               "\nNoDisplay=true\nExec=" + exec +
                               " %F\nMimeType=inode/directory;application/octet-stream;application/x-executable;\n";
    for (const auto& [name, text] : {std::pair{"harbex-url-handler.desktop", handler},
                                     std::pair{"harbex-add-to-dock.desktop", action}}) {
        if (auto written = FileSystem::writeAtomically(folder + "/" + name, text); !written) {
            std::cerr << written.error().message << "\n";
            return 1;
        }
    }
    std::cout << "Registered the harbex: scheme and the “Add to Harbex” action in " << folder << "\n";
    return 0;
}

std::string workingFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "--register")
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
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--targeted" && i + 1 < arguments.size())
            targeted = arguments[++i];
        else if (arguments[i] == "--")
            continue;
        else
            selected.push_back(arguments[i]);
    }
    controller.selectedItems = [&] { return std::optional(selected); };
    controller.targetedItem = [&] { return targeted; };
    auto added = FinderSync::addToHarbex(controller, workingFolder(), standardOpener());
    if (!added) {
        std::cerr << added.error().message << "\n";
        return 1;
    }
    return 0;
}
