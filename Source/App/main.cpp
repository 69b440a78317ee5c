// Harbex: a dock with widgets, a launcher and AI-usage tracking.
// The application's entry: Qt's event loop drives the main queue; there is no
// main window, the dock's panel at the screen edge is the application.
#include "App/Core/DisplayBackend.h"
#include "App/Root/HarbexApplication.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopBus.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SystemPaths.h"
#include "Platform/URLEventChannel.h"
#include "Platform/UserNotifications.h"
#include "UI/Qt/Startup.h"
#include "UI/Qt/WaylandShell.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace harbex;

// jemalloc's settings, read when it first allocates (where the C library's allocator
// serves, nothing reads them). One arena: the app's few threads allocate little
// beside the main one, and an arena per core kept a few megabytes more resident.
// Freed pages go back to the system after a second, from a thread of jemalloc's own:
// left to the default ten seconds, purged only while the app allocates, the pages a
// pointer sweep along the dock freed stayed resident, five megabytes of them.
// Each thread's cache holds a quarter of the default count of small blocks: the
// caches of threads that allocate at start and then wait are never trimmed, and
// 0.7 MB less stays resident with the smaller ones, for no more time in a sweep.
extern "C" {
const char* malloc_conf = "narenas:1,background_thread:true,dirty_decay_ms:1000,lg_tcache_nslots_mul:-2";
}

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
    // While the queue runs, work that arrives is run in the same pass or seen by
    // the re-aiming that follows it: it needs no turn of the loop of its own. A
    // background answer to work the pass started then costs no extra wake-up.
    // A pass that nests a loop (a modal dialog) stops counting as running when
    // that loop is about to wait, so work arriving meanwhile wakes it.
    static std::atomic<bool> running{false};
    static std::atomic<bool> missed{false};
    auto* timer = new QTimer(&application);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The queue's time the timer is aimed at: work added for later than the earliest
    // (a pointer's next look, posted at every move) leaves it where it is. The timer
    // counts on the steady clock and the queue on the wall clock: once they part (the
    // clock set, a resume from sleep) the timer is aimed again, from the wall clock.
    static double aimedAt = 0;
    static double aimedFrom = 0; // the queue's time when it was aimed
    static QElapsedTimer sinceAimed;
    auto schedule = [timer, &queue] {
        const std::optional<Date> due = queue.nextDueDate();
        if (!due) {
            timer->stop();
            return;
        }
        const double now = queue.now().secondsSince1970;
        const double milliseconds =
            std::clamp(std::ceil((due->secondsSince1970 - now) * 1000), 0.0, 24.0 * 3600 * 1000);
        // Aimed again, it would fire within the same millisecond.
        if (timer->isActive() && aimedAt >= due->secondsSince1970 && aimedAt < due->secondsSince1970 + 0.001 &&
            std::abs(now - aimedFrom - double(sinceAimed.nsecsElapsed()) / 1e9) < 0.001)
            return;
        aimedAt = now + milliseconds / 1000;
        aimedFrom = now;
        sinceAimed.start();
        timer->start(int(milliseconds));
    };
    QObject::connect(timer, &QTimer::timeout, timer, [&queue, schedule] {
        running = true;
        queue.runDueTasks();
        // Work added after this point is not seen by the pass: it asks for a wake-up.
        running = false;
        missed = false;
        schedule();
    });
    queue.setWakeUpHandler([timer, schedule, &queue] {
        if (running) {
            missed = true;
            return;
        }
        // On the main thread the timer is aimed at once: an event posted to do it woke the
        // loop (a write and a read of its wake-up file) at every pointer move.
        if (queue.isMainThread()) {
            schedule();
            return;
        }
        QMetaObject::invokeMethod(timer, schedule, Qt::QueuedConnection);
    });
    // A loop that waits while a pass is running was nested by one of its tasks
    // (a modal alert): the timer is aimed again so that due work runs from that
    // loop meanwhile, and the dock's clock and timers go on while the alert is up.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, timer, [schedule] {
        const bool nested = running.exchange(false);
        if (missed.exchange(false) || nested)
            schedule();
    });
    schedule();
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

// A second start in the same session, as a Mac app's: its request (the
// "harbex:" URLs it was given) goes to the copy that runs, and it ends. Two
// copies would both show a dock, both hide and restore the macOS Dock and both
// write the settings.
int handOverToRunningCopy(int argc, char** argv) {
    // The running copy may still be starting: it listens once its dock is up.
    constexpr double waitForListener = 15; // seconds
    int status = 0;
    bool handed = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (!argument.starts_with("harbex:"))
            continue;
        handed = true;
        if (auto sent = URLEventChannel::sendWhenListening(std::string(argument), waitForListener); !sent) {
            std::fprintf(stderr, "harbex: %s\n", sent.error().message.c_str());
            status = 1;
        }
    }
    if (!handed)
        std::fprintf(stderr, "harbex: Harbex is already running.\n");
    return status;
}

// The desktop's notification, on this session's bus: the word reaches the
// display this copy was started on, not the owner's. Waits for the bus unless
// told not to (a word given while the app goes on starting).
void tellOnThisDisplay(const std::string& title, const std::string& body, bool wait = true) {
    std::string escaped;
    for (const char c : body)
        escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    // The bus is never waited on from the main thread.
    std::thread sender([title, escaped] {
        DesktopBus bus(DesktopBus::Kind::session);
        (void)bus.callAndWait(
            {UserNotifications::serverName,
             UserNotifications::serverPath,
             UserNotifications::serverName,
             "Notify",
             {BusValue::string("Harbex"), BusValue::uint32(0), BusValue::string(""), BusValue::string(title),
              BusValue::string(escaped), BusValue::strings({}), BusValue::properties({}), BusValue::int32(-1)}});
    });
    if (wait)
        sender.join();
    else
        sender.detach();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Wayland with layer surfaces where the compositor offers them; on a Wayland desktop
// without, the X11 dock through XWayland; X11 elsewhere. HARBEX_BACKEND forces one.
DisplayBackendChoice chooseBackend() {
    DisplaySession session;
    session.forced = environment("HARBEX_BACKEND");
    session.xDisplay = !environment("DISPLAY").empty();
    session.waylandBuilt = ui::wayland::built();
    const bool named = !environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland";
    if (named && session.waylandBuilt && session.forced != "x11") {
        const ui::wayland::Compositor compositor = ui::wayland::probe();
        session.waylandSession = compositor.reachable;
        session.layerShell = compositor.layerShell;
    } else {
        session.waylandSession = named;
    }
    return chooseDisplayBackend(session);
}

// A start in another session (another display, another runtime folder) of a
// home whose dock a running copy keeps: two copies would each write the home's
// settings and lose each other's edits. Its request goes to the owner, and it
// says on its own display why it shows no dock.
int leaveTheHomeToItsOwner(int argc, char** argv, const URLEventChannel::HomeOwner& owner) {
    constexpr double waitForListener = 15; // seconds
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (!argument.starts_with("harbex:") || owner.socketPath.empty())
            continue;
        if (auto sent = URLEventChannel::sendWhenListening(argument, waitForListener, owner.socketPath); !sent)
            std::fprintf(stderr, "harbex: %s\n", sent.error().message.c_str());
    }
    const std::string where = owner.display.empty() ? std::string() : " on display " + owner.display;
    const std::string body =
        "Another copy of Harbex keeps the Dock of this home folder" + where + ". Quit it there to use Harbex here.";
    std::fprintf(stderr, "harbex: %s\n", body.c_str());
    tellOnThisDisplay("Harbex is already running", body);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Under a file-size limit ("ulimit -f") a write past it would end the whole
    // app; ignored, it fails with EFBIG and is handled like a full disk. The
    // programs it starts get the usual behaviour back (Process).
    std::signal(SIGXFSZ, SIG_IGN);
    // The home first: its owner may run in this session (a second start, as a
    // Mac app's, hands over and ends) or in another one, which a session's lock
    // alone never sees.
    // The world says where the home's data folder is, and its data is in place before it is claimed.
    PlatformWorld::choosePlaces();
    const std::string socket = URLEventChannel::socketPath().valueOr("");
    if (const auto home = URLEventChannel::claimHome(SystemPaths::dataFolder(), socket); !home.owned) {
        if (home.owner.socketPath == socket && home.owner.display == URLEventChannel::currentDisplay())
            return handOverToRunningCopy(argc, argv);
        return leaveTheHomeToItsOwner(argc, argv, home.owner);
    }
    if (!URLEventChannel::claimInstance())
        return handOverToRunningCopy(argc, argv);
    const DisplayBackendChoice backend = chooseBackend();
    if (!backend.error.empty()) {
        std::fprintf(stderr, "harbex: %s\n", backend.error.c_str());
        return 1;
    }
    // Qt draws our windows on X11 (XWayland on a Wayland desktop); a session that asks
    // Qt for its Wayland platform would find none.
    if (const std::string platform = environment("QT_QPA_PLATFORM");
        !environment("DISPLAY").empty() && (platform.empty() || platform.starts_with("wayland")))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    launchClock().start();
    harbex::ui::beginReadingFonts();
    // The processor time by here is the loader's and the static constructors'.
    launchMark("main");
    QApplication application(argc, argv);
    launchMark("application");
    // The panels go to the compositor from their first showing on.
    if (backend.backend == DisplayBackend::wayland && !ui::wayland::start())
        std::fprintf(stderr, "harbex: the Wayland compositor could not be reached: the Dock runs on X11.\n");
    harbex::ui::prepareForPainting();
    quitOnSignals(application);
    bindMainQueue(application);

    HarbexApplication harbex(application, {.mark = launchMark, .firstFrame = reportFirstFrame});
    harbex.launch();
    if (backend.nativeAppsUnlisted && takeNativeAppsUnlistedNotice(*UserDefaults::standard())) {
        std::fprintf(stderr, "harbex: %s\n", nativeAppsUnlistedBody);
        tellOnThisDisplay(nativeAppsUnlistedTitle, nativeAppsUnlistedBody, false);
    }
    const int status = application.exec();
    harbex.terminate();
    ui::wayland::stop();
    MainQueue::shared().setWakeUpHandler(nullptr);
    return status;
}
