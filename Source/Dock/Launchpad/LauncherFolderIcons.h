#pragma once

#include "Dock/Launchpad/LauncherFolder.h"
#include "Foundation/Subscription.h"
#include "UI/View.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace harbex {

// The pictures of launcher folders, drawn once per first four members and
// kept (at most 101). A change of any icon customization empties the cache,
// since the pictures hold customized app icons. Main thread only.
class LauncherFolderIcons {
public:
    using Draw = std::function<ui::View(const std::vector<std::string>& apps, double side)>;
    static constexpr double side = 256;       // points
    static constexpr std::size_t limit = 100; // past this the cache starts over

    static LauncherFolderIcons& shared();
    // The drawing of the app-grid plate; the application hands in the dock's.
    void setDraw(Draw draw);

    ui::View icon(const LauncherFolder& folder);
    std::size_t count() const { return cache.size(); }
    void empty() { cache.clear(); }

private:
    LauncherFolderIcons();
    Draw draw;
    std::map<std::string, ui::View> cache;
    Subscription customizationsChanged;
};

} // namespace harbex
