#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Subscription.h"
#include "Platform/LauncherEntries.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex {

class Workspace;

// The badges that apps set on their macOS Dock tiles (unread counts and the
// like), for the dock's app tiles. On a Linux desktop they are read when an app
// publishes one, a window's call for attention changes, an app launches or
// quits or the setting changes. Without the desktop's badges they are read from
// the macOS Dock through Accessibility every 2 s, as a tile's label changes
// without a notice. Whether the macOS Dock is hidden does not matter. Main
// thread; the walk of the macOS Dock runs on "Harbex.badges".
class DockBadges {
public:
    static constexpr double interval = 2.0;  // seconds between reads
    static constexpr double tolerance = 0.5; // seconds

    static DockBadges& shared();
    static void resetShared();

    // The workspace in which the macOS Dock is looked for (Workspace::shared() when none).
    explicit DockBadges(Workspace* workspace = nullptr);
    ~DockBadges();
    DockBadges(const DockBadges&) = delete;
    DockBadges& operator=(const DockBadges&) = delete;

    // Badge text by app bundle path, under the standardized and the
    // link-resolved path of each tile; never empty texts.
    Published<std::map<std::string, std::string>> labels;
    // On a Linux desktop, by the same paths: the progress (0…1) an app shows on
    // its tile, and the apps that ask for the user's attention (their entry's
    // urgent flag, or a window that demands attention).
    Published<std::map<std::string, double>> progress;
    Published<std::set<std::string>> attention;

    // Reads at once, then on every notice of a change for the rest of the run
    // (and every 2 s while the macOS Dock's walk is the source); a second call does nothing.
    void start();
    // One tick: empties the badges while "showBadges" is off, Accessibility
    // is not trusted or the macOS Dock is not running; otherwise hands a walk
    // to the queue unless one is in flight.
    void read();
    // The badge for a tile's id (an app's bundle path), exactly as stored.
    std::optional<std::string> label(const std::string& path) const;
    std::optional<double> progressOf(const std::string& path) const;
    bool asksForAttention(const std::string& path) const;
    bool isReading() const { return reading; }

    // The walk itself: status labels by path of every tile of the Dock's lists.
    static std::map<std::string, std::string> badges(pid_t dockProcess);
    // On a Linux desktop: the badges apps publish, by their desktop entry's path.
    static std::map<std::string, std::string> desktopBadges(const std::map<std::string, LauncherEntryState>& entries);
    static std::map<std::string, double> desktopProgress(const std::map<std::string, LauncherEntryState>& entries);
    static std::set<std::string> desktopAttention(const std::map<std::string, LauncherEntryState>& entries);

    // How the dock's tile draws a badge: its height (and least width) for an
    // icon length, and the number its text changes through (0 for a text that
    // is no number).
    static double badgeSize(double iconLength);
    static double numericValue(const std::string& text);

private:
    void emptyLabels();
    // The apps whose windows ask for attention, by their paths.
    std::set<std::string> windowAttention() const;
    void publishAttention(std::set<std::string> paths);

    Workspace* workspace;
    Timer timer;
    SerialQueue queue{"Harbex.badges"};
    bool reading = false;
    bool started = false;
    Subscription desktopUpdates;
    Subscription windowUpdates;
    Subscription settingUpdates;
    std::vector<Subscription> appUpdates;
    std::shared_ptr<DockBadges*> self = std::make_shared<DockBadges*>(this);
};

} // namespace harbex
