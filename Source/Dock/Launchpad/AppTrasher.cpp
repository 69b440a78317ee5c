/*
 * Carries one app entry from the user's request to the Trash, with every side effect going through
 * the Services passed in. The work has two halves. moveToTrash runs the checks and both alerts in
 * one synchronous stretch, and waitForQuit then re-posts itself on the main queue until no
 * instance of the bundle is running. The move itself happens in recycle, which both halves end in.
 * Services holds raw pointers that the delayed half still uses, so the workspace and the alert
 * presenter must outlive the wait.
 */
#include "Dock/Launchpad/AppTrasher.h"

#include "Dock/Launchpad/OwnApp.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "UI/Services.h"

#include <array>
#include <filesystem>
#include <unistd.h>

namespace harbex::AppTrasher {

namespace {

// Follows symbolic links so that two spellings of one bundle compare equal. weakly_canonical
// accepts a path whose last parts don't exist; on any other error the path is used as given. Both
// sides of a comparison must go through here.
std::string resolved(const std::string& path) {
    std::error_code error;
    auto target = std::filesystem::weakly_canonical(path, error);
    return FileSystem::standardizedPath(error ? path : target.string());
}

std::string quoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

void tell(const Services& services, const std::string& message, const std::string& information) {
    if (services.bringToFront)
        services.bringToFront();
    if (services.alerts)
        services.alerts->runModal({message, information, ui::AlertStyle::informational, {"OK"}});
}

// Refreshes the library only after a successful move; a failure shows the workspace's own message
// and leaves the library as it was.
void recycle(const AppEntry& entry, const Services& services) {
    auto moved = services.workspace->moveToTrash(entry.url);
    if (!moved) {
        tell(services, quoted(entry.name) + " couldn't be moved to the Trash", moved.error().message);
        return;
    }
    if (services.refreshLibrary)
        services.refreshLibrary();
}

// Polls instead of trusting the quit request. Started with 20, it looks at once, then every half
// second with 19 down to 0; the look made with 0 is the last, about 10 seconds after the first.
void waitForQuit(const AppEntry& entry, const Services& services, int attempts) {
    if (runningInstances(entry, *services.workspace).empty()) {
        recycle(entry, services);
        return;
    }
    if (attempts < 1) {
        tell(services, quoted(entry.name) + " is still open",
             "It didn't quit (it may be waiting for you to save something). Quit it, then try Move to Trash… again.");
        return;
    }
    // The entry and services are captured by value because the caller's references may be gone
    // when the block runs.
    MainQueue::shared().postAfter(quitCheckInterval,
                                  [entry, services, attempts] { waitForQuit(entry, services, attempts - 1); });
}

} // namespace

Services Services::standard() {
    // refreshLibrary and bringToFront stay empty here, for the caller to fill in; both are tested
    // before each call.
    Services services;
    services.workspace = &Workspace::shared();
    services.alerts = &ui::Services::shared().alerts();
    services.quit = [](const RunningApplicationRef& app) { return app->terminate(); };
    services.canWrite = [](const std::string& path) { return ::access(path.c_str(), W_OK) == 0; };
    return services;
}

// The first reason that applies wins. The first two checks use the resolved path, so a link to a
// system app is refused too; the permission check uses the entry's own path.
std::optional<std::string> blocker(const AppEntry& entry, const Services& services) {
    const std::string path = resolved(entry.url);
    const std::string macPath = SystemPaths::unresolve(path);
    // Each prefix ends in a slash, so a folder that merely starts with the same letters, such as
    // /SystemTools, doesn't match.
    for (const char* prefix : {"/System/", "/Library/Apple/", "/private/var/run/com.apple.security.cryptexd/"}) {
        if (macPath.starts_with(prefix))
            return "It's part of macOS.";
    }
    if (auto own = OwnApp::bundlePath(); own && resolved(*own) == path)
        return "Harbex can't move itself to the Trash. Use Uninstall in Settings › About.";
    // Removing an entry is a change of the folder that holds it.
    const std::string parent = FileSystem::deletingLastPathComponent(entry.url);
    auto canWrite =
        services.canWrite ? services.canWrite : [](const std::string& p) { return ::access(p.c_str(), W_OK) == 0; };
    // An entry whose file information can't be read gets the same answer as a folder that can't be
    // written.
    if (!FileSystem::fileInfo(entry.url, false) || !canWrite(parent))
        return "Your account isn't allowed to remove it from this folder.";
    return std::nullopt;
}

// Instances already terminated and processes without a bundle path don't count, so an empty result
// is what lets the move go ahead.
std::vector<RunningApplicationRef> runningInstances(const AppEntry& entry, const Workspace& workspace) {
    const std::string path = resolved(entry.url);
    std::vector<RunningApplicationRef> found;
    for (const auto& app : workspace.runningApplications.get()) {
        if (!app->isTerminated() && app->bundlePath() && resolved(*app->bundlePath()) == path)
            found.push_back(app);
    }
    return found;
}

// Needs services.workspace and services.alerts to be set; the function members may be empty.
// Without a quit function a running app is only waited for, not asked.
void moveToTrash(const AppEntry& entry, const Services& services) {
    assertMainThread();
    if (auto reason = blocker(entry, services)) {
        tell(services, quoted(entry.name) + " can't be moved to the Trash", *reason);
        return;
    }
    // Taken once, before the alerts: it decides the wording of both, the branch after them and
    // which instances are asked to quit.
    const auto running = runningInstances(entry, *services.workspace);
    const bool isRunning = !running.empty();
    const std::string action = isRunning ? "Quit and Move to Trash" : "Move to Trash";

    std::string information =
        "The application will be moved to the Trash. You can empty the Trash later, or put it back. Its settings and "
        "support files stay where they are.";
    if (isRunning)
        information += "\n\n" + quoted(entry.name) + " is open: it will be asked to quit first.";
    if (services.bringToFront)
        services.bringToFront();
    // Button 0 is the action because it comes first in the list; any other answer ends here with
    // nothing changed.
    if (services.alerts
            ->runModal({"Move " + quoted(entry.name) + " to the Trash?",
                        information,
                        ui::AlertStyle::warning,
                        {action, "Cancel"}})
            .button != 0)
        return;

    const std::string message =
        isRunning ? "Are you sure you want to quit " + quoted(entry.name) + " and move it to the Trash?"
                  : "Are you sure you want to move " + quoted(entry.name) + " to the Trash?";
    const std::string warning =
        isRunning ? "Anything unsaved in " + quoted(entry.name) +
                        " may ask to be saved first. It will no longer open until you put it back from the Trash."
                  : "It will no longer open until you put it back from the Trash.";
    if (services.alerts->runModal({message, warning, ui::AlertStyle::critical, {action, "Cancel"}}).button != 0)
        return;

    if (!isRunning) {
        recycle(entry, services);
        return;
    }
    // The result of each quit request is ignored, since an app may accept and still stay open for
    // unsaved work. waitForQuit decides by what is actually running.
    for (const auto& app : running) {
        if (services.quit)
            services.quit(app);
    }
    waitForQuit(entry, services, quitChecks);
}

} // namespace harbex::AppTrasher
