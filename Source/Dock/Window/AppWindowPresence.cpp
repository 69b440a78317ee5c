/*
 * Judges from window facts whether an app shows something a user would call a window, and finds
 * out whether an off-screen window is put away. The second question combines the window's Spaces,
 * the current Spaces and the app's minimized windows, the last two held in caches for one second.
 * The cache lock is released while the window server or Accessibility is asked, so two threads may
 * read at once and the later write stands.
 */
#include "Dock/Window/AppWindowPresence.h"

#include "Foundation/MainQueue.h"
#include "Platform/AppAccessibility.h"
#include "Platform/WindowServer.h"

#include <cmath>
#include <map>
#include <mutex>

namespace harbex {

bool AppWindowPresence::hasUserWindow(const std::vector<Window>& windows, bool titlesAvailable) {
    for (const auto& window : windows) {
        // With a known size, 120 by 80 passes and 119 by 300 does not.
        const bool sized = !window.sizeKnown || (!std::isnan(window.width) && !std::isnan(window.height) &&
                                                 window.width >= 120 && window.height >= 80);
        const bool qualifies = window.layer == 0 && !std::isnan(window.alpha) && window.alpha > 0.05 && sized;
        if (!qualifies)
            continue;
        if (window.isOnScreen)
            return true;
        if (window.isPutAway)
            continue;
        // An off-screen window needs a title to count, unless titles cannot be read, when a
        // missing one proves nothing.
        if (!titlesAvailable || (window.title && !window.title->empty()))
            return true;
    }
    return false;
}

namespace WindowSpaces {

namespace {
constexpr double cacheLifetime = 1; // seconds
// Entries stop being served after 1 s, but are removed from 5 s on, and just when more than 64
// apps are held.
constexpr double pruneAge = 5;      // seconds
constexpr std::size_t pruneAbove = 64;

struct Caches {
    std::mutex lock;
    std::optional<std::pair<std::set<std::uint64_t>, double>> spaces;
    std::map<pid_t, std::pair<std::set<std::uint32_t>, double>> minimized;
};
Caches& caches() {
    static Caches shared;
    return shared;
}
double now() { return MainQueue::shared().now().secondsSince1970; }
} // namespace

std::set<std::uint64_t> currentSpaces() {
    auto& c = caches();
    {
        std::lock_guard guard(c.lock);
        if (c.spaces && now() - c.spaces->second < cacheLifetime)
            return c.spaces->first;
    }
    auto& server = WindowServer::shared();
    const auto functions = server.privateFunctions();
    // Nothing is cached here, so the next call checks the functions again.
    if (!functions.mainConnection || !functions.managedDisplaySpaces)
        return {};
    auto spaces = server.currentSpaces();
    std::lock_guard guard(c.lock);
    c.spaces = {spaces, now()};
    return spaces;
}

std::set<std::uint32_t> minimizedWindows(pid_t pid) {
    auto& c = caches();
    {
        std::lock_guard guard(c.lock);
        if (auto it = c.minimized.find(pid); it != c.minimized.end() && now() - it->second.second < cacheLifetime)
            return it->second.first;
    }
    auto& ax = AppAccessibility::shared();
    std::set<std::uint32_t> ids;
    for (const auto& window : ax.windows(pid).value_or(std::vector<AXElement>{})) {
        if (ax.isMinimized(window) != true)
            continue;
        if (auto id = ax.windowNumber(window))
            ids.insert(*id);
    }
    std::lock_guard guard(c.lock);
    const double at = now();
    c.minimized[pid] = {ids, at};
    // The entry just written has age 0, so it survives the pruning.
    if (c.minimized.size() > pruneAbove)
        std::erase_if(c.minimized, [at](const auto& entry) { return at - entry.second.second >= pruneAge; });
    return ids;
}

bool isPutAway(std::uint32_t id, pid_t pid) {
    auto& server = WindowServer::shared();
    const auto functions = server.privateFunctions();
    if (!AppAccessibility::shared().isTrusted() || !functions.mainConnection || !functions.spacesForWindows)
        return false;
    const auto current = currentSpaces();
    // Whatever cannot be found out gives false, meaning not put away.
    if (current.empty())
        return false;
    auto window = server.window(id);
    if (!window || window->spaces.empty())
        return false;
    bool onCurrent = false;
    for (auto space : window->spaces)
        onCurrent = onCurrent || current.contains(space);
    if (!onCurrent)
        return false;
    // Asked last, since a cold cache means querying each of the app's windows.
    return !minimizedWindows(pid).contains(id);
}

void forgetCaches() {
    auto& c = caches();
    std::lock_guard guard(c.lock);
    c.spaces.reset();
    c.minimized.clear();
}

} // namespace WindowSpaces

} // namespace harbex
