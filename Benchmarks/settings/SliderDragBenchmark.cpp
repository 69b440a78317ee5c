// A two-second drag of the Dock page's "Size" slider, pointer events at 120 Hz
// through the real page in a window on Qt's offscreen platform, with the
// settings file in a temporary home. Prints how often the settings file was
// written (renamed into place, counted by inotify) during the drag and until
// the writes settle, and the main thread's CPU and busy time over the drag.
// Run from the release preset: build/release/Benchmarks/settings/SliderDragBenchmark

#include "Dock/Core/DockDefaults.h"
#include "Dock/Core/DockSettings.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Dock/Views/DockSettingsView.h"
#include "Settings/Window/SettingsSections.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Layout.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace harbex;

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts the settings file's appearances in its folder: an atomic write renames a finished copy into place.
class WriteCounter {
public:
    WriteCounter(const std::filesystem::path& file) : name(file.filename().string()) {
        descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(descriptor, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~WriteCounter() { ::close(descriptor); }
    int take() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = ::read(descriptor, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name)
                    ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    std::string name;
    int descriptor = -1;
    int count = 0;
};

QAccessibleInterface* find(QAccessibleInterface* parent, QAccessible::Role role, const QString& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (child->role() == role && (name.isEmpty() || child->text(QAccessible::Name) == name))
            return child;
        if (QAccessibleInterface* inner = find(child, role, name))
            return inner;
    }
    return nullptr;
}

void send(QWidget& target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

void pump() {
    QApplication::processEvents();
    MainQueue::shared().runDueTasks();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "harbex-slider-bench";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    QApplication application(argc, argv);
    MainQueue::shared().bindToCurrentThread();

    auto defaults = UserDefaults::persistent(UserDefaults::applicationDomain);
    UserDefaults::setStandard(defaults);
    DockDefaults::registerDefaults();
    DockSettings::iconSize.set(*defaults, DockSettings::iconSize.defaultValue()); // the file exists before the drag
    // As the application does once it has started.
    defaults->gatherSaves(UserDefaults::gatheredSaveQuietPeriod);
    SettingsSections::shared().set("slider.dock.size", true);

    // The settings window draws its page again after every change of the settings; so does this one.
    ui::Host host([] { return DockSettingsView({}); });
    host.resize(640, 1900);
    host.show();
    auto redraw = NotificationCenter::shared().observe(
        UserDefaults::didChangeNotification, [&host](const Notification&) { host.scene().invalidate(); },
        NotificationCenter::Delivery::mainQueue);
    pump();

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&host);
    QAccessibleInterface* group = window ? find(window, QAccessible::Grouping, "Size") : nullptr;
    QAccessibleInterface* slider = group ? find(group, QAccessible::Slider, {}) : nullptr;
    if (!slider) {
        std::fprintf(stderr, "no Size slider on the page\n");
        return 1;
    }
    const QRect track(host.mapFromGlobal(slider->rect().topLeft()), slider->rect().size());

    WriteCounter writes(*defaults->filePath());
    writes.take();
    constexpr double seconds = 2;
    constexpr int rate = 120;
    constexpr int steps = int(seconds * rate);
    const double y = track.center().y();
    const double left = track.left() + 2, right = track.right() - 2;

    const double cpuBefore = threadSeconds();
    const double start = wallSeconds();
    double busy = 0;
    double sizeAtEnd = 0;
    send(host, QEvent::MouseButtonPress, QPointF(left, y), Qt::LeftButton);
    for (int step = 1; step <= steps; ++step) {
        const double due = start + step / double(rate);
        if (const double wait = due - wallSeconds(); wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        const double stepStart = wallSeconds();
        // There and back, so every step moves the value.
        const double phase = double(step) / steps;
        const double x = phase < 0.5 ? left + (right - left) * phase * 2 : right - (right - left) * (phase - 0.5) * 2;
        send(host, QEvent::MouseMove, QPointF(x, y), Qt::LeftButton);
        pump();
        busy += wallSeconds() - stepStart;
    }
    send(host, QEvent::MouseButtonRelease, QPointF(left, y), Qt::NoButton);
    pump();
    const double cpu = threadSeconds() - cpuBefore;
    const double wall = wallSeconds() - start;
    const int duringDrag = writes.take();
    sizeAtEnd = DockSettings::iconSize.get(*defaults);

    // Until the writes settle: a second of the main queue running.
    const double settleEnd = wallSeconds() + 1;
    while (wallSeconds() < settleEnd) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int afterSettling = writes.take();

    std::printf("drag: %d pointer moves in %.2f s, icon size at the end %.1f\n", steps, wall, sizeAtEnd);
    std::printf("settings file writes: %d during the drag, %d in all once settled\n", duringDrag, afterSettling);
    std::printf("main thread: %.0f ms CPU, %.0f ms busy handling the moves (%.2f ms a move)\n", cpu * 1000, busy * 1000,
                busy * 1000 / steps);
    std::filesystem::remove_all(home);
    return 0;
}
