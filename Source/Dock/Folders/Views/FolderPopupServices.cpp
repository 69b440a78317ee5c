/*
 * Supplies the popup's actions as a set of closures, nearly all of which forward to the workspace.
 * The exceptions are the settings callback, passed through from the caller, and the search for
 * applications that can open a file, which asks the desktop or checks the installed applications
 * one by one.
 */
#include "Dock/Folders/Views/FolderPopupServices.h"

#include "Dock/Model/DocumentOpeners.h"
#include "Foundation/FileSystem.h"
#include "Platform/DesktopFiles.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <filesystem>

namespace harbex {

namespace {

// The file viewer's own request for the privacy pane's file access list.
constexpr const char* privacyPane = "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders";

std::vector<std::string> installedApplications() {
    std::vector<std::string> apps;
    std::error_code error;
    for (const std::string& folder : {SystemPaths::resolve("/Applications"), SystemPaths::home() + "/Applications"}) {
        // With the error code, a folder that cannot be opened gives an empty range instead of an
        // exception, so a missing Applications folder in the home is skipped. Subfolders are not
        // searched.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string path = entry.path().string();
            if (path.ends_with(".app"))
                apps.push_back(path);
        }
    }
    // Directory order is unspecified; sorting by full path gives callers a stable list.
    std::sort(apps.begin(), apps.end());
    return apps;
}

} // namespace

FolderPopupServices FolderPopupServices::standard(Workspace& workspace, std::function<void()> showSettings) {
    FolderPopupServices s;
    // The closures copy this pointer, so the workspace must outlive every copy of the services.
    Workspace* w = &workspace;
    s.open = [w](const std::string& path) { w->open(path); };
    s.launch = [w](const std::string& app) { w->openApplication(app, {.activates = true}, nullptr); };
    s.openWith = [w](const std::string& path, const std::string& app) { w->open({path}, app, {}, nullptr); };
    s.reveal = [w](const std::string& path) { w->reveal(path); };
    s.applicationsOpening = [](const std::string& path) {
        // On the desktop: the apps registered for the file's type, the default first.
        if (PlatformWorld::isDesktop())
            return DesktopFiles::appsOpening(path);
        // Filtering keeps the path order, so no default application is put first here.
        std::vector<std::string> apps;
        for (const auto& app : installedApplications())
            if (DocumentOpeners::canOpen(app, path))
                apps.push_back(app);
        return apps;
    };
    s.moveToTrash = [w](const std::string& path) { (void)w->moveToTrash(path); };
    s.isRunning = [w](const std::string& app) {
        // Both paths are normalised as text, so "/Applications/./A.app" matches
        // "/Applications/A.app", but symbolic links are not resolved. Running entries that are
        // null or lack a bundle path are passed over.
        const std::string wanted = std::filesystem::path(app).lexically_normal().string();
        for (const auto& running : w->runningApplications.get())
            if (running && running->bundlePath() &&
                std::filesystem::path(*running->bundlePath()).lexically_normal().string() == wanted)
                return true;
        return false;
    };
    s.showSettings = std::move(showSettings);
    s.openPrivacySettings = [w] { w->open(privacyPane); };
    return s;
}

} // namespace harbex
