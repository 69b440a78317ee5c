#include "Widgets/AIUsage/Setup/Views/AIUsageSetupWindow.h"

#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Shell/ShellSettings.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupModel.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupView.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace harbex::AIUsageSetupWindow {

namespace {

struct Current {
    std::unique_ptr<AIUsageSetupModel> model;
    std::unique_ptr<ui::Window> window;
    std::function<void(const std::string&)> reveal;
};

Current& current() {
    static Current state;
    // The window must go before the application object does, not among the
    // statics after it: a quit with the window open would crash.
    static const bool released = (ui::releaseAtQuit([] {
                                      state.window.reset();
                                      state.model.reset();
                                  }),
                                  true);
    (void)released;
    return state;
}

AIUsageSetupView view() {
    AIUsageSetupView setup;
    setup.model = current().model.get();
    setup.done = [] { done(); };
    setup.copy = [](const std::string& text) {
        auto& pasteboard = ui::Services::shared().pasteboard();
        pasteboard.clearContents();
        pasteboard.setText(text);
    };
    setup.revealInFiles = [](const std::string& path) {
        if (current().reveal) {
            current().reveal(path);
            return;
        }
        (void)Workspace::shared().open(FileSystem::deletingLastPathComponent(path));
    };
    return setup;
}

} // namespace

void setRevealInFiles(std::function<void(const std::string&)> reveal) { current().reveal = std::move(reveal); }

void show(AIUsageStore& store) {
    auto& c = current();
    if (!c.window) {
        c.model = std::make_unique<AIUsageSetupModel>(store);
        c.window = std::make_unique<ui::Window>("", [] { return body(); });
        c.window->setObjectName("aiUsageSetup");
        c.window->setMinimumSize(static_cast<int>(AIUsageSetupView::minimumWidth),
                                 static_cast<int>(AIUsageSetupView::minimumHeight));
        c.window->resize(600, 640);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            c.window->move(area.center() - QPoint(300, 320));
        }
    }
    // It keeps the settings window's level, so it is never hidden behind it.
    c.window->setLevel(ShellSettings::settingsOnTop.get(*UserDefaults::standard()) ? ui::WindowLevel::dock + 2
                                                                                   : ui::WindowLevel::normal);
    c.window->show();
    c.window->orderFront();
    c.window->activateWindow();
}

bool exists() { return current().window != nullptr; }

bool isOpen() { return current().window && current().window->isVisible(); }

void done() {
    auto& c = current();
    if (c.window)
        c.window->hide();
    // Dropped after this event: Done's own button lives in the window.
    if (c.window)
        c.window.release()->deleteLater();
    c.model.reset();
}

AIUsageSetupModel* model() { return current().model.get(); }

ui::View body() {
    using namespace ui;
    if (!current().model)
        return EmptyView();
    // The window paints nothing of its own; embedded in the setup assistant
    // the view lies on the assistant's background instead.
    return ZStack({Rectangle().fill(Paint(Style::windowBackground)), view().body()});
}

} // namespace harbex::AIUsageSetupWindow
