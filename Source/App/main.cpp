// Harbex: a dock with widgets, a launcher and AI-usage tracking.
// The application's entry: Qt's event loop drives the main queue; there is no
// main window, the dock's panel at the screen edge is the application.
#include "App/Core/AppLaunch.h"
#include "App/Dock/AppMenuBarStrip.h"
#include "App/Dock/AppMenuServices.h"
#include "App/Dock/AppSettingsWindow.h"
#include "App/Core/AppShellServices.h"
#include "Feedback/FeedbackConversations.h"
#include "Feedback/FeedbackDiagnostics.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Onboarding/Views/SetupAssistant.h"
#include "Settings/Dock/Views/ProfileEditorController.h"
#include "Settings/Pages/LoginItem.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"
#include "App/Dock/AppThumbnails.h"
#include "App/Dock/AppWidgetGallery.h"
#include "App/Dock/AppWidgetKinds.h"
#include "App/Dock/DesktopServices.h"
#include "App/Dock/DockLauncher.h"
#include "App/Dock/DockPanelHost.h"
#include "App/Dock/HarbexStatusMenu.h"
#include "App/Views/AppShell.h"
#include "App/Views/WhatsNew.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/SystemBeep.h"
#include "Dock/Profiles/ProfileHotKeys.h"
#include "Dock/Profiles/ProfileSwitching.h"
#include "Dock/Profiles/Views/AppIconRenderer.h"
#include "Dock/System/DockBadges.h"
#include "Dock/System/FinderAddToDock.h"
#include "Dock/System/MacDockMirror.h"
#include "Dock/System/SystemDockController.h"
#include "Dock/Views/DockApplicationServices.h"
#include "Dock/Window/DockWorkArea.h"
#include "Dock/Window/Views/WindowPicture.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Platform/SpotlightIndex.h"
#include "Platform/SystemPaths.h"
#include "Platform/WindowServer.h"
#include "Search/FileIndex.h"
#include "Search/FileIndexSchedule.h"
#include "Settings/SettingsWindow.h"
#include "Settings/Window/Views/FloatingWindows.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Dock/Core/DockDefaults.h"
#include "Dock/Launchpad/LauncherDefaults.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/URLComponents.h"
#include "Platform/Workspace.h"
#include "Settings/SettingsDefaults.h"
#include "UI/Services.h"
#include "UI/Qt/Windows.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/Core/WidgetDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <time.h>
#include <unistd.h>

using namespace harbex;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the pipe and quits.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Quits the event loop cleanly on SIGTERM and SIGINT.
void quitOnSignals(QApplication& application) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [&application] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        application.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Runs the main queue's work from Qt's loop: a single-shot timer aimed at the
// next due date, re-aimed whenever new work arrives (from any thread).
void bindMainQueue(QApplication& application) {
    MainQueue& queue = MainQueue::shared();
    queue.bindToCurrentThread();
    auto* timer = new QTimer(&application);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    auto schedule = [timer, &queue] {
        const std::optional<Date> due = queue.nextDueDate();
        if (!due) {
            timer->stop();
            return;
        }
        const double seconds = due->secondsSince(queue.now());
        timer->start(int(std::clamp(std::ceil(seconds * 1000), 0.0, 24.0 * 3600 * 1000)));
    };
    QObject::connect(timer, &QTimer::timeout, timer, [&queue, schedule] {
        queue.runDueTasks();
        schedule();
    });
    queue.setWakeUpHandler([timer, schedule] { QMetaObject::invokeMethod(timer, schedule, Qt::QueuedConnection); });
    schedule();
}

// Every subsystem registers its own defaults and then migrates its own settings
// of earlier versions. The dock goes first: the launcher's tile sizes follow
// its "iconSize".
void registerDefaults() {
    // The migrations of a first run write many keys: one save for all of them.
    const UserDefaults::HeldSaves oneSave(UserDefaults::standard());
    DockDefaults::registerDefaults();
    LauncherDefaults::registerDefaults();
    SettingsDefaults::registerDefaults();
    WidgetDefaults::registerDefaults();
}

// The simulated system around the dock: the demo world's windows and their
// pictures for previews, and the file metadata the launcher's search reads.
// Walking the home is slow: it runs beside the dock, and quitting waits for it.
std::thread startSimulatedSystem() {
    if (const auto world = SystemPaths::worldFile())
        WindowServer::shared().loadWorld(*world);
    WindowServer::shared().followWorkspace(Workspace::shared());
    WindowPicture::install();
    SpotlightIndex::shared().followWorkspace(Workspace::shared());
    return std::thread([] { SpotlightIndex::shared().indexHome(); });
}

// "HARBEX_LAUNCH_TIMING=1": the wall-clock time of the dock's first painted
// frame on standard output, for the launch benchmark.
void reportFirstFrame() {
    if (!std::getenv("HARBEX_LAUNCH_TIMING"))
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("first-frame %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    std::fflush(stdout);
}

// "HARBEX_LAUNCH_TIMING=1": how far into the launch each step ends, on standard
// error, to see where the time to the first frame goes.
QElapsedTimer& launchClock() {
    static QElapsedTimer clock;
    return clock;
}

// Beside the wall-clock time, the main thread's own processor time: on a busy
// machine the difference is time spent waiting (the disk, the display server,
// other processes).
void launchMark(const char* step) {
    if (!std::getenv("HARBEX_LAUNCH_TIMING"))
        return;
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "launch %-28s %7.1f ms (cpu %6.1f ms)\n", step, double(launchClock().nsecsElapsed()) / 1e6,
                 double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
}

// Holds the start-up steps that come after the dock's creation until the dock's
// first frame is on screen, then runs them in the order they were reached; the
// delays the steps schedule count from when they run.
class AfterFirstFrame {
public:
    template <class... Args>
    void hold(std::function<void(Args...)>& step) {
        if (!step)
            return;
        step = [this, inner = std::move(step)](Args... args) {
            if (released) {
                inner(args...);
                return;
            }
            waiting.push_back([inner, args...] { inner(args...); });
        };
    }
    void release() {
        if (released)
            return;
        released = true;
        for (const auto& step : std::exchange(waiting, {}))
            step();
    }

private:
    bool released = false;
    std::vector<std::function<void()>> waiting;
};

} // namespace

int main(int argc, char** argv) {
    launchClock().start();
    QApplication application(argc, argv);
    launchMark("application");
    application.setApplicationName(QStringLiteral("Harbex"));

    // Application shell: a pending clean install runs before anything reads
    // the settings (keep this ahead of registering the defaults).
    AppShell::initialise();

    quitOnSignals(application);
    bindMainQueue(application);
    ui::Services::shared().useQt();
    // The desktop's sounds, notifications and switches, before any store asks for them.
    const std::vector<Subscription> desktopServices = DesktopServices::start();

    // On Linux the macOS services are simulated: seed them from the world file
    // and start the apps it says are running.
    if (auto loaded = SimulatedWorld::shared().loadDefault(); !loaded)
        Log::make("App").error(loaded.error().message);
    launchMark("world");
    // After the world: the dock's defaults follow the macOS Dock's preferences.
    registerDefaults();
    Workspace::shared().startWorld();
    launchMark("world started");
    std::thread indexing = startSimulatedSystem();
    launchMark("simulated system");

    std::unique_ptr<DockPanelHost> dock;
    std::unique_ptr<DockLauncher> launcher;
    std::unique_ptr<AppWidgetGallery> gallery;
    std::unique_ptr<AppMenuBarStrip> menuBarStrip;
    std::vector<Subscription> observers;
    std::optional<Subscription> settingsObserver;
    std::vector<Subscription> profileObservers;
    std::vector<Subscription> widgetObservers;
    ProfileHotKeys profileHotKeys;

    HarbexStatusMenu& statusMenu = HarbexStatusMenu::shared();
    statusMenu.actions.switchProfile = [&dock](const UUID& id) {
        if (dock)
            dock->model().switchProfile(id, true);
    };
    // Every "Settings…" of the menus and popups reaches this one window.
    AppSettingsWindow::install([&dock]() -> DockModel* { return dock ? &dock->model() : nullptr; },
                               [&dock]() -> LayoutHistory* { return dock ? &dock->layoutHistory() : nullptr; });
    statusMenu.actions.showSettings = AppSettingsWindow::open;
    // Every place that edits or creates a profile goes through the one profile editor.
    statusMenu.actions.editProfile = [](const UUID& id) { ProfileEditor::edit(id); };
    statusMenu.actions.newProfile = [](std::optional<ProfilePreset> preset) { ProfileEditor::create(preset); };
    statusMenu.actions.feedback = [] { FeedbackWindow::show(); };
    // Reset, uninstall and clean install close the reply channel first.
    AppShellServices::shared().forgetFeedback = [](std::function<void()> then) {
        FeedbackConversations::shared().forget(std::move(then));
    };
    FeedbackDiagnostics::standardSources().menuBarWidgets = [] {
        std::vector<std::string> names;
        for (const auto& kind : MenuBarWidgetStore::shared().shown())
            names.emplace_back(kind.rawValue());
        return names;
    };
    FeedbackDiagnostics::standardSources().profileCount = [] {
        return static_cast<int>(DockProfileStore::shared().profiles.get().size());
    };
    statusMenu.actions.quit = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };

    AppLaunchSteps steps;
    // The dock has no windows to close: only a request ends the application.
    steps.keepRunning = [&application] { application.setQuitOnLastWindowClosed(false); };
    steps.checkVersion = [] { AppShell::checkVersion(); };
    steps.readOnboarded = [] { return UserDefaults::standard()->boolValue(AppLaunch::onboardingKey); };
    steps.registerWidgetKinds = [] {
        AppThumbnails::install();
        AppWidgetKinds::registerAll();
    };
    steps.createDock = [&](bool hidden) {
        // Customized app icons are drawn by their filters from the first frame on.
        AppIconRenderer::install();
        launchMark("before the dock");
        dock = std::make_unique<DockPanelHost>(Workspace::shared(), DockApplicationServices::make(), hidden);
        launchMark("dock");
        dock->menuServices = AppMenuServices::make(statusMenu);
        ProfileEditor::setModel(&dock->model());
        dock->onFirstFrame = [] {
            launchMark("first frame");
            reportFirstFrame();
        };
        widgetObservers = AppWidgetKinds::observeChanges([&dock] {
            if (dock)
                dock->redraw();
        });
        launcher = std::make_unique<DockLauncher>(*dock, [&statusMenu] { return statusMenu.items(); });
        dock->state().onLauncherClick = [&launcher] { launcher->toggle(); };
        dock->openLauncher = [&launcher] { launcher->toggle(); };
        dock->showSettings = [] { SettingsWindow::show(); };
        // The settings window rises above the dock's popups and steps out of their way.
        dock->onPopupsChanged = [](bool open) { SettingsWindowController::popupsChanged(open, false); };
        SettingsWindowController::connectDock([&dock] { return dock && dock->hasOpenPopup(); },
                                              [&dock] {
                                                  if (dock)
                                                      dock->closePopups();
                                              });
        gallery = std::make_unique<AppWidgetGallery>(dock->model(), [] {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
            return Rect(visible.x(), visible.y(), visible.width(), visible.height());
        });
        // Built off screen ahead of its first opening, once the dock is up.
        MainQueue::shared().postAfter(2.0, [&launcher] {
            if (launcher && QGuiApplication::primaryScreen())
                launcher->prepare();
        });
    };
    steps.startFloatingWindows = [&dock] {
        FloatingWindows::start({.isDockPanel = [&dock](const QWidget* window) { return dock && window == &dock->panel(); }});
    };
    steps.startStatusMenu = [&statusMenu] { statusMenu.start(); };
    // The strip's segments open their popups through the dock's one widget popup.
    steps.startMenuBarWidgets = [&menuBarStrip, &dock] {
        menuBarStrip = std::make_unique<AppMenuBarStrip>(
            [&dock]() -> WidgetPopupController* { return dock ? &dock->widgetPopupController() : nullptr; });
        menuBarStrip->start();
    };
    steps.startSystemDock = [] {
        SystemDockController::shared().start();
        DockBadges::shared().start();
    };
    steps.startMirror = [] {
        MacDockMirror::shared().start(MirroredProfiles{
            [] { return DockProfileStore::shared().active().pinnedPaths; },
            [](std::function<void()> changed) {
                return DockProfileStore::shared().profiles.observeWillChange(
                    [changed](const std::vector<DockProfile>&) { changed(); });
            }});
    };
    steps.startFinderAddToDock = [&dock] {
        FinderAddToDock::makeShared(FinderAddToDockServices{
            [&dock]() -> std::optional<DockAdditions> {
                if (!dock)
                    return std::nullopt;
                DockModel* model = &dock->model();
                return DockAdditions{[model](const std::string& app) { model->pin(app); },
                                     [model](const std::string& path) {
                                         if (std::filesystem::is_directory(path))
                                             model->addFinderFolder(path, std::nullopt);
                                         else
                                             model->pin(path);
                                     }};
            },
            // "harbex://profile" URLs from the same channel switch the profile.
            [](const URLComponents& url) { ProfileSwitching::handle(url, DockProfileStore::shared()); }, std::nullopt});
        FinderAddToDock::shared().start();
    };
    steps.startAppUsage = [] { AppUsage::shared(); };
    steps.startProfileAutoSwitch = [&] {
        ProfileSwitching::shared().start();
        profileObservers = ProfileSwitching::observeSystem(ProfileSwitching::shared(), Workspace::shared());
        // Control-Option-1 … 9 switch profiles while "profileHotKeys" is on; a
        // number without a profile beeps.
        ProfileHotKeys::handler() = [&dock](int number) {
            if (!dock || !dock->switchToProfile(number))
                SystemBeep::play();
        };
        auto applyHotKeys = [&profileHotKeys] {
            if (UserDefaults::standard()->boolValue(ProfileHotKeys::settingKey))
                profileHotKeys.registerKeys();
            else
                profileHotKeys.unregister();
        };
        applyHotKeys();
        profileObservers.push_back(NotificationCenter::shared().observe(
            UserDefaults::didChangeNotification, [applyHotKeys](const Notification&) { applyHotKeys(); }));
    };
    steps.startAIUsage = [] { AIUsageStore::shared().start(); };
    steps.startFileIndex = [] {
        if (FileIndex::isEnabled())
            FileIndex::shared().start();
    };
    steps.observeActivation = [&application] {
        QObject::connect(&application, &QGuiApplication::applicationStateChanged, &application, [](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                FileIndexSchedule::applicationDidBecomeActive(FileIndex::shared());
        });
    };
    // Every change of the settings re-checks whether the macOS Dock must hide.
    steps.observeSettings = [&settingsObserver] {
        settingsObserver = NotificationCenter::shared().observe(UserDefaults::didChangeNotification, [](const Notification&) {
            auto& system = SystemDockController::shared();
            if (!system.isApplying && !system.isQuitting)
                system.apply();
        });
    };
    steps.showWhatsNew = [] { WhatsNew::showIfUpdated(); };
    steps.explainWorkArea = [] { DockWorkArea::explainPermissionOnce(); };
    steps.storeLastRunBuild = [] { AppShell::scheduleWhatsNew(false); };
    // The setup assistant hides the dock while it is open and brings it back when it closes.
    auto showSetupAssistant = [&dock] {
        SetupAssistant::show({.setDockSuppressed = [&dock](bool suppressed) {
            if (dock)
                dock->setSuppressed(suppressed, true);
        }});
    };
    steps.showSetupAssistant = showSetupAssistant;
    AppShellServices::shared().showSetupAssistant = showSetupAssistant;
    steps.startUpdater = [] { AppShell::startUpdater(); };
    steps.startFeedback = [] { startFeedback(); };
    steps.applyLoginItemDefault = [](bool freshInstall) {
        LoginItem::shared().applyDefaultOnce(freshInstall, *UserDefaults::standard());
    };
    steps.refreshLoginItem = [] { LoginItem::shared().refresh(); };

    steps.removeSettingsObserver = [&settingsObserver] { settingsObserver.reset(); };
    steps.restoreSystemDock = [] { SystemDockController::shared().restoreForQuit(); };
    steps.liftBouncingSuppression = [] { MacDockMirror::setBouncingSuppressed(false); };
    steps.saveFileIndex = [] { FileIndexSchedule::saveAtQuit(FileIndex::shared()); };

    // The dock shows first: the later steps wait for its first frame (or, when
    // it starts hidden, for the event loop's first pass).
    AfterFirstFrame afterFirstFrame;
    for (auto* step : {&steps.startFloatingWindows, &steps.purgeShareImages, &steps.startStatusMenu,
                       &steps.startMenuBarWidgets, &steps.refreshLoginItem, &steps.startSystemDock, &steps.startMirror,
                       &steps.startFinderAddToDock, &steps.startAppUsage, &steps.startAIUsage,
                       &steps.startProfileAutoSwitch, &steps.startFileIndex, &steps.observeActivation,
                       &steps.observeSettings, &steps.showWhatsNew, &steps.explainWorkArea, &steps.storeLastRunBuild,
                       &steps.showSetupAssistant, &steps.startUpdater, &steps.startFeedback})
        afterFirstFrame.hold(*step);
    afterFirstFrame.hold(steps.applyLoginItemDefault);
    AppLaunch::didFinishLaunching(steps);
    if (dock && !dock->isSuppressed()) {
        auto shown = std::move(dock->onFirstFrame);
        dock->onFirstFrame = [shown, &afterFirstFrame] {
            if (shown)
                shown();
            afterFirstFrame.release();
            launchMark("later steps");
        };
        // A window system that never shows the panel still gets the rest of the start-up.
        MainQueue::shared().postAfter(2.0, [&afterFirstFrame] { afterFirstFrame.release(); });
    } else {
        MainQueue::shared().post([&afterFirstFrame] { afterFirstFrame.release(); });
    }
    launchMark("did finish launching");

    const int status = application.exec();
    AppLaunch::willTerminate(steps);
    profileHotKeys.unregister();
    profileObservers.clear();
    widgetObservers.clear();
    if (SetupAssistant::isOpen())
        SetupAssistant::closeNow();
    menuBarStrip.reset();
    gallery.reset();
    launcher.reset();
    dock.reset();
    Workspace::shared().terminateAllStartedApplications();
    if (indexing.joinable())
        indexing.join();
    MainQueue::shared().setWakeUpHandler(nullptr);
    return status;
}
