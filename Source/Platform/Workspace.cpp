/*
 * Keeps the list of running applications and turns requests about them into processes, state
 * changes and notifications, alongside work on files, volumes and icons. A launch goes from
 * openApplication or addSimulatedApplication through launchStarted, which lists the app and
 * announces it over two later turns of the main queue; an end comes back through processEnded or a
 * posted call to terminated. The active, hidden and terminated flags live on the shared app
 * objects, while activationOrder remembers who was in front, so that hide and terminated can hand
 * the front on. Posted work and app objects reach the workspace through the weak cell in self,
 * which expires on destruction. When desktopState is set, real apps are handled through the
 * desktop and simulated ones keep the plain path.
 */
#include "Platform/Workspace.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Platform/DesktopIcons.h"
#include "Platform/FreedesktopTrash.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemPaths.h"
#include "Platform/X11Desktop.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace harbex {

namespace {

const Log& workspaceLog() {
    static const Log workspaceLog = Log::make("Workspace");
    return workspaceLog;
}

// Above the kernel's largest process id, so a simulated app never names a real process.
constexpr pid_t firstSimulatedPid = 5'000'000;

// The shared pointer owns a small cell holding the workspace's address, not the workspace itself,
// so locking it doesn't prolong the workspace's life. The answer is null once the destructor has
// reset that cell, and callers must test for it.
Workspace* ownerOf(const std::weak_ptr<Workspace*>& owner) {
    auto self = owner.lock();
    return self ? *self : nullptr;
}

// Background-only wins when a bundle is marked as both. The choice matters later: activate refuses
// an app whose policy is prohibited.
ActivationPolicy policyFor(const AppBundle& bundle) {
    if (bundle.isBackgroundOnly)
        return ActivationPolicy::prohibited;
    if (bundle.isAgent)
        return ActivationPolicy::accessory;
    return ActivationPolicy::regular;
}

// "Report.txt" as the Trash names it when "Report.txt" is there already:
// "Report 10.42.07 AM.txt", then "Report 10.42.07 AM 2.txt", …
std::string trashName(const std::string& name, bool isFolder, Date now, int attempt) {
    std::string stem = name;
    std::string extension;
    // A folder keeps its whole name as the stem, so the stamp goes at its very end even when the
    // name has a dot. For the file "Report.txt" the extension becomes ".txt" and the stem is the
    // first 10 - 4 = 6 characters, "Report".
    if (!isFolder) {
        const std::string ext = FileSystem::pathExtension(name);
        if (!ext.empty()) {
            extension = "." + ext;
            stem = name.substr(0, name.size() - extension.size());
        }
    }
    const std::time_t seconds = static_cast<std::time_t>(now.secondsSince1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    char time[32];
    // The hour is on the 12-hour clock in local time, with full stops between the parts.
    std::strftime(time, sizeof time, "%I.%M.%S %p", &local);
    std::string stamp = time;
    if (stamp.front() == '0')
        stamp.erase(0, 1);
    std::string result = stem + " " + stamp;
    // The first attempt carries the stamp alone; attempt 2 adds " 2", which keeps names made
    // within the same second apart.
    if (attempt > 1)
        result += " " + std::to_string(attempt);
    return result + extension;
}

} // namespace

// Requests of a running application go through the workspace that reports it.

bool RunningApplication::activate(bool) {
    // The app is looked up again by its pid, which yields the shared reference the workspace works
    // with. If it isn't in the running list, because its launch hasn't been announced yet or it
    // has ended, the lookup gives null and the request answers false. The four requests below take
    // the same route.
    Workspace* workspace = ownerOf(owner);
    return workspace && workspace->activate(workspace->runningApplication(pid));
}

bool RunningApplication::hide() {
    Workspace* workspace = ownerOf(owner);
    return workspace && workspace->hide(workspace->runningApplication(pid));
}

bool RunningApplication::unhide() {
    Workspace* workspace = ownerOf(owner);
    return workspace && workspace->unhide(workspace->runningApplication(pid));
}

bool RunningApplication::terminate() {
    Workspace* workspace = ownerOf(owner);
    return workspace && workspace->terminate(workspace->runningApplication(pid));
}

bool RunningApplication::forceTerminate() {
    Workspace* workspace = ownerOf(owner);
    return workspace && workspace->forceTerminate(workspace->runningApplication(pid));
}

Workspace& Workspace::shared() {
    static Workspace* workspace = new Workspace; // lives until the process ends
    return *workspace;
}

// The cell in self holds a plain pointer back to this object; apps and posted work keep weak
// references to it.
Workspace::Workspace() : self(std::make_shared<Workspace*>(this)), nextSimulatedPid(firstSimulatedPid) {}

// The cell goes first, so that app requests, posted work and process ends arriving from here on
// find no owner while the rest is torn down.
Workspace::~Workspace() {
    self.reset();
    desktopState.reset();
}

// Null when no listed app is active, which is a normal state, for instance after the last visible
// app was hidden.
RunningApplicationRef Workspace::frontmostApplication() const {
    for (const auto& app : runningApplications.get()) {
        if (app->active)
            return app;
    }
    return nullptr;
}

RunningApplicationRef Workspace::runningApplication(pid_t pid) const {
    for (const auto& app : runningApplications.get()) {
        if (app->pid == pid)
            return app;
    }
    return nullptr;
}

std::vector<RunningApplicationRef>
Workspace::runningApplicationsWithIdentifier(const std::string& bundleIdentifier) const {
    std::vector<RunningApplicationRef> found;
    for (const auto& app : runningApplications.get()) {
        if (app->identifier == bundleIdentifier)
            found.push_back(app);
    }
    return found;
}

// Builds the object without listing it; launchStarted does that a turn later. The launch time
// comes from the main queue's clock, the same one moveToTrash uses for its stamps.
RunningApplicationRef Workspace::makeApplication(const std::string& bundlePath, const AppBundle& bundle, pid_t pid,
                                                 bool simulated) {
    auto app = std::make_shared<RunningApplication>();
    app->pid = pid;
    app->bundle = bundlePath;
    app->identifier = bundle.bundleIdentifier;
    app->name = bundle.displayedName();
    app->executable = bundle.executablePath();
    app->launched = MainQueue::shared().now();
    app->policy = policyFor(bundle);
    app->simulated = simulated;
    app->owner = self;
    return app;
}

// Runs the work on the main queue unless the workspace has gone by then. The callers' lambdas
// capture a bare this and depend on that check, so they must be posted through here and not
// directly on the queue.
void Workspace::postLater(std::function<void()> work) {
    std::weak_ptr<Workspace*> weak = self;
    MainQueue::shared().post([weak, work = std::move(work)] {
        if (ownerOf(weak))
            work();
    });
}

void Workspace::post(const char* name, const RunningApplicationRef& app) {
    UserInfo info;
    if (app)
        info[WorkspaceNotification::applicationKey] = app;
    notificationCenter.post(name, std::move(info), this);
}

// Must be called on the main thread. Outcomes decided here, including failures, reach the
// completion on a later turn, so a caller doesn't get its answer before this call returns. An
// empty completion is allowed.
void Workspace::openApplication(const std::string& path, const OpenConfiguration& configuration,
                                OpenCompletion completion) {
    assertMainThread();
    // A desktop entry's path is a Linux path already (it may lie under /usr/local).
    if (path.ends_with(".desktop")) {
        openDesktopApplication(FileSystem::standardizedPath(path), {}, configuration, std::move(completion));
        return;
    }
    // The path is brought to the same form as the one stored in app->bundle, since the search for
    // a running copy below compares plain strings.
    const std::string bundlePath = FileSystem::standardizedPath(SystemPaths::resolve(path));
    // Takes a copy of the completion, which leaves the original to be moved into launchStarted at
    // the end.
    auto answer = [this, completion](RunningApplicationRef app, std::optional<Error> error) {
        postLater([completion, app, error] {
            if (completion)
                completion(app, error);
        });
    };

    // An app that is already listed isn't started a second time. Its activation is queued ahead of
    // the answer.
    for (const auto& app : runningApplications.get()) {
        if (app->bundle == bundlePath && !app->terminated) {
            if (configuration.activates && !holdsBackOpenActivation)
                postLater([this, app] { activate(app); });
            answer(app, std::nullopt);
            return;
        }
    }

    auto bundle = AppBundle::read(bundlePath);
    if (!bundle) {
        answer(nullptr, bundle.error());
        return;
    }
    auto executable = bundle->executablePath();
    // Checked before spawning so that the message can say that the executable is missing.
    if (!executable || !FileSystem::isRegularFile(*executable)) {
        answer(nullptr, makeError("The application “" + bundle->displayedName() +
                                  "” can’t be opened because its executable is missing."));
        return;
    }
    // A simulated app lives only as long as the world it belongs to: after a
    // crash of ours a restart would otherwise start it again beside the old one.
    auto process = Process::spawnDetached(*executable, configuration.arguments, std::nullopt,
                                          bundlePath + "/Contents/MacOS", {}, DetachedLifetime::endsWithUs);
    if (!process) {
        answer(nullptr, makeError("The application “" + bundle->displayedName() +
                                  "” can’t be opened: " + process.error().message));
        return;
    }

    // The pid has to be read before the process is moved into reapWhenEnded below.
    const pid_t pid = process->pid();
    auto app = makeApplication(bundlePath, *bundle, pid, false);
    workspaceLog().info("Started " + bundle->displayedName() + " as process " + std::to_string(pid));
    reapWhenEnded(std::move(*process));

    launchStarted(app, configuration.activates && !holdsBackOpenActivation, std::move(completion));
}

// The pid stays in started until processEnded removes it; terminateAllStartedApplications signals
// what is left there.
void Workspace::reapWhenEnded(RunningProcess process) {
    started.push_back(process.pid());
    // The child is reaped on a thread of its own; its end is reported on the main queue.
    std::weak_ptr<Workspace*> weak = self;
    // wait() blocks until the child ends, so it can't run on the main thread. The thread may
    // outlive the workspace, which is why it carries the weak cell and looks up the owner in the
    // main queue's turn, not here.
    std::thread([weak, running = std::move(process)]() mutable {
        const pid_t ended = running.pid();
        running.wait();
        MainQueue::shared().post([weak, ended] {
            if (Workspace* workspace = ownerOf(weak))
                workspace->processEnded(ended);
        });
    }).detach();
}

void Workspace::launchStarted(const RunningApplicationRef& app, bool activates, OpenCompletion completion) {
    // Will-launch on the next turn, did-launch on the one after, as a real launch
    // reports them apart; the answer follows the did-launch.
    postLater([this, app, activates, completion] {
        if (app->terminated)
            return;
        // Listed before the will-launch notification, so that an observer can already find the app
        // by its pid.
        runningApplications.modify([&](auto& list) { list.push_back(app); });
        post(WorkspaceNotification::willLaunchApplication, app);
        postLater([this, app, activates, completion] {
            // The app may have ended between the two turns. It then gets neither did-launch nor
            // activation, but the completion is still called with it.
            if (!app->terminated) {
                app->finishedLaunching = true;
                post(WorkspaceNotification::didLaunchApplication, app);
                if (activates)
                    activate(app);
            }
            if (completion)
                completion(app, std::nullopt);
        });
    });
}

void Workspace::open(const std::vector<std::string>& items, const std::optional<std::string>& applicationPath,
                     const OpenConfiguration& configuration, OpenCompletion completion) {
    // Items are recorded before it is known whether opening succeeds.
    for (const auto& item : items)
        opened.push_back({item, applicationPath});
    if (applicationPath && applicationPath->ends_with(".desktop")) {
        openDesktopApplication(FileSystem::standardizedPath(*applicationPath), items, configuration,
                               std::move(completion));
        return;
    }
    // Without an application there is none to report, so the completion gets a null app and no
    // error, whatever became of the items.
    if (!applicationPath) {
        if (opensWithDesktopDefaults) {
            for (const auto& item : items)
                openWithDesktopDefault(item);
        }
        postLater([completion] {
            if (completion)
                completion(nullptr, std::nullopt);
        });
        return;
    }
    OpenConfiguration withItems = configuration;
    // Items follow the configuration's own arguments: arguments {"-n"} with the item "a.txt" give
    // {"-n", "a.txt"}. The configuration is copied first because the caller's is const.
    withItems.arguments.insert(withItems.arguments.end(), items.begin(), items.end());
    openApplication(*applicationPath, withItems, std::move(completion));
}

bool Workspace::open(const std::string& item) {
    const std::string path = item.starts_with("file://") ? item.substr(7) : item;
    // True means that the launch was requested; with no completion passed, a later failure isn't
    // reported to the caller. Bundles opened this way aren't added to opened.
    if (path.ends_with(".app") && FileSystem::isDirectory(SystemPaths::resolve(path))) {
        openApplication(path, {}, nullptr);
        return true;
    }
    // The existence test applies to absolute paths alone, so a web address passes. A path is
    // accepted if it exists either in its resolved form or as written; a missing one is refused
    // before it is recorded.
    if (!path.empty() && path.front() == '/' && !FileSystem::exists(SystemPaths::resolve(path)) &&
        !FileSystem::exists(path))
        return false;
    opened.push_back({item, std::nullopt});
    if (path.ends_with(".desktop") && FileSystem::isRegularFile(path)) {
        openApplication(path, {}, nullptr);
        return true;
    }
    if (opensWithDesktopDefaults)
        return openWithDesktopDefault(item);
    return true;
}

// Moves the front from one app to another, announcing the deactivation before the new app is
// marked active, so an observer of the first notification sees no active app. A null app just
// clears the front, and naming the app already in front does nothing.
void Workspace::setActive(const RunningApplicationRef& app) {
    RunningApplicationRef previous = frontmostApplication();
    if (previous == app)
        return;
    if (previous) {
        previous->active = false;
        post(WorkspaceNotification::didDeactivateApplication, previous);
    }
    if (!app)
        return;
    app->active = true;
    // activationOrder holds an app once, the latest at the back: with A, B in it, activating A
    // leaves B, A. Entries whose app object is gone are dropped on the way, as the list holds weak
    // references and doesn't keep apps alive.
    std::erase_if(activationOrder, [&](const auto& weak) { return weak.expired() || weak.lock() == app; });
    activationOrder.push_back(app);
    post(WorkspaceNotification::didActivateApplication, app);
}

bool Workspace::activate(const RunningApplicationRef& app) {
    if (!app || app->terminated || app->policy == ActivationPolicy::prohibited)
        return false;
    // A real app on a desktop leaves by this path, so the unhiding and setActive below don't run
    // here for it.
    if (desktopState && !app->simulated)
        return activateOnDesktop(app);
    // Unhiding comes first, so that observers hear of it before the activation.
    if (app->hidden) {
        app->hidden = false;
        post(WorkspaceNotification::didUnhideApplication, app);
    }
    setActive(app);
    return true;
}

bool Workspace::hide(const RunningApplicationRef& app) {
    if (!app || app->terminated || app->hidden)
        return false;
    // A desktop has no hiding: the app's windows are minimised instead.
    if (desktopState && !app->simulated) {
        const auto requests = desktopRequests();
        for (auto window : desktopWindows(app->pid)) {
            if (requests.minimize)
                requests.minimize(window);
        }
    }
    // Set before the notification and before the front is handed on, so that this app no longer
    // counts as a candidate for it.
    app->hidden = true;
    post(WorkspaceNotification::didHideApplication, app);
    if (app->active) {
        // The front goes to the app that was active before it, as on the Mac.
        RunningApplicationRef next;
        // Searched from the back, the most recently active first. With Mail, Notes in the order,
        // hiding Notes brings Mail forward; if the others are hidden or ended, no app is active
        // afterwards.
        for (auto it = activationOrder.rbegin(); it != activationOrder.rend(); ++it) {
            auto candidate = it->lock();
            if (candidate && candidate != app && !candidate->terminated && !candidate->hidden) {
                next = candidate;
                break;
            }
        }
        // Cleared and announced here because it must happen even without a successor. setActive
        // then finds no previous app and posts the activation alone.
        app->active = false;
        post(WorkspaceNotification::didDeactivateApplication, app);
        if (next)
            setActive(next);
    }
    return true;
}

// Shows the app again without bringing it to the front; that takes activate.
bool Workspace::unhide(const RunningApplicationRef& app) {
    if (!app || app->terminated || !app->hidden)
        return false;
    if (desktopState && !app->simulated) {
        const auto requests = desktopRequests();
        for (auto window : desktopWindows(app->pid)) {
            if (requests.unminimize)
                requests.unminimize(window);
        }
    }
    app->hidden = false;
    post(WorkspaceNotification::didUnhideApplication, app);
    return true;
}

// True means the request was made, not that the app has ended. A process may ignore or delay
// SIGTERM, and its end is reported later through reapWhenEnded and processEnded.
bool Workspace::terminate(const RunningApplicationRef& app) {
    if (!app || app->terminated)
        return false;
    // A simulated app has no process to signal, so its end is reported directly, on a later turn
    // as a real one's would be.
    if (app->simulated) {
        postLater([this, app] { terminated(app); });
        return true;
    }
    if (desktopState)
        return quitOnDesktop(app);
    return ::kill(app->pid, SIGTERM) == 0;
}

bool Workspace::forceTerminate(const RunningApplicationRef& app) {
    if (!app || app->terminated)
        return false;
    if (app->simulated) {
        postLater([this, app] { terminated(app); });
        return true;
    }
    // Sent straight to the process even on a desktop, where terminate goes through quitOnDesktop.
    // SIGKILL can't be caught, so the app gets no chance to save.
    return ::kill(app->pid, SIGKILL) == 0;
}

void Workspace::processEnded(pid_t pid) {
    // The child has been reaped, so the kernel may give its number to another process; it must
    // leave this list before terminateAllStartedApplications could signal it.
    std::erase(started, pid);
    endStartups(pid);
    if (auto app = runningApplication(pid)) {
        terminated(app);
        if (desktopState)
            regroupDesktop();
    }
}

// Ends an app once: if two requests were queued for it, the second finds the flag set and posts
// nothing.
void Workspace::terminated(const RunningApplicationRef& app) {
    if (app->terminated)
        return;
    // Remembered because the flag is cleared before the notification. As a result no
    // did-deactivate is posted for an ended app; observers see did-terminate and then the
    // activation of its successor.
    const bool wasActive = app->active;
    app->terminated = true;
    app->active = false;
    runningApplications.modify([&](auto& list) { std::erase(list, app); });
    post(WorkspaceNotification::didTerminateApplication, app);
    if (!wasActive)
        return;
    for (auto it = activationOrder.rbegin(); it != activationOrder.rend(); ++it) {
        auto candidate = it->lock();
        // Hidden apps are passed over, so the end of the last visible app leaves no app active.
        if (candidate && !candidate->terminated && !candidate->hidden) {
            setActive(candidate);
            return;
        }
    }
}

FileIcon Workspace::icon(const std::string& path) const {
    const std::string resolved = path.ends_with(".desktop") ? path : SystemPaths::resolve(path);
    // The order of the tests matters: the Trash is recognised first, as it would otherwise pass
    // for an ordinary folder further down.
    if (resolved == SystemPaths::trash()) {
        const bool full = !FileSystem::contentsOfDirectory(resolved).empty();
        return {std::nullopt, full ? "trash.full" : "trash"};
    }
    if (auto own = DesktopIcons::windowIcon(path))
        return {std::move(*own), "app"};
    if (resolved.ends_with(".desktop") && FileSystem::isRegularFile(resolved)) {
        if (auto image = DesktopIcons::icon(resolved))
            return {std::move(*image), "app"};
        return {std::nullopt, "app"};
    }
    // Tested ahead of the folder case because a bundle is itself a directory. A bundle that can't
    // be read or has no icon still gets the "app" symbol.
    if (resolved.ends_with(".app") && FileSystem::isDirectory(resolved)) {
        if (auto bundle = AppBundle::read(resolved)) {
            if (auto image = bundle->icon())
                return {std::move(*image), "app"};
        }
        return {std::nullopt, "app"};
    }
    // Matches direct children of "/Volumes" alone: "/Volumes/Backup" is a drive, while
    // "/Volumes/Backup/Docs" goes on to the folder test.
    if (FileSystem::standardizedPath(FileSystem::deletingLastPathComponent(resolved)) ==
        SystemPaths::resolve("/Volumes"))
        return {std::nullopt, "externaldrive"};
    if (FileSystem::isDirectory(resolved))
        return {std::nullopt, "folder"};
    // Whatever is left ends here, including paths where nothing exists.
    return {std::nullopt, "doc"};
}

Expected<std::string> Workspace::moveToTrash(const std::string& path) {
    const std::string source = FileSystem::standardizedPath(SystemPaths::resolve(path));
    auto info = FileSystem::fileInfo(source, false);
    if (!info)
        return makeError("The item “" + FileSystem::lastPathComponent(source) +
                         "” can’t be moved to the Trash because it can’t be found.");
    if (FreedesktopTrash::isInTrash(source))
        return makeError("The item “" + FileSystem::lastPathComponent(source) + "” is already in the Trash.");
    const std::string name = FileSystem::lastPathComponent(source);
    // Read once, so the names tried for one item share a stamp and differ just in their attempt
    // number.
    const Date now = MainQueue::shared().now();
    return FreedesktopTrash::moveToTrash(source, now,
                                         [&](int attempt) { return trashName(name, info->isDirectory, now, attempt); });
}

void Workspace::postDidUnmount(const std::string& volumePath) {
    postLater([this, volumePath] {
        notificationCenter.post(WorkspaceNotification::didUnmount, {{WorkspaceNotification::volumeURLKey, volumePath}},
                                this);
    });
}

namespace {

// A volume's name comes from the caller; it must not reach outside "/Volumes".
Expected<std::string> volumePath(const std::string& name) {
    // A slash would lead to another directory, "." and ".." name existing ones, and a NUL would
    // cut the path short in system calls. "../tmp" is refused for its slash.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return makeError("“" + name + "” is not a volume name.");
    return SystemPaths::resolve("/Volumes") + "/" + name;
}

} // namespace

Expected<std::string> Workspace::mountVolume(const std::string& name) {
    auto path = volumePath(name);
    if (!path)
        return path.error();
    // A mounted volume is simply a directory under "/Volumes". The notification is posted on a
    // later turn, after the caller has its path.
    if (auto created = FileSystem::createDirectories(*path); !created)
        return makeError("The volume “" + name + "” couldn’t be mounted: " + created.error().message);
    postLater([this, path = *path, name] {
        notificationCenter.post(
            WorkspaceNotification::didMount,
            {{WorkspaceNotification::volumeURLKey, path}, {WorkspaceNotification::volumeLocalizedNameKey, name}}, this);
    });
    return *path;
}

Expected<std::string> Workspace::renameVolume(const std::string& oldName, const std::string& newName) {
    auto oldPath = volumePath(oldName);
    if (!oldPath)
        return oldPath.error();
    auto newPath = volumePath(newName);
    if (!newPath)
        return newPath.error();
    if (!FileSystem::isDirectory(*oldPath))
        return makeError("The volume “" + oldName + "” isn’t mounted.");
    // This also refuses renaming a volume to its present name, since that path exists.
    if (FileSystem::fileInfo(*newPath, false))
        return makeError("The volume “" + oldName + "” couldn’t be renamed: “" + newName + "” is already taken.");
    if (auto moved = FileSystem::moveItem(*oldPath, *newPath); !moved)
        return makeError("The volume “" + oldName + "” couldn’t be renamed: " + moved.error().message);
    // Carries both the old and the new name and path, so that an observer can match the volume it
    // already knows.
    postLater([this, oldPath = *oldPath, newPath = *newPath, oldName, newName] {
        notificationCenter.post(WorkspaceNotification::didRenameVolume,
                                {{WorkspaceNotification::volumeURLKey, newPath},
                                 {WorkspaceNotification::volumeLocalizedNameKey, newName},
                                 {WorkspaceNotification::volumeOldURLKey, oldPath},
                                 {WorkspaceNotification::volumeOldLocalizedNameKey, oldName}},
                                this);
    });
    return *newPath;
}

void Workspace::postActiveSpaceDidChange() {
    postLater([this] { notificationCenter.post(WorkspaceNotification::activeSpaceDidChange, {}, this); });
}

void Workspace::postDidWake() {
    postLater([this] { notificationCenter.post(WorkspaceNotification::didWake, {}, this); });
}

void Workspace::postWillPowerOff() {
    postLater([this] { notificationCenter.post(WorkspaceNotification::willPowerOff, {}, this); });
}

// Adds an app without starting a process. It is returned at once but enters the running list a
// turn later, so a lookup by its pid finds nothing until then.
RunningApplicationRef Workspace::addSimulatedApplication(const std::string& path, bool activates) {
    const std::string bundlePath = FileSystem::standardizedPath(SystemPaths::resolve(path));
    auto bundle = AppBundle::read(bundlePath);
    AppBundle fallback;
    fallback.path = bundlePath;
    // A bundle that can't be read doesn't stop this: the app is built from a description that has
    // just its path filled in. Numbers go up by one from 5'000'000.
    auto app = makeApplication(bundlePath, bundle ? *bundle : fallback, nextSimulatedPid++, true);
    launchStarted(app, activates, nullptr);
    return app;
}

void Workspace::startWorld() {
    auto& world = SimulatedWorld::shared();
    const auto front = world.frontmostAtStart();
    for (const auto& path : world.runningAtStart()) {
        // An app is activated if its path equals the front one character for character; if the
        // front path isn't among the running ones, none is. A failed start is logged and the loop
        // goes on.
        openApplication(path, {.activates = front && *front == path},
                        [path](RunningApplicationRef, std::optional<Error> error) {
                            if (error)
                                workspaceLog().error("The world's app “" + path + "” didn't start: " + error->message);
                        });
    }
}

void Workspace::terminateAllStartedApplications() {
    // On a real desktop the apps are the user's: they outlive the dock, which
    // only stops following them.
    if (desktopState) {
        // Giving up the desktop state ends the following without signalling a process.
        desktopState.reset();
        return;
    }
    // Asks the processes to end and returns without waiting for them; their pids leave started
    // when processEnded runs.
    for (pid_t pid : started)
        ::kill(pid, SIGTERM);
}

} // namespace harbex
