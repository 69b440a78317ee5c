// The workspace on a Linux desktop: apps are desktop entries, the running apps
// are the processes behind the window manager's windows.
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/DesktopApps.h"
#include "Platform/DesktopFiles.h"
#include "Platform/DesktopIcons.h"
#include "Platform/DesktopSettingsPages.h"
#include "Platform/FileManager.h"
#include "Platform/SystemPaths.h"
#include "Platform/TerminalOpener.h"
#include "Platform/WaylandToplevels.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Platform/X11Desktop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace harbex {

namespace {

const Log& desktopWorkspaceLog() {
    static const Log desktopLog = Log::make("Workspace");
    return desktopLog;
}

Workspace* workspaceOf(const std::weak_ptr<Workspace*>& owner) {
    auto self = owner.lock();
    return self ? *self : nullptr;
}

// Numbers each launch's startup notification id.
int nextLaunchNumber() {
    static std::atomic<int> launches{0};
    return ++launches;
}

// Seconds: how often apps found on screen are checked for having ended where
// the kernel can't tell of each end (no pidfd_open).
constexpr double processCheckInterval = 2.0;

int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Tells when a process not started by us ends: each is followed through a
// pidfd, which becomes readable as the process ends, on a thread of its own
// that sleeps until one does. `ended` runs on that thread.
class ProcessEndWatch {
public:
    explicit ProcessEndWatch(std::function<void()> ended)
        : ended(std::move(ended)), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ProcessEndWatch() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        poke();
        if (thread.joinable())
            thread.join();
        for (const auto& [pid, fd] : watched)
            ::close(fd);
        if (wake >= 0)
            ::close(wake);
    }
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    // Follows exactly these processes from now; false when one of them can't be
    // followed (no pidfd_open, or the watch itself failed), so that the caller looks.
    bool follow(const std::set<pid_t>& pids) {
        if (wake < 0)
            return pids.empty();
        bool all = true;
        {
            std::lock_guard lock(mutex);
            for (auto it = watched.begin(); it != watched.end();) {
                if (pids.contains(it->first)) {
                    ++it;
                    continue;
                }
                ::close(it->second);
                it = watched.erase(it);
            }
            for (pid_t pid : pids) {
                if (watched.contains(pid))
                    continue;
                const int fd = openProcessDescriptor(pid);
                if (fd < 0) {
                    all = false;
                    continue;
                }
                watched.emplace(pid, fd);
            }
            if (!thread.joinable() && !watched.empty())
                thread = std::thread([this] { run(); });
        }
        poke();
        return all;
    }

private:
    void poke() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    }

    void run() {
        for (;;) {
            std::vector<pollfd> fds{{wake, POLLIN, 0}};
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                for (const auto& [pid, fd] : watched)
                    fds.push_back({fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto read = ::read(wake, &count, sizeof count);
            }
            bool anyEnded = false;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                for (std::size_t i = 1; i < fds.size(); ++i) {
                    if (!fds[i].revents)
                        continue;
                    anyEnded = true;
                    // Not watched again: the next check lets the ended process go.
                    for (auto it = watched.begin(); it != watched.end(); ++it) {
                        if (it->second == fds[i].fd) {
                            ::close(it->second);
                            watched.erase(it);
                            break;
                        }
                    }
                }
            }
            if (anyEnded)
                ended();
        }
    }

    std::function<void()> ended;
    int wake = -1;
    std::mutex mutex;
    std::map<pid_t, int> watched; // guarded by mutex
    bool stopping = false;        // guarded by mutex
    std::thread thread;
};

std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

std::string executableOfProcess(pid_t pid) {
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : target.string();
}

// A process that has ended but is not yet reaped by its parent counts as ended.
bool processAlive(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    auto stat = FileSystem::readFile("/proc/" + std::to_string(pid) + "/stat", 512);
    if (!stat)
        return true;
    const auto close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] != 'Z';
}

// The user's terminal running `command`: $TERMINAL, else the first one installed.
std::optional<std::vector<std::string>> inTerminal(const std::vector<std::string>& command) {
    std::vector<std::string> names;
    if (const char* preferred = std::getenv("TERMINAL"); preferred && *preferred)
        names.emplace_back(preferred);
    names.insert(names.end(), TerminalOpener::candidates().begin(), TerminalOpener::candidates().end());
    for (const auto& name : names) {
        auto terminal = DesktopApps::findProgram(name);
        if (!terminal)
            continue;
        const std::string program = FileSystem::lastPathComponent(*terminal);
        std::vector<std::string> wrapped{*terminal};
        wrapped.emplace_back(program == "gnome-terminal" || program == "kgx" ? "--" : "-e");
        wrapped.insert(wrapped.end(), command.begin(), command.end());
        return wrapped;
    }
    return std::nullopt;
}

// A value of a startup notification message, quoted where it must be.
std::string startupValue(const std::string& value) {
    if (!value.empty() && value.find_first_of(" \"\\") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The "new:" message that announces a launch to the window manager.
std::string startupMessage(const DesktopEntry& entry, const std::string& id, const std::string& program) {
    std::string message = "new: ID=" + startupValue(id) + " NAME=" + startupValue(entry.name) +
                          " SCREEN=0 BIN=" + startupValue(FileSystem::lastPathComponent(program)) +
                          " DESCRIPTION=" + startupValue("Starting " + entry.name) +
                          " APPLICATION_ID=" + startupValue(entry.path);
    if (entry.icon)
        message += " ICON=" + startupValue(*entry.icon);
    if (entry.startupWMClass)
        message += " WMCLASS=" + startupValue(*entry.startupWMClass);
    return message;
}

} // namespace

// Snapshots arrive on the follower's thread; the main queue takes the latest.
struct DesktopMailbox {
    std::mutex mutex;
    std::optional<X11Snapshot> latest;
    bool posted = false;
};

struct Workspace::DesktopState {
    std::shared_ptr<X11Desktop> x11;
    std::shared_ptr<WaylandToplevels> wayland;
    WindowServer* server = nullptr;
    std::shared_ptr<DesktopMailbox> mailbox = std::make_shared<DesktopMailbox>();
    std::map<std::string, pid_t> startups;                    // startup id → the process launched with it
    std::set<std::string> announced;                          // the startup ids told to the window manager
    std::set<pid_t> activateOnWindow;                         // launched apps that come forward with their first window
    std::map<pid_t, std::vector<std::uint32_t>> windowsByPid; // each app's windows, front to back
    std::map<pid_t, std::uint32_t> focused;                   // the focused window last told to the server
    std::map<pid_t, pid_t> members;                           // further processes of an app → its process
    std::map<pid_t, std::string> appKeys;                     // what tells the apps found on screen apart
    std::optional<X11Snapshot> lastShot;
    TaskHandle processCheck;
    std::unique_ptr<ProcessEndWatch> processEnds;

    ~DesktopState() {
        processCheck.cancel();
        processEnds.reset();
        if (x11)
            x11->stop();
        if (wayland)
            wayland->stop();
        if (server) {
            server->setRequests({});
            server->setFramesKnown(true);
        }
    }
};

void Workspace::followDesktop(std::shared_ptr<X11Desktop> desktop, WindowServer& server) {
    assertMainThread();
    desktopState = std::make_shared<DesktopState>();
    desktopState->server = &server;
    desktopState->x11 = desktop;
    if (desktop) {
        std::weak_ptr<X11Desktop> weakDesktop = desktop;
        auto request = [weakDesktop](void (X11Desktop::*action)(std::uint32_t)) {
            return [weakDesktop, action](std::uint32_t window) {
                if (auto x11 = weakDesktop.lock())
                    (x11.get()->*action)(window);
            };
        };
        auto active = [weakDesktop]() -> std::optional<std::uint32_t> {
            auto x11 = weakDesktop.lock();
            return x11 ? x11->activeWindow() : std::nullopt;
        };
        auto moveResize = [weakDesktop](std::uint32_t window, Rect frame) {
            if (auto x11 = weakDesktop.lock())
                x11->moveResize(window, frame);
        };
        server.setRequests({request(&X11Desktop::activate), request(&X11Desktop::minimize),
                            request(&X11Desktop::unminimize), request(&X11Desktop::close), active, moveResize});
        desktop->start(desktopDelivery());
    }
    checkDesktopProcesses();
}

// Hands a follower's snapshots (on its thread) to the main queue, which applies the latest.
std::function<void(X11Snapshot)> Workspace::desktopDelivery() {
    std::weak_ptr<Workspace*> weak = self;
    auto mailbox = desktopState->mailbox;
    return [weak, mailbox](X11Snapshot shot) {
        std::lock_guard lock(mailbox->mutex);
        if (mailbox->latest) {
            // Completions of an unread snapshot are not lost to a newer one.
            auto& earlier = mailbox->latest->completedStartups;
            shot.completedStartups.insert(shot.completedStartups.begin(), earlier.begin(), earlier.end());
        }
        mailbox->latest = std::move(shot);
        if (mailbox->posted)
            return;
        mailbox->posted = true;
        MainQueue::shared().post([weak, mailbox] {
            std::optional<X11Snapshot> next;
            {
                std::lock_guard lock(mailbox->mutex);
                next = std::exchange(mailbox->latest, std::nullopt);
                mailbox->posted = false;
            }
            Workspace* workspace = workspaceOf(weak);
            if (workspace && next && workspace->desktopState)
                workspace->applyDesktop(*next);
        });
    };
}

void Workspace::followDesktop(std::shared_ptr<WaylandToplevels> toplevels, WindowServer& server) {
    assertMainThread();
    desktopState = std::make_shared<DesktopState>();
    desktopState->server = &server;
    desktopState->wayland = toplevels;
    std::weak_ptr<WaylandToplevels> weakToplevels = toplevels;
    auto request = [weakToplevels](void (WaylandToplevels::*action)(std::uint32_t)) {
        return [weakToplevels, action](std::uint32_t window) {
            if (auto wayland = weakToplevels.lock())
                (wayland.get()->*action)(window);
        };
    };
    auto active = [weakToplevels]() -> std::optional<std::uint32_t> {
        auto wayland = weakToplevels.lock();
        return wayland ? wayland->activeWindow() : std::nullopt;
    };
    // Neither protocol moves a window: a window's frame stays the compositor's to choose.
    server.setRequests({request(&WaylandToplevels::activate),
                        request(&WaylandToplevels::minimize),
                        request(&WaylandToplevels::unminimize),
                        request(&WaylandToplevels::close),
                        active,
                        {}});
    server.setFramesKnown(toplevels->givesPlaces());
    toplevels->start([deliver = desktopDelivery()](std::vector<WaylandToplevel> list) {
        deliver(WaylandToplevels::snapshotOf(list));
    });
    checkDesktopProcesses();
}

WindowRequests Workspace::desktopRequests() const {
    if (!desktopState || !desktopState->server)
        return {};
    return desktopState->server->requests();
}

std::vector<std::uint32_t> Workspace::desktopWindows(pid_t pid) const {
    if (!desktopState)
        return {};
    auto it = desktopState->windowsByPid.find(pid);
    return it == desktopState->windowsByPid.end() ? std::vector<std::uint32_t>{} : it->second;
}

// Which app a process's windows belong to: the launch whose startup id a
// window carries, else the entry that names its class or program, else its
// program alone. None for a window of another machine or a process we may not see.
std::optional<Workspace::DesktopIdentity> Workspace::identifyOnDesktop(pid_t pid,
                                                                       const std::vector<const X11Window*>& windows) {
    auto& state = *desktopState;
    DesktopIdentity identity;
    for (const auto* window : windows) {
        auto launched = state.startups.find(window->startupID);
        if (window->startupID.empty() || launched == state.startups.end())
            continue;
        if (auto origin = runningApplication(launched->second); origin && origin->bundle) {
            identity.bundlePath = *origin->bundle;
            identity.identifier = origin->identifier;
            identity.name = origin->name.value_or("");
        }
    }
    identity.executable = executableOfProcess(pid);
    if (!identity.bundlePath.empty())
        return identity;
    const X11Window& front = *windows.front();
    if (const DesktopApp* known = DesktopApps::shared()->appForWindow(front.applicationID, front.wmClass,
                                                                      front.wmInstance, identity.executable)) {
        identity.bundlePath = FileSystem::standardizedPath(known->entry.path);
        identity.identifier = known->entry.id;
        identity.name = known->entry.name;
        return identity;
    }
    if (identity.executable.empty())
        return std::nullopt;
    identity.bundlePath = identity.executable;
    identity.name = front.wmClass.empty() ? FileSystem::lastPathComponent(identity.executable) : front.wmClass;
    // Without an entry naming its icon, the app is drawn with the one its window gives itself.
    for (const auto* window : windows) {
        auto icon = state.x11 ? state.x11->icon(window->id) : std::nullopt;
        if (icon) {
            DesktopIcons::setWindowIcon(identity.bundlePath, *icon);
            break;
        }
    }
    // One interpreter runs many programs: without an entry, the class tells them apart.
    identity.key = identity.bundlePath + "\n" + front.wmClass;
    return identity;
}

namespace {

// The app windows of each process but our own.
struct DesktopProcessWindows {
    std::map<pid_t, std::vector<const X11Window*>> byPid;
    std::vector<pid_t> processes; // in the order their front window stands
};

DesktopProcessWindows appWindowsByProcess(const X11Snapshot& shot) {
    const pid_t own = ::getpid();
    DesktopProcessWindows grouped;
    for (const auto& window : shot.windows) {
        if (!window.isAppWindow || window.pid <= 0 || window.pid == own)
            continue;
        if (!grouped.byPid.contains(window.pid))
            grouped.processes.push_back(window.pid);
        grouped.byPid[window.pid].push_back(&window);
    }
    return grouped;
}

// The window server's copy of one window of the app known by `pid`.
SimulatedWindow mirroredWindow(const X11Window& window, pid_t pid, const X11Snapshot& shot) {
    SimulatedWindow mirrored;
    mirrored.id = window.id;
    mirrored.pid = pid;
    mirrored.bounds = window.frame;
    mirrored.title = window.title;
    mirrored.minimized = window.minimized;
    mirrored.fullScreen = window.fullScreen;
    mirrored.demandsAttention = window.demandsAttention;
    const bool everywhere = window.desktop == 0xFFFFFFFF;
    mirrored.isOnScreen = !window.minimized && (everywhere || window.desktop == shot.currentDesktop);
    mirrored.spaces = {std::uint64_t(everywhere ? shot.currentDesktop : window.desktop) + 1};
    return mirrored;
}

// The windows of each app, gathered from all of its processes.
struct DesktopAppWindows {
    std::vector<SimulatedWindow> mirrored;
    std::map<pid_t, std::vector<const X11Window*>> byApp;
    std::vector<pid_t> order; // apps in the order their front window stands
};

DesktopAppWindows windowsOfApps(const X11Snapshot& shot, const std::map<pid_t, pid_t>& appOf) {
    DesktopAppWindows apps;
    for (const auto& window : shot.windows) {
        auto owner = appOf.find(window.pid);
        if (!window.isAppWindow || owner == appOf.end())
            continue;
        const pid_t pid = owner->second;
        apps.mirrored.push_back(mirroredWindow(window, pid, shot));
        if (!apps.byApp.contains(pid))
            apps.order.push_back(pid);
        apps.byApp[pid].push_back(&window);
    }
    return apps;
}

// The window an app's focus rests on: the active one, else its front window not minimised.
std::optional<std::uint32_t> focusedWindowOf(const std::vector<const X11Window*>& windows,
                                             std::optional<std::uint32_t> active) {
    std::optional<std::uint32_t> focus;
    for (const auto* window : windows) {
        if (active == window->id || (!focus && !window->minimized))
            focus = window->id;
    }
    return focus;
}

} // namespace

void Workspace::applyDesktop(const X11Snapshot& shot) {
    assertMainThread();
    if (!desktopState)
        return;
    auto& state = *desktopState;
    if (!state.lastShot || &*state.lastShot != &shot)
        state.lastShot = shot;

    auto processWindows = appWindowsByProcess(shot);
    std::map<pid_t, DesktopIdentity> newApps; // apps first seen now, by their process
    const auto appOf = appsOfProcesses(state, processWindows.processes, processWindows.byPid, newApps);

    auto apps = windowsOfApps(shot, appOf);
    if (state.server) {
        state.server->setCurrentSpaces({std::uint64_t(shot.currentDesktop) + 1});
        state.server->sync(std::move(apps.mirrored));
    }
    completeStartups(state, shot.completedStartups);

    state.windowsByPid.clear();
    for (pid_t pid : apps.order)
        applyAppWindows(state, pid, apps.byApp[pid], shot.active, newApps);

    RunningApplicationRef front;
    if (shot.active) {
        for (const auto& [pid, windows] : apps.byApp) {
            for (const auto* window : windows) {
                if (window->id == *shot.active)
                    front = runningApplication(pid);
            }
        }
    }
    if (front != frontmostApplication())
        setActive(front);
    checkDesktopProcesses();
}

// One app often runs as several processes (a second xterm started from a
// shell): their windows are the windows of the app that showed first. Gives
// each process the process its app is known by; apps first seen now go to `newApps`.
std::map<pid_t, pid_t> Workspace::appsOfProcesses(DesktopState& state, const std::vector<pid_t>& processes,
                                                  const std::map<pid_t, std::vector<const X11Window*>>& byPid,
                                                  std::map<pid_t, DesktopIdentity>& newApps) {
    std::map<pid_t, pid_t> appOf; // process → the process the app is known by
    std::erase_if(state.members, [&](const auto& member) {
        auto leader = runningApplication(member.second);
        return !leader || leader->terminated || !byPid.contains(member.first);
    });
    for (pid_t pid : processes) {
        if (runningApplication(pid)) {
            appOf[pid] = pid;
            continue;
        }
        if (auto member = state.members.find(pid); member != state.members.end()) {
            appOf[pid] = member->second;
            continue;
        }
        // The windows of a process that ended linger until the window manager lets them go.
        auto identity = processAlive(pid) ? identifyOnDesktop(pid, byPid.at(pid)) : std::nullopt;
        if (!identity)
            continue;
        if (identity->key.empty())
            identity->key = identity->bundlePath;
        pid_t leader = leaderOnDesktop(state, identity->key, newApps);
        if (!leader) {
            leader = pid;
            newApps.emplace(pid, std::move(*identity));
        } else {
            state.members[pid] = leader;
        }
        appOf[pid] = leader;
    }
    return appOf;
}

// The process of the app, running or first seen now, whose processes share `key`; 0 for none.
pid_t Workspace::leaderOnDesktop(const DesktopState& state, const std::string& key,
                                 const std::map<pid_t, DesktopIdentity>& newApps) const {
    pid_t leader = 0;
    for (const auto& app : runningApplications.get()) {
        if (app->simulated || app->terminated || !app->bundle)
            continue;
        auto known = state.appKeys.find(app->pid);
        if ((known == state.appKeys.end() ? *app->bundle : known->second) == key) {
            leader = app->pid;
            break;
        }
    }
    for (auto it = newApps.begin(); !leader && it != newApps.end(); ++it) {
        if (it->second.key == key)
            leader = it->first;
    }
    return leader;
}

void Workspace::completeStartups(DesktopState& state, const std::vector<std::string>& completed) {
    for (const auto& id : completed) {
        auto found = state.startups.find(id);
        if (found == state.startups.end())
            continue;
        if (auto app = runningApplication(found->second))
            finishLaunching(app);
        state.announced.erase(found->first);
        state.startups.erase(found);
    }
}

// Brings one app in line with its windows: found, launched, hidden or shown, focused.
void Workspace::applyAppWindows(DesktopState& state, pid_t pid, const std::vector<const X11Window*>& windows,
                                std::optional<std::uint32_t> active, const std::map<pid_t, DesktopIdentity>& newApps) {
    auto& ids = state.windowsByPid[pid];
    for (const auto* window : windows)
        ids.push_back(window->id);

    RunningApplicationRef app = runningApplication(pid);
    if (!app) {
        auto fresh = newApps.find(pid);
        if (fresh == newApps.end())
            return;
        app = addAppFoundOnDesktop(state, pid, fresh->second);
    }
    if (!app->finishedLaunching)
        finishLaunching(app);
    if (state.activateOnWindow.erase(pid) && !holdsBackOpenActivation)
        activateOnDesktop(app);

    const bool allMinimized =
        std::all_of(windows.begin(), windows.end(), [](const X11Window* w) { return w->minimized; });
    if (allMinimized != app->hidden) {
        app->hidden = allMinimized;
        post(allMinimized ? WorkspaceNotification::didHideApplication : WorkspaceNotification::didUnhideApplication,
             app);
    }
    const auto focus = focusedWindowOf(windows, active);
    if (focus && state.server && state.focused[pid] != *focus) {
        state.focused[pid] = *focus;
        state.server->setFocusedWindow(pid, *focus);
    }
}

// An app this workspace did not start, first seen by its windows, joins the running ones.
RunningApplicationRef Workspace::addAppFoundOnDesktop(DesktopState& state, pid_t pid, const DesktopIdentity& identity) {
    AppBundle bundle;
    bundle.path = identity.bundlePath;
    bundle.bundleIdentifier = identity.identifier;
    bundle.displayName = identity.name;
    RunningApplicationRef app = makeApplication(identity.bundlePath, bundle, pid, false);
    state.appKeys[pid] = identity.key;
    app->executable = identity.executable.empty() ? std::nullopt : std::optional(identity.executable);
    runningApplications.modify([&](auto& apps) { apps.push_back(app); });
    post(WorkspaceNotification::willLaunchApplication, app);
    if (state.server)
        state.server->attach(pid, identity.bundlePath, app->name.value_or(""));
    return app;
}

void Workspace::regroupDesktop() {
    // An ended app's other processes, if any are left, carry it on from the last reading.
    if (desktopState && desktopState->lastShot)
        applyDesktop(*desktopState->lastShot);
}

void Workspace::finishLaunching(const RunningApplicationRef& app) {
    if (!app || app->finishedLaunching || app->terminated)
        return;
    app->finishedLaunching = true;
    post(WorkspaceNotification::didLaunchApplication, app);
}

void Workspace::checkDesktopProcesses() {
    if (!desktopState)
        return;
    // Processes this workspace started are reaped and reported as they end;
    // the others are looked for now and then.
    std::vector<RunningApplicationRef> ended;
    for (const auto& app : runningApplications.get()) {
        if (app->simulated || app->terminated || std::find(started.begin(), started.end(), app->pid) != started.end())
            continue;
        if (!processAlive(app->pid))
            ended.push_back(app);
    }
    for (const auto& app : ended) {
        desktopState->focused.erase(app->pid);
        desktopState->appKeys.erase(app->pid);
        if (desktopState->server)
            desktopState->server->removeWindows(app->pid);
        terminated(app);
    }
    if (!ended.empty())
        regroupDesktop();
    if (!desktopState)
        return;
    desktopState->processCheck.cancel();
    std::weak_ptr<Workspace*> weak = self;
    auto check = [weak] {
        if (Workspace* workspace = workspaceOf(weak))
            workspace->checkDesktopProcesses();
    };
    // The kernel tells of each end, so an idle desktop is not looked at every few seconds.
    std::set<pid_t> followed;
    for (const auto& app : runningApplications.get()) {
        if (!app->simulated && !app->terminated && std::find(started.begin(), started.end(), app->pid) == started.end())
            followed.insert(app->pid);
    }
    if (!desktopState->processEnds)
        desktopState->processEnds = std::make_unique<ProcessEndWatch>([check] { MainQueue::shared().post(check); });
    if (desktopState->processEnds->follow(followed))
        return;
    desktopState->processCheck = MainQueue::shared().postAfter(processCheckInterval, check);
}

bool Workspace::activateOnDesktop(const RunningApplicationRef& app) {
    const auto requests = desktopRequests();
    const auto windows = desktopWindows(app->pid);
    // Its front window on this workspace, else its front window on another
    // (whose workspace is then shown), else a minimised one.
    std::optional<std::uint32_t> chosen, elsewhere;
    for (auto id : windows) {
        auto window = desktopState && desktopState->server ? desktopState->server->window(id) : std::nullopt;
        if (!window || window->minimized)
            continue;
        if (window->isOnScreen) {
            chosen = id;
            break;
        }
        if (!elsewhere)
            elsewhere = id;
    }
    if (!chosen)
        chosen = elsewhere;
    if (!chosen && !windows.empty()) {
        chosen = windows.front();
        if (requests.unminimize)
            requests.unminimize(*chosen);
    }
    if (chosen && requests.activate)
        requests.activate(*chosen);
    if (app->hidden) {
        app->hidden = false;
        post(WorkspaceNotification::didUnhideApplication, app);
    }
    setActive(app);
    return true;
}

bool Workspace::quitOnDesktop(const RunningApplicationRef& app) {
    const auto windows = desktopWindows(app->pid);
    if (windows.empty())
        return ::kill(app->pid, SIGTERM) == 0;
    // The polite request of a desktop: every window asked to close, so that
    // the app can ask about unsaved work. A process left without windows is
    // then ended; one that still shows a window (its question) is left alone.
    const auto requests = desktopRequests();
    for (auto id : windows) {
        if (requests.close)
            requests.close(id);
    }
    std::weak_ptr<Workspace*> weak = self;
    std::weak_ptr<RunningApplication> weakApp = app;
    MainQueue::shared().postAfter(quitGrace, [weak, weakApp] {
        Workspace* workspace = workspaceOf(weak);
        auto quitting = weakApp.lock();
        if (!workspace || !quitting || quitting->terminated)
            return;
        if (workspace->desktopWindows(quitting->pid).empty() && processAlive(quitting->pid))
            ::kill(quitting->pid, SIGTERM);
    });
    return true;
}

namespace {

// The entry at `entryPath`, or the one of its actions that `action` names.
Expected<DesktopEntry> entryToOpen(const std::string& entryPath, const std::string& action) {
    DesktopEntry entry;
    if (const DesktopApp* known = DesktopApps::shared()->appAtPath(entryPath)) {
        entry = known->entry;
    } else {
        auto read =
            DesktopEntry::read(entryPath, DesktopEntry::idForRelativePath(FileSystem::lastPathComponent(entryPath)),
                               DesktopEntry::userLocale());
        if (!read)
            return makeError("The application can’t be opened: " + read.error().message);
        entry = std::move(*read);
    }
    if (action.empty())
        return entry;
    auto forAction = entry.forAction(action);
    if (!forAction)
        return makeError("The application “" + entry.name + "” has no command “" + action + "”.");
    return std::move(*forAction);
}

// One of an entry's command lines as a program and its arguments, in a terminal where the entry asks for one.
struct DesktopEntryCommand {
    std::string program;
    std::vector<std::string> arguments;
};

Expected<DesktopEntryCommand> commandToRun(const DesktopEntry& entry, std::vector<std::string> command) {
    if (entry.terminal) {
        auto wrapped = inTerminal(command);
        if (!wrapped)
            return makeError("The application “" + entry.name + "” can’t be opened because no terminal is installed.");
        command = std::move(*wrapped);
    }
    auto program = DesktopApps::findProgram(command.front());
    if (!program)
        return makeError("The application “" + entry.name + "” can’t be opened because its program “" +
                         command.front() + "” is missing.");
    return DesktopEntryCommand{*program, std::vector<std::string>(command.begin() + 1, command.end())};
}

} // namespace

void Workspace::openDesktopApplication(const std::string& entryPath, const std::vector<std::string>& items,
                                       const OpenConfiguration& configuration, OpenCompletion completion) {
    auto answer = [this, completion](RunningApplicationRef app, std::optional<Error> error) {
        if (error)
            desktopWorkspaceLog().error(error->message);
        postLater([completion, app, error] {
            if (completion)
                completion(app, error);
        });
    };
    const bool activates = configuration.activates && !holdsBackOpenActivation;
    if (items.empty() && configuration.desktopAction.empty()) {
        for (const auto& app : runningApplications.get()) {
            if (app->bundle == entryPath && !app->terminated) {
                if (activates)
                    postLater([this, app] { activate(app); });
                answer(app, std::nullopt);
                return;
            }
        }
    }

    auto entry = entryToOpen(entryPath, configuration.desktopAction);
    if (!entry) {
        answer(nullptr, entry.error());
        return;
    }
    auto commands = entry->commandLines(items);
    if (!commands) {
        answer(nullptr,
               makeError("The application “" + entry->name + "” can’t be opened: " + commands.error().message));
        return;
    }

    auto environment = currentEnvironment();
    const std::string folder = entry->workingDirectory.value_or(SystemPaths::home());
    RunningApplicationRef first;
    for (const auto& command : *commands) {
        auto toRun = commandToRun(*entry, command);
        if (!toRun) {
            answer(nullptr, toRun.error());
            return;
        }
        auto app =
            launchDesktopCommand(entryPath, *entry, toRun->program, toRun->arguments, environment, folder, activates);
        if (!app) {
            answer(nullptr, app.error());
            return;
        }
        if (!first)
            first = *app;
    }
    answer(first, std::nullopt);
}

// Starts one command line of an entry with a startup notification of its own; the app
// joins the running ones on the main queue's next turn.
Expected<RunningApplicationRef> Workspace::launchDesktopCommand(const std::string& entryPath, const DesktopEntry& entry,
                                                                const std::string& program,
                                                                const std::vector<std::string>& arguments,
                                                                std::map<std::string, std::string>& environment,
                                                                const std::string& folder, bool activates) {
    // Startup notification: the app's first window carries the id, or it says when it is ready.
    const std::string startupID =
        "harbex-" + std::to_string(::getpid()) + "-" + std::to_string(nextLaunchNumber()) + "_TIME0";
    environment["DESKTOP_STARTUP_ID"] = startupID;
    auto process = Process::spawnDetached(program, arguments, environment, folder);
    if (!process)
        return makeError("The application “" + entry.name + "” can’t be opened: " + process.error().message);
    AppBundle bundle;
    bundle.path = entryPath;
    bundle.bundleIdentifier = entry.id;
    bundle.displayName = entry.name;
    auto app = makeApplication(entryPath, bundle, process->pid(), false);
    app->executable = program;
    desktopWorkspaceLog().info("Started " + entry.name + " as process " + std::to_string(process->pid()));
    if (desktopState) {
        // The window manager shows the launch (a busy pointer, a task-bar entry) where the entry asks for it.
        if (desktopState->x11 && (entry.startupNotify || entry.startupWMClass)) {
            desktopState->x11->sendStartupMessage(startupMessage(entry, startupID, program));
            desktopState->announced.insert(startupID);
        }
        desktopState->startups[startupID] = process->pid();
        if (activates)
            desktopState->activateOnWindow.insert(process->pid());
    }
    reapWhenEnded(std::move(*process));
    postLater([this, app] {
        if (app->terminated)
            return;
        runningApplications.modify([&](auto& list) { list.push_back(app); });
        post(WorkspaceNotification::willLaunchApplication, app);
    });
    endLaunchAfterLimit(app);
    return app;
}

// An app that never shows a window nor reports its start still ends its launch.
void Workspace::endLaunchAfterLimit(const RunningApplicationRef& app) {
    std::weak_ptr<Workspace*> weak = self;
    std::weak_ptr<RunningApplication> weakApp = app;
    MainQueue::shared().postAfter(launchFeedbackLimit, [weak, weakApp] {
        Workspace* workspace = workspaceOf(weak);
        if (auto launched = weakApp.lock(); workspace && launched) {
            workspace->endStartups(launched->pid);
            workspace->finishLaunching(launched);
        }
    });
}

void Workspace::endStartups(pid_t pid) {
    if (!desktopState)
        return;
    for (auto it = desktopState->startups.begin(); it != desktopState->startups.end();) {
        if (it->second != pid) {
            ++it;
            continue;
        }
        if (desktopState->x11 && desktopState->announced.erase(it->first))
            desktopState->x11->sendStartupMessage("remove: ID=" + startupValue(it->first));
        it = desktopState->startups.erase(it);
    }
}

bool Workspace::openWithDesktopDefault(const std::string& item) {
    // A Mac's System Settings address means the desktop's own settings page; handed to the
    // desktop's opener it would start the web browser.
    if (item.starts_with("x-apple.systempreferences:")) {
        if (const auto page = DesktopSettingsPages::pageForAddress(item))
            return DesktopSettingsPages::open(*page);
        desktopWorkspaceLog().notice("No settings page on this desktop stands for “" + item + "”.");
        return false;
    }
    if (auto app = DesktopFiles::defaultApp(item)) {
        openDesktopApplication(FileSystem::standardizedPath(*app), {item}, {}, nullptr);
        return true;
    }
    // No desktop entry says it opens this: the desktop's own opener may know more.
    for (const char* opener : {"xdg-open", "gio"}) {
        auto program = DesktopApps::findProgram(opener);
        if (!program)
            continue;
        std::vector<std::string> arguments;
        if (std::string_view(opener) == "gio")
            arguments.emplace_back("open");
        arguments.push_back(item);
        if (Process::spawnDetached(*program, arguments))
            return true;
    }
    desktopWorkspaceLog().error("Nothing opens “" + item + "”: no application is registered for its type.");
    return false;
}

void Workspace::reveal(const std::string& path) {
    if (!opensWithDesktopDefaults) {
        open({path}, SystemPaths::resolve("/System/Library/CoreServices/Finder.app"),
             {.activates = true, .arguments = {"--reveal"}}, nullptr);
        return;
    }
    const std::string resolved = SystemPaths::resolve(path);
    opened.push_back({resolved, std::nullopt});
    if (FileManager::showItems({resolved}))
        return;
    // Without a file manager that selects, the folder that holds the item opens: an app bundle
    // or a folder is shown where it lies, not opened.
    openWithDesktopDefault(FileSystem::deletingLastPathComponent(resolved));
}

} // namespace harbex
