#pragma once

#include "App/Dock/AppDock.h"
#include "App/Root/HarbexApplication.h"
#include "Dock/Window/PreviewPermission.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Platform/MainBundle.h"
#include "Platform/SimulatedWorld.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace harbex::testing {

// The application exactly as `main` assembles it, in a fresh home with the
// demo world, on Qt's offscreen screen, in virtual time. Tests drive it with
// real Qt input events sent to the window under a screen point, as the window
// system would deliver them; they never call the handlers themselves.
//
// The application's parts are process-wide, so every test runs in a process of
// its own (ctest runs each test alone; the program's main does the same when
// started by hand).
class AssembledApp : public ::testing::Test {
public:
    TemporaryFolder folder{"harbex-app"};
    std::string home = folder.folder("home");
    ScopedEnvironment homeVariable{"HOME", home};
    ScopedEnvironment runtimeVariable{"XDG_RUNTIME_DIR", folder.folder("runtime")};
    // The demo world, whatever desktop the tests run on.
    ScopedEnvironment worldVariable{"HARBEX_WORLD", std::string("demo")};
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<HarbexApplication> app;
    // Every "Quit" ends up here rather than ending the test program.
    int quits = 0;

    // A returning user's settings unless a test says otherwise.
    virtual PlistValue::Dictionary initialSettings() { return {{"onboardingCompleted", true}}; }
    // The settings file's bytes; a test may give a damaged one.
    virtual std::string initialSettingsFile() { return writeXMLPropertyList(PlistValue(initialSettings())); }
    // Runs before the application starts, in the fresh home.
    virtual void prepareHome() {}

    void SetUp() override {
        MainBundle::setPathForTesting(HARBEX_APP_BUNDLE_PATH);
        const std::string preferences = home + "/Library/Preferences/QZ.Harbex.plist";
        folder.file("home/Library/Preferences/QZ.Harbex.plist", initialSettingsFile());
        prepareHome();
        clock = std::make_unique<ManualClock>();
        // Windows animate on the same virtual time: a test sees exactly as much
        // of an animation as the time it lets pass, however busy the machine.
        ui::Host::setFramesFollowMainQueue(true);
        app = std::make_unique<HarbexApplication>(*qApp, HarbexApplication::Options{.quit = [this] { ++quits; }});
        app->launch();
        // Alerts and file panels answer from a script: a modal dialog would
        // wait for a person.
        ui::Services::shared().setAlerts(std::make_unique<ui::ScriptedAlertPresenter>());
        ui::Services::shared().setFilePanels(std::make_unique<ui::ScriptedFilePanelPresenter>());
        settle(0.5);
        settle(2.5); // the later launch steps, the first frame
    }

    void TearDown() override {
        if (app)
            app->terminate();
        settle();
        app.reset();
    }

    AppDock& dock() { return *app->dock(); }
    ui::ScriptedAlertPresenter& alerts() {
        return static_cast<ui::ScriptedAlertPresenter&>(ui::Services::shared().alerts());
    }
    std::shared_ptr<UserDefaults> settings() { return UserDefaults::standard(); }

    // Moves virtual time forward in small steps, delivering Qt's events (and
    // running what they post) at each.
    void settle(double seconds = 0) {
        const int steps = std::max(1, static_cast<int>(seconds / 0.05));
        for (int i = 0; i < steps; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            clock->advance(seconds / steps);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    // Waits for work outside virtual time (a real child process ending),
    // delivering events meanwhile; answers whether `done` came to hold.
    bool settleUntil(const std::function<bool()>& done, double realSeconds = 10) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > realSeconds * 1000)
                return done();
            settle(0.05);
            QThread::msleep(5);
        }
        return true;
    }

    // Our window that takes the pointer at a screen point (Qt's coordinates,
    // y down), the topmost first, as the window system would pick it.
    QWidget* windowAt(QPoint screen) {
        if (QWidget* popup = QApplication::activePopupWidget(); popup && popup->geometry().contains(screen))
            return popup;
        const auto order = ui::stackingOrder();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            auto* window = const_cast<ui::LeveledWindow*>(*it);
            if (!window->isVisible() || window->ignoresMouseEvents() || !window->geometry().contains(screen))
                continue;
            const QPoint local = window->mapFromGlobal(screen);
            if (window->takesPointer({double(local.x()), double(local.y())}))
                return window;
        }
        return nullptr;
    }

    // A press and release of `button` at a screen point, delivered through Qt's
    // window-system interface to the window beneath. Fails when no window of
    // ours takes the pointer there.
    void click(QPoint screen, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = windowAt(screen);
        ASSERT_NE(target, nullptr) << "no window takes the pointer at " << screen.x() << "," << screen.y();
        QWindow* native = target->windowHandle();
        ASSERT_NE(native, nullptr);
        movePointer(screen);
        const QPoint local = target->mapFromGlobal(screen);
        QTest::mousePress(native, button, modifiers, local);
        settle(0.05);
        QTest::mouseRelease(native, button, modifiers, local);
        settle(0.3);
    }
    void rightClick(QPoint screen) { click(screen, Qt::RightButton); }

    // The pointer moves there: the simulated pointer the dock reads, and a move
    // event to the window beneath.
    void movePointer(QPoint screen) {
        ui::simulatedPointer().move({double(screen.x()), double(screen.y())});
        if (QWidget* target = windowAt(screen); target && target->windowHandle())
            QTest::mouseMove(target->windowHandle(), target->mapFromGlobal(screen));
        settle(0.02);
    }

    // A key pressed and released in the window that has the keyboard (the dock's panel when none has).
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWindow* window = QGuiApplication::focusWindow();
        if (!window)
            window = dock().panel().windowHandle();
        QTest::keyClick(window, key, modifiers);
        settle(0.2);
    }

    // The screen point at the middle of a node with this text (or test id) in
    // one of our shown windows, the topmost first.
    std::optional<QPoint> pointOf(const std::string& text) {
        return pointOf([&](ui::Inspector& in) { return in.find(text); });
    }
    std::optional<QPoint> pointOf(const ui::TestId& id) {
        return pointOf([&](ui::Inspector& in) { return in.find(id); });
    }
    std::optional<QPoint> pointOf(const std::function<std::optional<ui::Element>(ui::Inspector&)>& finder) {
        const auto order = ui::stackingOrder();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            auto* window = const_cast<ui::LeveledWindow*>(*it);
            if (!window->isVisible())
                continue;
            ui::Inspector inspector(window->scene());
            if (const auto element = finder(inspector)) {
                const Rect frame = inspector.frame(*element);
                return window->mapToGlobal(QPoint(int(frame.midX()), int(frame.midY())));
            }
        }
        return std::nullopt;
    }

    // Clicks the node with this text in whichever of our windows shows it.
    void clickOn(const std::string& text, Qt::MouseButton button = Qt::LeftButton) {
        const auto at = pointOf(text);
        ASSERT_TRUE(at) << "nothing shows \"" << text << "\"";
        click(*at, button);
    }
    void clickOn(const ui::TestId& id) {
        const auto at = pointOf(id);
        ASSERT_TRUE(at) << "nothing shows the test id " << id.value;
        click(*at);
    }

    // A point on the bar's own padding before its first tile: the empty bar.
    QPoint barPoint() {
        const Rect panel = dock().panel().frame();
        const DockLayout& layout = dock().feed().bar().layout();
        const DockMetrics& metrics = dock().state().metrics.get();
        const double y = panel.maxY() - metrics.edgeGap() - metrics.barPadding() - metrics.iconSize / 2;
        return QPoint(int(panel.minX() + layout.barStart + metrics.barPadding() / 2), int(y));
    }

    // The screen point of a dock slot's middle (the live layout), in Qt's coordinates.
    QPoint slotPoint(const std::string& slotID) {
        const auto anchor = dock().popupAnchor(slotID);
        EXPECT_TRUE(anchor) << "no slot " << slotID;
        const Rect up = anchor.value_or(Rect());
        const Rect tile = dock().flipped(up);
        return QPoint(int(tile.midX()), int(tile.midY()));
    }

    // The bar's slot of the app with this name, if the dock shows it.
    std::optional<DockSlot> appSlot(const std::string& name) {
        for (const DockSlot& slot : dock().feed().bar().slots())
            if (slot.content.kind() == DockSlotContent::Kind::app && slot.content.item()->name == name)
                return slot;
        return std::nullopt;
    }

    // Window previews as the user allows them while the app runs: the permission
    // in the system, then the switch in the settings.
    void allowWindowPreviews(bool settingOn = true, PermissionStatus permission = PermissionStatus::allowed) {
        SimulatedWorld::shared().setPermission(Permission::screenRecording, permission);
        settings()->set("windowPreviews", settingOn);
        // The permission is looked at off the main thread, as the settings page shows.
        settleUntil([] { return !PreviewPermission::shared().isChecking(); });
        settle(0.5);
    }
    // The middle of the demo dock's Notes tile, a running app with windows.
    QPoint notesTile() {
        const auto notes = appSlot("Notes");
        EXPECT_TRUE(notes) << "the demo dock shows Notes";
        return notes ? slotPoint(notes->id) : QPoint();
    }

    // A top-level window of the application by its object name, while it shows.
    static QWidget* windowNamed(const char* name) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String(name) && window->isVisible())
                return window;
        return nullptr;
    }

    // A widget popup's window while it shows.
    ui::LeveledWindow* popupWindow() {
        for (const ui::LeveledWindow* window : ui::stackingOrder())
            if (window->objectName() == QStringLiteral("widgetPopup") && window->isVisible())
                return const_cast<ui::LeveledWindow*>(window);
        return nullptr;
    }

    // Whether the shown popup stops asking for frames once its own animations
    // (the presence's grow) have run: its frame clock stops within a second of
    // frames, one frame of virtual time at a time.
    bool popupSettles() {
        for (int frame = 0; frame < 60; ++frame) {
            if (auto* window = popupWindow(); window && !window->scene().isAnimating() && !window->frameClockRunning())
                return true;
            settle(1.0 / 60);
        }
        return false;
    }
};

} // namespace harbex::testing
