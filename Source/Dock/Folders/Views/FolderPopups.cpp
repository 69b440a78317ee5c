/*
 * Puts together a folder popup controller from its Qt host, the workspace's services and the
 * preview window. The host gets its window classifier first, then moves with the other services
 * into one struct that the controller takes over.
 */
#include "Dock/Folders/Views/FolderPopups.h"

#include "Dock/Folders/Views/FilePreview.h"
#include "Dock/Folders/Views/QtFolderPopupHost.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "UI/Qt/Windows.h"

#include <QGuiApplication>

namespace harbex {

std::unique_ptr<FolderPopupController> FolderPopups::make(DockModel& model, std::function<void()> showSettings,
                                                          std::function<void(const std::string&)> trace,
                                                          double doubleClickInterval, Classify classify) {
    // One preview window for the run, shared by every popup.
    static QtPreviewPanel* preview = new QtPreviewPanel; // lives until the process ends
    QuickLookPresenter::shared().setPanel(preview);

    auto host = std::make_unique<QtFolderPopupHost>();
    // The preview window is matched before the caller's classifier is asked, so its role cannot be
    // overridden. An empty classifier, or one with no answer, leads to otherWindow.
    host->classify = [classify = std::move(classify)](const QWidget* window) {
        if (window == &preview->window())
            return FolderPopupMouseDown::Where::previewWindow;
        if (classify)
            if (auto where = classify(window))
                return *where;
        return FolderPopupMouseDown::Where::otherWindow;
    };
    FolderPopupController::Services s;
    s.host = std::move(host);
    s.model = &model;
    s.popup = FolderPopupServices::standard(Workspace::shared(), std::move(showSettings));
    // Command on the Mac is Control to Qt.
    s.popup.commandHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
    // The interval is stored twice, for the controller and for the popup's services; both copies
    // must hold the same number.
    s.doubleClickInterval = doubleClickInterval;
    s.popup.doubleClickInterval = doubleClickInterval;
    s.trace = std::move(trace);
    s.home = SystemPaths::home();
    return std::make_unique<FolderPopupController>(std::move(s));
}

} // namespace harbex
