#include "Dock/Folders/Views/FolderPopups.h"

#include "Dock/Folders/Views/QtFolderPopupHost.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"

#include <QGuiApplication>

namespace harbex {

std::unique_ptr<FolderPopupController> FolderPopups::make(DockModel& model, std::function<void()> showSettings,
                                                          std::function<void(const std::string&)> trace,
                                                          double doubleClickInterval) {
    FolderPopupController::Services s;
    s.host = std::make_unique<QtFolderPopupHost>();
    s.model = &model;
    s.popup = FolderPopupServices::standard(Workspace::shared(), std::move(showSettings));
    // Command on the Mac is Control to Qt.
    s.popup.commandHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
    s.doubleClickInterval = doubleClickInterval;
    s.trace = std::move(trace);
    s.home = SystemPaths::home();
    return std::make_unique<FolderPopupController>(std::move(s));
}

} // namespace harbex
