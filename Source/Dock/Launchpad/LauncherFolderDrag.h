#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

class AppLibrary;

// The drag of an app across the launcher grid: which tile it rests on and,
// once it has rested long enough, which tile it would merge into. One shared
// instance; main thread only.
class LauncherFolderDrag {
public:
    static constexpr double folderDwell = 0.15;       // seconds on a folder tile
    static constexpr double appDwell = 0.5;           // seconds on an app tile
    static constexpr double releaseGrace = 0.25;      // seconds after the buttons are let go
    static constexpr double pollInterval = 0.05;      // seconds between looks at the buttons
    static constexpr double openNewFolderDelay = 0.3; // seconds after a drop made a folder

    static LauncherFolderDrag& shared();

    // Whether any mouse button is down; the release watch asks it until none is.
    std::function<bool()> buttonsPressed;

    std::optional<std::string> dragged;
    Published<std::optional<std::string>> target;
    std::optional<std::string> hovering;

    void began(const std::string& app);
    void hover(const std::string& tile);
    void clear();
    void end();

    // The drop handler of one grid tile.
    bool validate() const { return dragged.has_value(); }
    void entered(const std::string& tile) { hover(tile); }
    void exited(const std::string& tile);
    // Merges the dragged app into `tile` when it is the marked target; a new
    // folder opens 0.3 s later. `namer` names a new folder.
    bool perform(const std::string& tile, AppLibrary& library,
                 const std::function<std::string(const std::vector<std::string>&)>& namer);

private:
    void watchRelease(std::string app);
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
