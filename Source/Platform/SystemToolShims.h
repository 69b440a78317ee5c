#pragma once

#include "Foundation/Expected.h"

#include <string>
#include <string_view>

namespace harbex {

// Shell scripts that the product leaves behind (the macOS Dock's restore
// script and its watcher) run without the application, under /bin/sh, and name
// the Mac's tools by their paths. Three of those tools exist only in the
// simulated system: "/usr/bin/defaults", "/usr/bin/killall" and
// "/usr/bin/pgrep". Linux has programs called killall and pgrep that do other
// things (Linux's killall would end any process called Dock), so a script must
// never reach them. Instead each simulated tool gets a small shim where the Mac
// keeps it, under the simulated system's own writable place in the user's data
// folder ("<worldData>/usr/bin/defaults"), that runs the stand-in executable
// with the tool's name.
namespace SystemToolShims {

// Whether the Mac tool at this path exists only in the simulated system.
bool isSimulated(std::string_view macTool);

// The path a script names for a Mac tool: its shim for a simulated tool; the
// tool itself, or the Linux program of the same name in the usual folders, for
// a real one.
std::string scriptPath(std::string_view macTool);

// Writes the three shims (0755), each fixing the system root and running
// `standInExecutable` with the tool's name. Rewrites only the shims whose text
// differs.
Status install(const std::string& standInExecutable);

// The stand-in executable: HARBEX_SYSTEM_TOOL when set, else
// "harbex-system-tool" beside our own executable when there is one, else the
// one this build made.
std::string standInExecutable();

// Restarts of the macOS Dock made by the stand-in "killall Dock", one line
// each, in a file of the simulated system, "<worldData>/private/var/log" (the
// Dock of a world whose application process is gone has no one else to tell).
std::string dockRestartJournal();
int dockRestartsInJournal();

} // namespace SystemToolShims

} // namespace harbex
