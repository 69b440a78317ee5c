#pragma once

#include <functional>
#include <string>
#include <vector>

namespace harbex {

class Workspace;

// What the folder popups ask of the rest of the system. Each takes a path as
// one argument and never goes through a shell; opening a data file hands it to
// an application and never runs it. Any part left empty does nothing (or
// answers no).
struct FolderPopupServices {
    std::function<void(const std::string& path)> open;  // a file or folder, as the workspace opens it
    std::function<void(const std::string& app)> launch; // an application, activated
    std::function<void(const std::string& path, const std::string& app)> openWith;
    std::function<void(const std::string& path)> reveal; // a file viewer selecting it
    // The applications that can open a file, in the workspace's order.
    std::function<std::vector<std::string>(const std::string& path)> applicationsOpening;
    std::function<void(const std::string& path)> moveToTrash;
    std::function<bool(const std::string& app)> isRunning;
    std::function<void()> showSettings;
    std::function<void()> openPrivacySettings;
    // Whether Command is held now (open reveals instead).
    std::function<bool()> commandHeld;
    // The system's double-click interval, in seconds: the second click of a
    // double-click on a subfolder lands on the listing the first one opened.
    double doubleClickInterval = 0.5;

    // The services of the real workspace: files open through the workspace's
    // request list, reveals through the file viewer with an argument vector,
    // "Open With" offers the installed apps whose document types take the file.
    static FolderPopupServices standard(Workspace& workspace, std::function<void()> showSettings);
};

} // namespace harbex
