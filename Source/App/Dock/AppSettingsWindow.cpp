#include "App/Dock/AppSettingsWindow.h"

#include "App/Core/AppVersion.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Settings/Window/SettingsTab.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Widgets/AIUsage/Core/AIUsagePaths.h"

#include <QGuiApplication>
#include <QScreen>

namespace harbex::AppSettingsWindow {

namespace {

// The main screen's visible frame with y upwards, as the window's placement counts.
Rect visibleFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Rect(0, 0, 1440, 875);
    const QRect full = screen->geometry();
    const QRect visible = screen->availableGeometry();
    return Rect(visible.x(), full.bottom() - visible.bottom(), visible.width(), visible.height());
}

SettingsTransfer::Context transferContext() {
    SettingsTransfer::Context context;
    context.openUsage = [] {
        const std::string path = AIUsagePaths(FileSystem::homeDirectory()).database();
        FileSystem::createDirectories(FileSystem::deletingLastPathComponent(path));
        return ClaudeUsageDatabase::open(path);
    };
    context.appVersion = AppVersion::number() + " (Build " + std::to_string(AppVersion::build()) + ")";
    context.now = MainQueue::shared().now();
    return context;
}

} // namespace

void install() {
    SettingsWindowController::Setup setup;
    setup.transfer = transferContext();
    setup.visibleFrame = visibleFrame;
    SettingsWindowController::install(std::move(setup));
}

void open(const std::string& page) {
    SettingsWindowController::open(settingsTabNamed(page).value_or(SettingsTab::general));
}

} // namespace harbex::AppSettingsWindow
