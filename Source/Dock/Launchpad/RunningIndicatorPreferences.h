#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"

#include <memory>
#include <set>
#include <string>

namespace harbex {

// The apps whose running indicator (the dot under a running app's tile) the
// user turned off. Paths are kept with links resolved, so an app reached
// through a link and through its real place share one choice. The dock's root
// view asks `shows` for every running app; the Dock settings page shows
// a switch from it. Main thread only.
class RunningIndicatorPreferences {
public:
    // An array of the hidden paths in ascending order; absent means none.

    // Created on first use over the standard defaults and kept for the run.
    static RunningIndicatorPreferences& shared();
    static void resetSharedForTesting(std::unique_ptr<RunningIndicatorPreferences> preferences = nullptr);

    explicit RunningIndicatorPreferences(std::shared_ptr<UserDefaults> defaults);
    RunningIndicatorPreferences(const RunningIndicatorPreferences&) = delete;
    RunningIndicatorPreferences& operator=(const RunningIndicatorPreferences&) = delete;

    Published<std::set<std::string>> hidden;

    // False only when the path's resolved form is hidden.
    bool shows(const std::string& path) const;
    // Any path is accepted; one that is not an app simply never matches a tile.
    void setShows(bool shows, const std::string& path);
    // Reads the stored choice again; publishes only when it differs.
    void reload();

    // The path of a file URL made from `path` with every link resolved and
    // `.`, `..` and trailing slashes gone.
    static std::string resolved(const std::string& path);

private:
    std::set<std::string> stored() const;
    void save() const;

    std::shared_ptr<UserDefaults> defaults;
    Subscription defaultsObserver;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
