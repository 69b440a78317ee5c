/*
 * Carries a clean install across an update in two halves that meet in two stored settings. Before
 * the update, ask() offers the choice, confirm() and exportSettings() lead back to it when
 * cancelled or done, and prepare() records the target build and whether AI usage history stays.
 * The continuation is handed along through these and runs once the user has settled on an update.
 * At a later start, performIfPending() compares the running build with the record and erases
 * settings and files, drops the request, or leaves everything alone.
 */
#include "App/Core/CleanInstall.h"

#include "App/Core/AppDataFiles.h"
#include "App/Core/AppIdentity.h"
#include "App/Core/AppShellServices.h"
#include "App/Core/ResetAndUninstall.h"
#include "Dock/Core/DockSettings.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/SystemPaths.h"
#include "Shell/AppVersion.h"
#include "UI/Services.h"

#include <limits>

namespace harbex::CleanInstall {

namespace {

const Log& log() {
    static const Log instance = Log::make("CleanInstall");
    return instance;
}

void confirm(const UpdateItem& update, std::function<void()> then);
void exportSettings(const UpdateItem& update, std::function<void()> then);

// A failure is logged and the next path still gets its turn.
void removeAll(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (auto removed = AppDataFiles::removeIfPresent(path); !removed)
            log().error("Couldn’t remove " + path + ": " + removed.error().message);
}

void confirm(const UpdateItem& update, std::function<void()> then) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::warning;
    alert.messageText = "Erase Harbex and install fresh?";
    alert.informativeText =
        "After the update, Harbex starts over as if newly installed: your profiles and their apps, folders, widgets, "
        "notes "
        "and events, Card Look, appearance, position and every other preference are erased, with its caches and files. "
        "Feedback conversations on this computer end too.\n\n"
        "The macOS Dock gets back its own apps. Settings you exported stay where you saved them.\n\n"
        "This can't be undone.";
    alert.showsSuppressionButton = true;
    alert.suppressionTitle = "Keep AI Usage history";
    addButtons(alert, "Clean Install");
    const auto response = ui::Services::shared().alerts().runModal(alert);
    // Backing out reopens the first question instead of ending the flow, so the continuation is
    // passed on and not run yet.
    if (response.button != 0) {
        ask(update, std::move(then));
        return;
    }
    prepare(targetBuild(update.versionString, AppVersion::build()), response.suppressed, std::move(then));
}

void exportSettings(const UpdateItem& update, std::function<void()> then) {
    ui::SavePanelOptions options;
    options.suggestedName = exportFileName();
    options.allowedExtensions = {"plist"};
    const auto chosen = ui::Services::shared().filePanels().runSavePanel(options);
    if (!chosen || chosen->empty()) {
        ask(update, std::move(then));
        return;
    }
    // Built and written as work of its own; the question comes back after it.
    MainQueue::shared().post([update, then = std::move(then), path = *chosen]() mutable {
        // May run after the caller has returned, so the lambda holds its own copy of update
        // instead of the reference.
        const auto file = AppShellServices::current().exportSettings();
        // A failed export becomes the status itself, so one alert serves both a failed export and
        // a failed write.
        const Status written = file ? FileSystem::writeAtomically(path, *file) : Status(file.error());
        if (!written) {
            ui::Alert alert;
            alert.style = ui::AlertStyle::warning;
            alert.messageText = "Couldn't Save the File";
            alert.informativeText = written.error().message;
            ui::Services::shared().alerts().runModal(alert);
        }
        ask(update, std::move(then));
    });
}

} // namespace

void ask(const UpdateItem& update, std::function<void()> then) {
    AppShellServices::current().activateApplication();
    ui::Alert alert;
    alert.style = ui::AlertStyle::informational;
    alert.messageText = "Install " + update.displayVersionString + " (Build " + update.versionString + ")";
    alert.informativeText = "Update keeps everything as it is: your Dock, profiles, widgets and settings.\n\n"
                            "Clean Install starts the new version fresh, as if newly installed: Harbex's settings, "
                            "profiles, widgets, notes, "
                            "presets, caches and files are erased, and the setup assistant opens.";
    alert.buttons = {"Update", "Clean Install…", "Export Settings…"};
    const auto response = ui::Services::shared().alerts().runModal(alert);
    // The numbers are positions in alert.buttons: 2 exports, 1 asks for confirmation, and any
    // other answer counts as a plain update.
    if (response.button == 2)
        return exportSettings(update, std::move(then));
    if (response.button == 1)
        return confirm(update, std::move(then));
    if (then)
        then();
}

int targetBuild(const std::string& versionString, int currentBuild) {
    const auto build = LenientNumber::integer(versionString);
    // With build 100 running, "120" gives 120, while 3000000000, which is above the int maximum,
    // gives 101. One above the running build is the lowest target that a restart of the old
    // version can't meet.
    if (build && *build >= std::numeric_limits<int>::min() && *build <= std::numeric_limits<int>::max())
        return int(*build);
    return currentBuild + 1;
}

void prepare(int build, bool keepsHistory, std::function<void()> then) {
    auto defaults = UserDefaults::standard();
    // Recorded before the steps below, whose failures are only logged: the erase stays due even if
    // they fail.
    ShellSettings::cleanInstallForBuild.set(*defaults, build);
    ShellSettings::cleanInstallKeepsAIUsageHistory.set(*defaults, keepsHistory);
    auto& services = AppShellServices::current();
    // The backup is a setting that performIfPending() will erase, so the apps must go back now. An
    // empty optional means there is no macOS Dock to restore and is not an error.
    if (DockSettings::macDockPersistentAppsBackup.array(*defaults))
        if (auto restored = services.restoreMacDockBackup(); restored && !*restored)
            log().error("The macOS Dock's apps could not be restored: " + restored->error().message);
    // The helper would otherwise keep writing into the history the new version erases.
    if (!keepsHistory)
        if (auto removed = services.uninstallAIUsageHelper(); !removed)
            log().error("The AI-usage helper could not be removed: " + removed.error().message);
    services.forgetFeedback(std::move(then));
}

Outcome performIfPending() {
    return performIfPending(*UserDefaults::standard(), AppVersion::build(), SystemPaths::home(),
                            AppIdentity::bundleIdentifier());
}

Outcome performIfPending(UserDefaults& defaults, int runningBuild, const std::string& home,
                         const std::string& identifier) {
    const auto stored = ShellSettings::cleanInstallForBuild.object(defaults);
    if (!stored)
        return Outcome::nonePending;
    const auto target = stored->asInteger();
    if (!target)
        return Outcome::notANumber;
    // Must be read before the loop below, which removes this key with the others.
    const bool keepsHistory = ShellSettings::cleanInstallKeepsAIUsageHistory.boolValue(defaults);
    // With target 120, build 119 drops the request by removing both keys, while 120 and 121 go on
    // to erase.
    if (runningBuild < *target) {
        ShellSettings::cleanInstallForBuild.remove(defaults);
        ShellSettings::cleanInstallKeepsAIUsageHistory.remove(defaults);
        log().notice("The clean install waited for build " + std::to_string(*target) + ", but build " +
                     std::to_string(runningBuild) + " started: nothing is erased.");
        return Outcome::dropped;
    }
    // Clears the request along with the settings, so the next start finds nothing pending. A file
    // that can't be removed below is therefore logged but not retried.
    for (const std::string& key : defaults.storedKeys())
        defaults.remove(key);
    removeAll(AppDataFiles::cachesAndStates(home, identifier));
    if (!keepsHistory)
        removeAll(AppDataFiles::aiUsageHistory(home));
    log().notice("Clean install for build " + std::to_string(*target) + " done.");
    return Outcome::erased;
}

// The year comes first, so exports sort by day in a folder.
std::string exportFileName() {
    return "Harbex Settings " + Calendar::current().format(MainQueue::shared().now(), "yyyy-MM-dd") + ".plist";
}

} // namespace harbex::CleanInstall
