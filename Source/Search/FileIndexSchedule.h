#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"

#include <functional>

namespace harbex {

class FileIndex;

// When the application starts, saves and rebuilds the file index. The
// application shell calls these; the index itself knows nothing of launch or quit.
namespace FileIndexSchedule {

inline constexpr double startDelay = 4.0; // seconds after launch

// At launch: starts the index 4 s later when "launcherSpotlight" is on (read then).
TaskHandle startAfterLaunch(FileIndex& index, std::function<bool()> isEnabled);
// At quit: writes the cache when it changed, and waits for the write.
void saveAtQuit(FileIndex& index);
// Whenever the application becomes active: a change of Full Disk Access
// rebuilds the index over the roots it now may read.
void applicationDidBecomeActive(FileIndex& index);
// Turning "launcherSpotlight" on starts an index that never started.
[[nodiscard]] Subscription followSpotlightSetting(FileIndex& index, UserDefaults& defaults,
                                                  std::function<bool()> isEnabled);

} // namespace FileIndexSchedule

} // namespace harbex
