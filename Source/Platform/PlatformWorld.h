#pragma once

#include "Foundation/Expected.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace harbex {

class ScreenCapture;
class SimulatedWorld;
class WindowServer;
class Workspace;
class X11Desktop;
struct Display;
struct X11Monitor;

// Which world the application runs in. The demo world is the simulated Mac of
// this checkout (its apps, windows and system). The desktop world is the
// user's own Linux desktop: its desktop entries are the apps, the window
// manager's windows the running apps and windows. The macOS Dock, the Finder
// and Keychain are simulated in both.
namespace PlatformWorld {

enum class Kind { demo, desktop };

// HARBEX_WORLD ("demo" or "desktop") when set; otherwise the desktop when a
// desktop session runs (a display with a window manager, or a desktop named
// by XDG_CURRENT_DESKTOP) and has applications installed; else the demo.
Kind choose();
// The world the application chose at start; the demo until then (tests).
Kind current();
bool isDesktop();
// Sets the world current() answers, for tests of what differs by world.
void setCurrentForTesting(Kind kind);

// Chooses the world for good, and with it where our own files live: on the
// desktop in the XDG base directories, where what an earlier run kept under
// ~/Library is brought over once. The programs we start learn the choice from
// HARBEX_WORLD. Call first, before anything reads a setting or our data; later
// calls keep the first choice.
void choosePlaces();

// Chooses the world (unless choosePlaces() did) and loads what is simulated in it. Call before anything
// reads a setting that the world seeds.
Status load();
// Starts the world: the demo's apps that run at start, or following the
// desktop's windows and apps. Files then open with the desktop's default apps
// in both worlds. `userTime` gives the X server time of the user's latest
// input, which stamps what is asked of the window manager for the user.
void start(Workspace& workspace, WindowServer& server, ScreenCapture& capture,
           std::function<std::uint32_t()> userTime = {});
// On a Wayland desktop whose compositor lists its windows (the wlroots
// compositors), they are the running apps' windows; elsewhere the X server's
// (XWayland's on a Wayland desktop). True once start() found a Wayland
// desktop without such a list: native Wayland apps are then missing.
bool listsOnlyXWaylandWindows();

// The desktop's monitors as the world's displays: the primary one first and
// main, a laptop's panel built in.
std::vector<Display> displaysOf(const std::vector<X11Monitor>& monitors);
// Keeps the world's displays those of the X screen as RandR reports changes
// (once `desktop` follows); the world is changed on the main queue.
void followDisplays(X11Desktop& desktop, SimulatedWorld& world);

} // namespace PlatformWorld

} // namespace harbex
