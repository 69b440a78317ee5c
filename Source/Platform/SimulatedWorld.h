#pragma once

#include "Foundation/Expected.h"
#include "Foundation/Geometry.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Signal.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The system permissions the product asks for.
enum class Permission {
    accessibility,
    screenRecording,
    automation,
    fullDiskAccess,
    location,
    bluetooth,
    reminders,
    notifications
};
enum class PermissionStatus { notDetermined, denied, restricted, allowed };

// "accessibility", "screenRecording", … and back; nullopt for an unknown word.
std::string_view permissionName(Permission permission);
std::optional<Permission> permissionNamed(std::string_view name);
std::string_view permissionStatusName(PermissionStatus status);
std::optional<PermissionStatus> permissionStatusNamed(std::string_view name);

struct Display {
    int id = 0;
    std::string name;
    Rect frame;       // points, in the global space of the first display
    double scale = 1; // pixels per point
    bool isMain = false;
    bool isBuiltIn = false; // the machine's own screen, not an external display
};

// One tile of the macOS Dock as Accessibility shows it.
struct DockTileElement {
    std::optional<std::string> url;         // "AXURL": a file URL, or a (resolved) path
    std::optional<std::string> statusLabel; // "AXStatusLabel": the badge an app set on its tile
};

// One child of the macOS Dock's application element: a list of tiles.
struct DockListElement {
    std::string role = "AXList"; // "AXRole"
    std::optional<Rect> frame;   // "AXPosition" and "AXSize": points, origin at the top left of the first display
    std::vector<DockTileElement> tiles;
};

// The one in-memory world that the simulated backends share: what runs at start,
// displays, permissions, seeded preferences and what the simulated system did
// (restarts of the macOS Dock). Tests set it up in code; the application seeds it
// from the world file next to the system root. Safe to use from any thread.
class SimulatedWorld {
public:
    static SimulatedWorld& shared();

    SimulatedWorld() = default;
    SimulatedWorld(const SimulatedWorld&) = delete;
    SimulatedWorld& operator=(const SimulatedWorld&) = delete;

    // Back to an empty world: nothing running, no displays, every permission not determined.
    void reset();
    // Reads a world file (JSON). Paths in it are Mac paths; they are resolved here.
    // On failure the world stays as it was.
    Status load(const std::string& worldFile);
    // Loads SystemPaths::worldFile() when there is one (the application does this
    // at start, then Workspace::startWorld()); no world file leaves the world empty.
    Status loadDefault();

    // Apps (resolved bundle paths) that the workspace starts when the world starts,
    // and the one that comes forward last.
    std::vector<std::string> runningAtStart() const;
    std::optional<std::string> frontmostAtStart() const;
    void setRunningAtStart(std::vector<std::string> bundlePaths, std::optional<std::string> frontmost = std::nullopt);

    std::vector<Display> displays() const;
    void setDisplays(std::vector<Display> displays);

    PermissionStatus permission(Permission permission) const;
    // Automation is granted per target app, by bundle identifier.
    PermissionStatus automation(const std::string& bundleIdentifier) const;
    void setPermission(Permission permission, PermissionStatus status);
    void setAutomation(const std::string& bundleIdentifier, PermissionStatus status);
    // What the user answers when a permission that is not determined is requested.
    PermissionStatus requestAnswer() const;
    void setRequestAnswer(PermissionStatus answer);
    // Location services for the whole machine.
    bool locationServicesEnabled() const;
    void setLocationServicesEnabled(bool enabled);

    // Values that preferences domains start with when their file does not exist yet.
    std::map<std::string, PlistValue::Dictionary> preferenceSeeds() const;
    void setPreferenceSeeds(std::string domain, PlistValue::Dictionary values);

    // Canned output of system tools that Linux lacks ("/usr/sbin/system_profiler
    // SPBluetoothDataType -json" → text), keyed by the whole command line joined with spaces.
    std::optional<std::string> toolOutput(const std::string& commandLine) const;
    void setToolOutput(std::string commandLine, std::string output);

    // What Accessibility reads of the macOS Dock: its lists of tiles, their
    // frames and the apps' badges (the world file's "dockElements").
    std::vector<DockListElement> dockElements() const;
    void setDockElements(std::vector<DockListElement> elements);
    // Software-update feeds by address: the feed's text (a JSON array of builds,
    // see SoftwareUpdater.h) as a fetch of that address would give it; none
    // when the address does not answer.
    std::optional<std::string> updateFeed(const std::string& address) const;
    void setUpdateFeed(std::string address, std::optional<std::string> text);
    // The operating system's version that update requirements are compared
    // with ("15.5"); "15.0" unless the world says otherwise.
    std::string systemVersion() const;
    void setSystemVersion(std::string version);

    // Bluetooth accessories and their batteries (the world file's "accessories":
    // a JSON array of objects, kept as text for the battery sources to read).
    std::string accessories() const;
    void setAccessories(std::string json);

    // Restarts of the macOS Dock ("/usr/bin/killall Dock").
    int dockRestartCount() const;
    void recordDockRestart();

    // The name of the Wi-Fi network the machine is on; none when it is on none.
    // (The world file's "wifiNetwork".) Whether an app may read it is the
    // location permission's business, not the world's.
    std::optional<std::string> wifiNetwork() const;
    void setWifiNetwork(std::optional<std::string> name);

    // Announces a permission change (also for automation) on the changing thread.
    Signal<Permission> permissionChanged;
    Signal<> dockRestarted;
    // Displays were connected, removed or rearranged (setDisplays), on the changing thread.
    Signal<> displaysChanged;
    // The accessory list changed (setAccessories with a different list), on the changing thread.
    Signal<> accessoriesChanged;

private:
    mutable std::mutex mutex;
    std::vector<std::string> running;
    std::optional<std::string> frontmost;
    std::vector<Display> displayList;
    std::map<Permission, PermissionStatus> permissions;
    std::map<std::string, PermissionStatus> automationTargets;
    PermissionStatus answer = PermissionStatus::allowed;
    bool locationServices = true;
    std::map<std::string, PlistValue::Dictionary> seeds;
    std::map<std::string, std::string> toolOutputs;
    std::vector<DockListElement> dockLists;
    std::map<std::string, std::string> updateFeeds;
    std::string osVersion = defaultSystemVersion;
    static constexpr const char* defaultSystemVersion = "15.0";
    int dockRestarts = 0;
    std::optional<std::string> wifi;
    std::string accessoryList = "[]";
};

} // namespace harbex
