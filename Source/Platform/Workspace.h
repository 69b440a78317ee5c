#pragma once

#include "Foundation/Expected.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Process.h"
#include "Foundation/Published.h"
#include "Platform/AppBundle.h"
#include "Platform/RunningApplication.h"
#include "Platform/WorkspaceNotification.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class WindowServer;
class WaylandToplevels;
class X11Desktop;
struct WindowRequests;
struct DesktopEntry;
struct X11Window;
struct X11Snapshot;

struct OpenConfiguration {
    bool activates = true;
    std::vector<std::string> arguments; // passed to a newly started app
    // A desktop entry's action ("[Desktop Action id]") to start in place of
    // its main command; it starts even while the app runs, as a launcher's does.
    std::string desktopAction;
};

// The running application (or none) and an error (or none), on the main thread.
using OpenCompletion = std::function<void(RunningApplicationRef, std::optional<Error>)>;

// A file or URL that the workspace was asked to open.
struct OpenedItem {
    std::string item;                       // a path or a URL as given
    std::optional<std::string> application; // the app asked to open it, if one was named
};

// What stands for a file's icon: an image when the file is an app bundle with
// one, otherwise the name of a generic symbol the UI draws ("folder", "doc",
// "app", "trash", "trash.full", "externaldrive").
struct FileIcon {
    std::optional<BundleIcon> image;
    std::string symbol;
};

// Running applications, their notifications, opening apps, files and URLs,
// icons and the Trash. On Linux an app is opened by starting its bundle's
// executable as a real child process; hiding and activating change the
// simulated state. Main thread only (process exits are noticed on a thread of
// their own and reported through the main queue).
class Workspace {
public:
    static Workspace& shared();

    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    NotificationCenter notificationCenter;
    // In launch order; an app joins at will-launch and leaves at did-terminate.
    Published<std::vector<RunningApplicationRef>> runningApplications;

    RunningApplicationRef frontmostApplication() const;
    RunningApplicationRef runningApplication(pid_t pid) const;
    std::vector<RunningApplicationRef> runningApplicationsWithIdentifier(const std::string& bundleIdentifier) const;

    // Opens the app at the bundle path (a Mac path or a resolved one). A running
    // instance is reused (and activated when asked); otherwise the executable
    // starts and the workspace reports will-launch, then did-launch, and answers.
    void openApplication(const std::string& bundlePath, const OpenConfiguration& configuration,
                         OpenCompletion completion);
    // Opens files or URLs, with the named app when one is given (it is started
    // with them as arguments). Without an app, each opens with the desktop's
    // default app for its type while `opensWithDesktopDefaults` is on, and is
    // only recorded otherwise (tests).
    void open(const std::vector<std::string>& items, const std::optional<std::string>& applicationPath,
              const OpenConfiguration& configuration, OpenCompletion completion);
    bool open(const std::string& item);
    const std::vector<OpenedItem>& openedItems() const { return opened; }
    // Shows the item selected in the desktop's file manager (its folder opened
    // where the file manager cannot select) while `opensWithDesktopDefaults` is
    // on; otherwise asks the simulated Finder.
    void reveal(const std::string& path);
    // Set by the running application; tests leave it off and read openedItems().
    bool opensWithDesktopDefaults = false;

    bool activate(const RunningApplicationRef& app);
    bool hide(const RunningApplicationRef& app);
    bool unhide(const RunningApplicationRef& app);
    // SIGTERM to the app's process; the did-terminate follows its exit.
    bool terminate(const RunningApplicationRef& app);
    // SIGKILL.
    bool forceTerminate(const RunningApplicationRef& app);

    FileIcon icon(const std::string& path) const;

    // Moves an item into the desktop's trash (its volume's), with the record a
    // file manager puts it back from, renaming it the way the Mac does when the
    // Trash already holds that name. Answers where it went.
    Expected<std::string> moveToTrash(const std::string& path);

    // The simulated system's own events.
    void postDidUnmount(const std::string& volumePath);
    // Volumes of the simulated system are folders in the system root's
    // "/Volumes". Mounting makes the volume's folder (what a test put there
    // stays) and posts did-mount; renaming moves the folder and posts
    // did-rename-volume. A name is one path component. Both answer the
    // volume's path.
    Expected<std::string> mountVolume(const std::string& name);
    Expected<std::string> renameVolume(const std::string& oldName, const std::string& newName);
    void postActiveSpaceDidChange();
    void postDidWake();
    void postWillPowerOff();

    // While on, an app that is opened is answered but does not come forward by
    // itself, as a busy app may ignore the request; asking it to activate
    // still works. Tests use it to see what the dock does meanwhile.
    bool holdsBackOpenActivation = false;

    // An app without a process, for tests and the world's system apps.
    RunningApplicationRef addSimulatedApplication(const std::string& bundlePath, bool activates = false);

    // Starts the world's apps that run at start and brings its frontmost forward.
    void startWorld();
    // Ends every process this workspace started (tests, and quitting the demo world).
    void terminateAllStartedApplications();

    // ---- The Linux desktop ----
    // Apps are desktop entries: the entry's ".desktop" path stands where a
    // bundle path does and its desktop file id for the bundle identifier. The
    // running apps are the processes behind the window manager's windows,
    // followed through `desktop`, whose windows also fill `server`. Main thread.
    void followDesktop(std::shared_ptr<X11Desktop> desktop, WindowServer& server);
    // On a Wayland desktop whose compositor lists its windows, they stand for
    // the window manager's: each app id's windows are the windows of its process.
    void followDesktop(std::shared_ptr<WaylandToplevels> toplevels, WindowServer& server);
    bool followsDesktop() const { return desktopState != nullptr; }
    // One reading of the window manager; the follower posts them, tests call it.
    void applyDesktop(const X11Snapshot& snapshot);
    // "Quit" asks the app's windows to close; a process still running this
    // long afterwards without any window left is sent SIGTERM.
    static constexpr double quitGrace = 3.0; // seconds
    // A launched app that shows no window and sends no startup notification
    // counts as launched after this long.
    static constexpr double launchFeedbackLimit = 15.0; // seconds

private:
    RunningApplicationRef makeApplication(const std::string& bundlePath, const AppBundle& bundle, pid_t pid,
                                          bool simulated);
    void launchStarted(const RunningApplicationRef& app, bool activates, OpenCompletion completion);
    void processEnded(pid_t pid);
    void terminated(const RunningApplicationRef& app);
    void setActive(const RunningApplicationRef& app);
    void post(const char* name, const RunningApplicationRef& app);
    void postLater(std::function<void()> work);
    void reapWhenEnded(RunningProcess process);

    struct DesktopState;
    struct DesktopIdentity {
        std::string bundlePath;
        std::optional<std::string> identifier;
        std::string name;
        std::string executable;
        std::string key; // the processes of one app share it
    };
    std::optional<DesktopIdentity> identifyOnDesktop(pid_t pid, const std::vector<const X11Window*>& windows);
    std::map<pid_t, pid_t> appsOfProcesses(DesktopState& state, const std::vector<pid_t>& processes,
                                           const std::map<pid_t, std::vector<const X11Window*>>& byPid,
                                           std::map<pid_t, DesktopIdentity>& newApps);
    pid_t leaderOnDesktop(const DesktopState& state, const std::string& key,
                          const std::map<pid_t, DesktopIdentity>& newApps) const;
    void completeStartups(DesktopState& state, const std::vector<std::string>& completed);
    void applyAppWindows(DesktopState& state, pid_t pid, const std::vector<const X11Window*>& windows,
                         std::optional<std::uint32_t> active, const std::map<pid_t, DesktopIdentity>& newApps);
    RunningApplicationRef addAppFoundOnDesktop(DesktopState& state, pid_t pid, const DesktopIdentity& identity);
    void openDesktopApplication(const std::string& entryPath, const std::vector<std::string>& items,
                                const OpenConfiguration& configuration, OpenCompletion completion);
    Expected<RunningApplicationRef> launchDesktopCommand(const std::string& entryPath, const DesktopEntry& entry,
                                                         const std::string& program,
                                                         const std::vector<std::string>& arguments,
                                                         std::map<std::string, std::string>& environment,
                                                         const std::string& folder, bool activates);
    void endLaunchAfterLimit(const RunningApplicationRef& app);
    bool openWithDesktopDefault(const std::string& item);
    void finishLaunching(const RunningApplicationRef& app);
    // Tells the window manager that the launches of this process are over.
    void endStartups(pid_t pid);
    void checkDesktopProcesses();
    void regroupDesktop();
    std::vector<std::uint32_t> desktopWindows(pid_t pid) const;
    bool activateOnDesktop(const RunningApplicationRef& app);
    bool quitOnDesktop(const RunningApplicationRef& app);
    WindowRequests desktopRequests() const;
    std::function<void(X11Snapshot)> desktopDelivery();

    std::shared_ptr<Workspace*> self;
    std::vector<OpenedItem> opened;
    std::vector<pid_t> started;
    // Recently active apps, newest last, so that a hidden or quit app hands the front back.
    std::vector<std::weak_ptr<RunningApplication>> activationOrder;
    pid_t nextSimulatedPid = 0;
    std::shared_ptr<DesktopState> desktopState;
};

} // namespace harbex
