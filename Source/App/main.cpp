// Harbex: a dock with widgets, a launcher and AI-usage tracking.
// The application's entry: Qt's event loop drives the main queue, and a small
// window shows that the interface layer is alive until the shell takes over.
#include "App/Views/AppShell.h"
#include "Dock/Core/DockDefaults.h"
#include "Dock/Launchpad/LauncherDefaults.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/Workspace.h"
#include "Settings/SettingsDefaults.h"
#include "UI/Sample/SampleCard.h"
#include "UI/Services.h"
#include "UI/Qt/Windows.h"
#include "Widgets/Core/WidgetDefaults.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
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
    DockDefaults::registerDefaults();
    LauncherDefaults::registerDefaults();
    SettingsDefaults::registerDefaults();
    WidgetDefaults::registerDefaults();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Harbex"));

    // Application shell: a pending clean install runs before anything reads
    // the settings (keep this ahead of registering the defaults).
    AppShell::initialise();

    application.setQuitOnLastWindowClosed(true);
    quitOnSignals(application);
    bindMainQueue(application);
    ui::Services::shared().useQt();

    // On Linux the macOS services are simulated: seed them from the world file
    // and start the apps it says are running.
    if (auto loaded = SimulatedWorld::shared().loadDefault(); !loaded)
        Log::make("App").error(loaded.error().message);
    // After the world: the dock's defaults follow the macOS Dock's preferences.
    registerDefaults();
    Workspace::shared().startWorld();

    ui::sample::SampleCardState state;
    ui::Window* window = nullptr;
    ui::Window card("Harbex", [&] {
        return ui::sample::sampleCard(state, [&](ui::sample::SampleCardState next) {
            MainQueue::shared().post([&, next] {
                ui::withAnimation(ui::Animation::spring(0.4, 0.85), [&] {
                    state = next;
                    window->scene().invalidate();
                });
            });
        });
    });
    window = &card;
    card.sizeToFit();
    card.show();

    // Application shell: version check, What's New or the first build, the updater.
    AppShell::didFinishLaunching();

    const int status = application.exec();
    Workspace::shared().terminateAllStartedApplications();
    MainQueue::shared().setWakeUpHandler(nullptr);
    return status;
}
