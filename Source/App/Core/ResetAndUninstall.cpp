/*
 * Asks for confirmation and then carries out a reset or an uninstall as a list of named steps, or
 * reopens the setup assistant. Once the user agrees, the reset or uninstall is handed to
 * forgetFeedback as its continuation. Both first give the macOS Dock back, then erase the
 * settings, schedule what has to happen after the process ends, and quit last. Every step run
 * through Cleanup is recorded in a report that can be queried by step name.
 */
#include "App/Core/ResetAndUninstall.h"

#include "App/Core/AppDataFiles.h"
#include "App/Core/AppIdentity.h"
#include "App/Core/AppShellServices.h"
#include "Dock/Core/DockSettings.h"
#include "Foundation/AppPlaces.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AfterQuitShell.h"
#include "Platform/DesktopIntegration.h"
#include "Platform/LoginItems.h"
#include "Platform/MainBundle.h"
#include "Platform/SystemPaths.h"

namespace harbex {

namespace {

// Runs the steps of one clean-up in order. Each failure is logged and kept in
// the report; nothing stops the ones after it.
class Cleanup {
public:
    // The given word names the log that this clean-up's failures are written to.
    explicit Cleanup(std::string what) : log(Log::make(std::move(what))) {}

    void run(const std::string& name, const std::function<Status()>& step) {
        // Wraps the step so that it always yields a status; such a step therefore counts as run,
        // whether it worked or not.
        runIfGiven(name, [&step]() -> std::optional<Status> { return step(); });
    }
    // A step the shell may not have: none is a step skipped.
    void runIfGiven(const std::string& name, const std::function<std::optional<Status>()>& step) {
        // The record starts as not run and without a failure, which is how a skipped step stays in
        // the report.
        CleanupStep record{name, false, std::nullopt};
        if (auto done = step()) {
            record.ran = true;
            if (!*done) {
                record.failure = done->error().message;
                log.error(name + " failed: " + done->error().message);
            }
        }
        report.steps.push_back(std::move(record));
    }

    CleanupReport report;

private:
    Log log;
};

// Quitting as a step: skipped where the shell can't quit.
std::optional<Status> quit() {
    // A false from terminate is reported as a skipped step, not as a failure.
    if (!AppShellServices::current().terminate())
        return std::nullopt;
    return Status();
}

bool hasPersistentAppsBackup() {
    // Reads the standard defaults, so it has to be asked before the settings are removed;
    // afterwards the backup would be gone.
    return DockSettings::macDockPersistentAppsBackup.array(*UserDefaults::standard()).has_value();
}

// The steps reset and uninstall share: the macOS Dock's own state comes back,
// bouncing is allowed again and the login item goes.
void giveTheDockBack(Cleanup& cleanup) {
    // Has to run before the settings are erased, because the backup of the Dock's apps is looked
    // up there.
    auto& services = AppShellServices::current();
    cleanup.runIfGiven("Restore the macOS Dock", [&services] { return services.restoreMacDockForQuit(); });
    // Without a backup the step is left out of the report entirely, unlike a step the shell lacks,
    // which is listed as not run.
    if (hasPersistentAppsBackup())
        cleanup.runIfGiven("Restore the macOS Dock's apps", [&services] { return services.restoreMacDockBackup(); });
    cleanup.runIfGiven("Allow Dock bouncing", [&services] { return services.setDockBouncingSuppressed(false); });
    cleanup.run("Remove the login item", [] { return MainAppLoginItem::unregisterItem(); });
}

ui::AlertResponse present(ui::Alert alert, ui::LeveledWindow* window) {
    // The alert is a copy, so the caller's stays unchanged. The window may be null.
    alert.sheetWindow = window;
    return ui::Services::shared().alerts().runModal(alert);
}

} // namespace

void addButtons(ui::Alert& alert, const std::string& action) {
    // The order matters: callers treat button 0 as consent, and the other two fields refer to
    // these positions. returnButton is 1, so the Return key belongs to Cancel and not to the
    // destructive action.
    alert.buttons = {action, "Cancel"};
    alert.destructiveButtons = {0};
    alert.returnButton = 1;
}

const CleanupStep* CleanupReport::step(const std::string& name) const {
    // Returns the first step of that name, or null. The pointer leads into this report's own list,
    // so it must not outlive the report or a change to its steps.
    for (const CleanupStep& candidate : steps)
        if (candidate.name == name)
            return &candidate;
    return nullptr;
}

bool CleanupReport::ran(const std::string& name) const {
    const CleanupStep* found = step(name);
    // True for a step that ran and failed as well; failures() tells the two apart.
    return found && found->ran;
}

std::vector<std::string> CleanupReport::failures() const {
    std::vector<std::string> names;
    for (const CleanupStep& candidate : steps)
        if (candidate.failure)
            names.push_back(candidate.name);
    return names;
}

namespace SetupAssistantPrompt {

void confirmAndRun(ui::LeveledWindow* window) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::informational;
    alert.messageText = "Run the Setup Assistant?";
    alert.informativeText = "The setup assistant opens again, so you can go through Harbex's first-time setup: the "
                            "apps in your profile, its "
                            "name and look, the Dock's mode and position, and the basics.\n\n"
                            "Your current settings are kept and shown in each step. Only what you change there is "
                            "applied, and you can close "
                            "it at any time.";
    alert.buttons = {"Run Setup Assistant", "Cancel"};
    // Any answer other than the first button leaves everything as it is.
    if (present(alert, window).button != 0)
        return;
    AppShellServices::current().showSetupAssistant();
}

} // namespace SetupAssistantPrompt

namespace HarbexReset {

void confirmAndReset(ui::LeveledWindow* window) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::warning;
    alert.messageText = "Reset Harbex?";
    alert.informativeText =
        "Harbex's settings are erased and it starts over as if newly installed: your profiles and their apps, widgets, "
        "notes and events, appearance, position and all other preferences. Feedback conversations on this computer end "
        "too: "
        "the developer's replies can't reach it any more.\n\n"
        "The macOS Dock gets back its own apps and settings, and Harbex restarts with the setup assistant. To keep a "
        "copy, "
        "export your settings first (Settings › General).\n\n"
        "This can't be undone.";
    addButtons(alert, "Reset");
    if (present(alert, window).button != 0)
        return;
    // The reset starts only when forgetFeedback calls back, so conversations are dealt with while
    // the settings still exist. The report is not used here.
    AppShellServices::current().forgetFeedback([] { reset(); });
}

// Steps run in this order even when some fail, so a Dock that could not be restored doesn't keep
// the settings from being erased.
CleanupReport reset() {
    Cleanup cleanup("Reset");
    giveTheDockBack(cleanup);
    cleanup.run("Remove the settings", [] {
        AppDataFiles::removePersistentDomain(AppIdentity::bundleIdentifier());
        return Status();
    });
    // Arranged before quitting, since this process can't start anything once it has ended. Without
    // a bundle the step fails and is logged, and the application still quits, without reopening.
    cleanup.run("Reopen after quitting", []() -> Status {
        const auto bundle = MainBundle::path();
        if (!bundle)
            return makeError("Harbex isn’t running from its application bundle.");
        return AfterQuitShell::reopenApplication(*bundle, relaunchDelay);
    });
    cleanup.runIfGiven("Quit", quit);
    return cleanup.report;
}

} // namespace HarbexReset

namespace HarbexUninstall {

void confirmAndUninstall(ui::LeveledWindow* window) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::warning;
    alert.messageText = "Uninstall Harbex?";
    alert.informativeText =
        "The macOS Dock goes back to how it was, Harbex stops opening at login, and its settings, profiles, widgets, "
        "feedback conversations and caches are deleted. Then the app moves to the Trash and quits.\n\n"
        "Nothing else on your computer changes, and settings you exported stay where you saved them. To use Harbex "
        "again, "
        "download it from its website.";
    addButtons(alert, "Uninstall");
    auto& services = AppShellServices::current();
    // Without a window to attach to, the application is brought forward first so that the question
    // doesn't open behind other programs.
    if (!window)
        services.activateApplication();
    if (present(alert, window).button != 0)
        return;
    services.forgetFeedback([] { uninstall(); });
}

CleanupReport uninstall() {
    auto& services = AppShellServices::current();
    // Both values are fetched before any step runs and serve the later ones, which remove files by
    // home folder and identifier.
    const std::string home = SystemPaths::home();
    const std::string identifier = AppIdentity::bundleIdentifier();
    Cleanup cleanup("Uninstall");
    giveTheDockBack(cleanup);

    // A marker still there means the macOS Dock was not given back: the net
    // stays, so that the next login restores it.
    const bool dockStillHidden = services.safetyNetMarkerExists();
    // While the marker exists, neither the net nor its folder is touched, and neither step appears
    // in the report.
    if (!dockStillHidden) {
        cleanup.run("Disarm the safety net", [&services] { return services.disarmSafetyNet(); });
        cleanup.run("Remove the data folder",
                    [&services] { return AppDataFiles::removeIfPresent(services.safetyNetFolder()); });
    }
    cleanup.run("Remove the settings", [identifier] {
        AppDataFiles::removePersistentDomain(identifier);
        return Status();
    });
    // Each path is a step of its own, named after the path, so one that can't be removed is
    // reported by name and the others still go.
    for (const std::string& path : AppDataFiles::cachesAndStates(home, identifier))
        cleanup.run("Remove " + path, [path] { return AppDataFiles::removeIfPresent(path); });
    // The link handler and the file managers' "Add to Harbex" would run a program in the Trash.
    cleanup.run("Remove the desktop's links and file-manager commands", [] { return DesktopIntegration::uninstall(); });
    // The domain was emptied above while the process still runs; the file itself is left to a
    // shell that acts after the end, so that nothing written until then remains.
    cleanup.run("Delete the preferences file after quitting", [&] {
        return AfterQuitShell::deletePreferences(AppPlaces::preferencesFile(identifier), preferencesDeletionDelay);
    });

    const auto bundle = MainBundle::path();
    // Only a real .app bundle is moved. When the program runs from anywhere else, its folder stays
    // and the report has no such step.
    if (bundle && FileSystem::pathExtension(*bundle) == "app")
        cleanup.run("Move to the Trash", [&services, bundle] { return services.moveToTrash(*bundle); });
    // Quits whether the move worked or not.
    cleanup.runIfGiven("Quit", quit);
    return cleanup.report;
}

} // namespace HarbexUninstall

} // namespace harbex
