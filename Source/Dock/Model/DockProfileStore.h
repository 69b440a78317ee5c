#pragma once

#include "Dock/Core/DockProfile.h"
#include "Dock/Core/DockSettings.h"
#include "Foundation/Published.h"
#include "Foundation/Signal.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The one store of dock profiles and of the active one. Seeds the first
// profile, keeps every profile's entries free of duplicates and with the
// Finder, keeps colours distinct while colours are free, and saves
// "dockProfiles" and "activeProfileID" after every change. Main thread only.
class DockProfileStore {
public:
    static DockProfileStore& shared();
    // Tests start over with the settings as they are then.
    static void resetShared();

    DockProfileStore(const DockProfileStore&) = delete;
    DockProfileStore& operator=(const DockProfileStore&) = delete;

    // Emitted before every change of `profiles` or `activeID`.
    Signal<> willChange;
    Published<std::vector<DockProfile>> profiles;
    Published<UUID> activeID;

    // The active profile, or the first when the id names none.
    DockProfile active() const;
    // What the launcher tile's title adds: the active profile's name while the
    // launcher shows its profile ("launcherProfileDot", on unless false is
    // stored), else none. Pass it to `DockSlot::title`.
    std::optional<std::string> launcherProfileName() const;

    DockProfile add(const std::string& name, const std::string& symbol, ProfileColor color,
                    const std::vector<std::string>& pinnedPaths);
    std::optional<DockProfile> duplicate(const UUID& id);
    // Refuses to remove the last profile.
    void remove(const UUID& id);
    void update(const DockProfile& profile);
    void setPinnedPaths(const std::vector<std::string>& paths, const UUID& id);
    // Removes the entry when present, else inserts it at its default place. Never the Finder.
    void toggle(const std::string& entry, const UUID& id);
    void activate(const UUID& id);
    // Settings import; an empty list is ignored.
    void replaceAll(const std::vector<DockProfile>& newProfiles, const std::optional<UUID>& activeProfile);

private:
    // The active profile in the list (the first when the active id is not in it).
    const DockProfile& activeProfile() const;
    DockProfileStore();

    static std::vector<std::string> normalized(const std::vector<std::string>& entries);
    static std::vector<DockProfile> distinctColors(std::vector<DockProfile> list);
    static std::vector<std::string> initialPinnedPaths();
    void setProfiles(std::vector<DockProfile> list);
    void setActiveID(const UUID& id);
    void save();
};

} // namespace harbex
