#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The desktop's file manager over the session bus (org.freedesktop.FileManager1).
namespace FileManager {

// Opens the folders that hold the items with the items selected. False when
// no file manager answers the request on the bus.
bool showItems(const std::vector<std::string>& paths);

// The user's file manager on the desktop: the desktop entry of the default
// app for folders ("inode/directory"), its path and name. None in the demo
// world, whose Finder is simulated, and on a desktop without one.
struct DefaultApp {
    std::string entryPath; // standardized
    std::string name;
};
std::optional<DefaultApp> defaultApp();

// "file://" and the path with every byte outside the unreserved set and "/"
// percent-encoded.
std::string fileURI(const std::string& path);

} // namespace FileManager

} // namespace harbex
