#pragma once

#include <string>

namespace harbex {

// The words for things a Mac and a Linux desktop both have but name
// differently: the simulated Mac's in the demo world, the desktop's own on
// the user's desktop.
namespace DesktopWords {

// The file manager that opens folders: the simulated Mac's "Finder"; on the
// desktop the name of its default app for folders ("Files", "Thunar"), else
// "the file manager".
std::string fileManager();

// The profile hot keys followed by `keys` ("1–9", "3"): "⌃⌥3", or "Ctrl+Alt+3".
std::string profileKeys(const std::string& keys);

// A key with the command modifier: "⌘Return", or "Ctrl+Return".
std::string commandKey(const std::string& key);

// Where Harbex's icon and its menu sit: "the menu bar", or "the panel's status area".
std::string statusArea();

// The program that shows the running processes: "Activity Monitor", or "System Monitor".
std::string systemMonitor();

} // namespace DesktopWords

} // namespace harbex
