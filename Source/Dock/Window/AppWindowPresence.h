#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex {

// Whether an app has a window the user would call a window. Pure.
namespace AppWindowPresence {

struct Window {
    int layer = 0;
    double width = 0, height = 0;
    double alpha = 1;
    bool isOnScreen = false;
    std::optional<std::string> title;
    bool isPutAway = false; // off screen on a current Space and not minimized
    // False where the desktop lists windows without their frames (a Wayland
    // compositor's toplevels, each an app's own window): the size is no test then.
    bool sizeKnown = true;
};

// A minimized window, and one on a Space that is not current, count; a window
// put away (off screen on a current Space, not minimized) does not.
bool hasUserWindow(const std::vector<Window>& windows, bool titlesAvailable);

} // namespace AppWindowPresence

// Whether an off-screen window is put away, through the window server's Space
// functions and Accessibility, with small caches under one lock. Any thread.
namespace WindowSpaces {

std::set<std::uint64_t> currentSpaces();
std::set<std::uint32_t> minimizedWindows(pid_t pid);
bool isPutAway(std::uint32_t window, pid_t pid);
// Empties both caches (tests).
void forgetCaches();

} // namespace WindowSpaces

} // namespace harbex
