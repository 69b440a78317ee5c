#pragma once

#include "Foundation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace harbex {

class Workspace;

// Whether an app has a dock tile and menu bar (regular), only windows or a
// menu-bar item (accessory, "LSUIElement"), or nothing on screen (prohibited).
enum class ActivationPolicy { regular, accessory, prohibited };

// One running application as the workspace reports it. The workspace changes
// its state on the main thread; readers hold it by shared pointer, so a tile
// can still ask a quit application whether it has terminated.
class RunningApplication {
public:
    pid_t processIdentifier() const { return pid; }
    // The standardized bundle path (resolved, as on disk), when the app has a bundle.
    const std::optional<std::string>& bundlePath() const { return bundle; }
    const std::optional<std::string>& bundleIdentifier() const { return identifier; }
    const std::optional<std::string>& localizedName() const { return name; }
    const std::optional<std::string>& executablePath() const { return executable; }
    std::optional<Date> launchDate() const { return launched; }
    ActivationPolicy activationPolicy() const { return policy; }

    bool isFinishedLaunching() const { return finishedLaunching; }
    bool isActive() const { return active; }
    bool isHidden() const { return hidden; }
    bool isTerminated() const { return terminated; }

    // Requests through the workspace that started or found the app; false when
    // it is gone or the request makes no sense in its state.
    bool activate(bool allWindows = false);
    bool hide();
    bool unhide();
    bool terminate();
    bool forceTerminate();

private:
    friend class Workspace;

    pid_t pid = 0;
    std::optional<std::string> bundle;
    std::optional<std::string> identifier;
    std::optional<std::string> name;
    std::optional<std::string> executable;
    std::optional<Date> launched;
    ActivationPolicy policy = ActivationPolicy::regular;
    bool finishedLaunching = false;
    bool active = false;
    bool hidden = false;
    bool terminated = false;
    // No process stands behind it (a simulated app of a test or the world).
    bool simulated = false;
    std::weak_ptr<Workspace*> owner;
};

using RunningApplicationRef = std::shared_ptr<RunningApplication>;

} // namespace harbex
