// A pointer moving along a magnifying bottom dock of 40 app slots: each move is
// tracked (hover, magnification target, hit test on the target layout), the
// magnification stepped, and the events it leads to run: the view rebuilt and laid
// out, the changed part of the panel painted and copied to the window. Prints the
// median, 99th percentile and worst time of a move; then sweeps along the bar in
// real time for 10 s at 60 moves a second and prints the process's CPU use and the
// frames painted (the window's own frame clock paces them, as in the application).
#include "Dock/Layout/DockFitting.h"
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Views/DockRootView.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "Foundation/MainQueue.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <time.h>
#include <vector>

using namespace harbex;

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ManualClock clock;

    // 40 apps, their icons from the demo world's bundles.
    std::vector<std::string> bundles;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(HARBEX_DEMO_ROOT) + "/Applications"))
        bundles.push_back(entry.path().string());
    std::sort(bundles.begin(), bundles.end());
    const double screenWidth = 1440;
    DockMetrics metrics;
    metrics.maxScale = 2;
    std::vector<DockSlot> slots;
    std::vector<DizeDoem> items;
    for (int i = 0; i < 40; ++i) {
        const std::string path = bundles[std::size_t(i) % bundles.size()];
        DizeDoem item{.id = path + "#" + std::to_string(i), .name = "App " + std::to_string(i)};
        items.push_back(item);
        slots.push_back({item.id, DockSlotContent::app(item), 64, true});
    }
    metrics.iconSize = DockFitting::fittedIconSize(64, DockLayoutEngine::baseLength(slots, metrics), screenWidth - 24);
    for (auto& slot : slots)
        slot = DockSlot{slot.id, slot.content, metrics.iconSize, true};
    const double depth = metrics.windowDepth(DockPlacement::bottom);
    std::map<std::string, DockImageRef> icons;
    for (std::size_t i = 0; i < items.size(); ++i) {
        DockPicture picture;
        picture.source = DockPicture::Source::appIcon;
        picture.name = bundles[i % bundles.size()];
        icons[items[i].id] = std::make_shared<const DockImage>(
            DockImage{DockImage::Kind::tile, {picture}, Size{metrics.iconSize, metrics.iconSize}});
    }

    DockInteractionState state;
    state.metrics = metrics;
    state.windowSize = Size{screenWidth, depth};
    auto layoutFor = [&](std::optional<double> cursor, double amount) {
        return DockLayoutEngine::layout(slots, state.metrics.get(), screenWidth, cursor, amount, std::nullopt);
    };
    // The panel keeps each tile's view from one rebuild to the next; the first
    // pass builds every tile on every move, as the dock did before it kept them.
    DockTileViewCache tileViews;
    bool keepsTiles = false;
    auto body = [&] {
        DockRootInputs in;
        if (keepsTiles)
            in.tileViews = &tileViews;
        in.slots = slots;
        in.metrics = state.metrics.get();
        in.geo = {DockPlacement::bottom, {screenWidth, depth}};
        in.layout = layoutFor(state.cursor.get(), state.magnifyAmount.get());
        in.isHovering = state.isHovering.get();
        in.hoveredID = state.hoveredID.get();
        in.tileState = [&](const DizeDoem& item) {
            DockTileState look;
            look.icon = icons[item.id];
            return look;
        };
        return DockRootView(in);
    };
    // The bar alone: nothing lies over it, no notice, no preview card.
    struct Bar final : DockPanelController::Link {
        const std::vector<DockSlot>& slots;
        std::function<DockLayout(std::optional<double>, double)> layoutFor;
        Bar(const std::vector<DockSlot>& slots, std::function<DockLayout(std::optional<double>, double)> layoutFor)
            : slots(slots), layoutFor(std::move(layoutFor)) {}
        std::span<const DockSlot> barSlots() const override { return slots; }
        DockLayout liveLayout(std::optional<double> cursor, double amount) override {
            return layoutFor(cursor, amount);
        }
        bool isCovered(Point) override { return false; }
        bool isOverNotice(Point) const override { return false; }
        bool isOverPreview(Point) override { return false; }
        void updatePreview(const DockLayout&, std::optional<std::size_t>) override {}
    } bar(slots, layoutFor);
    DockPanelController controller(state, body, bar);
    ui::Panel& panel = controller.panel();
    panel.setFrame(Rect(0, 0, screenWidth, depth));
    panel.scene().setSize({screenWidth, depth});
    panel.show();
    const DockLayout resting = layoutFor(std::nullopt, 0);
    controller.setBarExtent(resting.barStart, resting.barEnd);
    auto redraw = [&](const auto&) { panel.scene().invalidate(); };
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(state.cursor.observeDidChange(redraw));
    subscriptions.push_back(state.magnifyAmount.observeDidChange(redraw));
    subscriptions.push_back(state.hoveredID.observeDidChange(redraw));

    const auto runEvents = [] {
        // The rebuild the change scheduled, then the paint of what it changed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    runEvents();
    for (const bool keeps : {false, true}) {
        keepsTiles = keeps;
        std::printf("%s\n", keeps ? "tile views kept between rebuilds:" : "every tile built on every rebuild:");
        // Back and forth along the bar, 4 points a move, at 120 moves a second.
        std::vector<double> times;
        const int moves = 3000;
        double along = resting.barStart + 2;
        double step = 4;
        int painted = panel.framesPainted();
        for (int i = 0; i < moves; ++i) {
            along += step;
            if (along > resting.barEnd - 2 || along < resting.barStart + 2)
                step = -step;
            clock.advance(1.0 / 120);
            const auto start = std::chrono::steady_clock::now();
            controller.trackPointer({along, 20}, clock.now());
            controller.tick(clock.now());
            runEvents();
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(times.begin(), times.end());
        auto at = [&](double q) { return times[std::min(times.size() - 1, std::size_t(q * double(times.size())))]; };
        std::printf("pointer move over %zu slots (icon size %.0f): median %.2f ms, p99 %.2f ms, worst %.2f ms (%d "
                    "frames painted)\n",
                    slots.size(), metrics.iconSize, at(0.5), at(0.99), times.back(), panel.framesPainted() - painted);

        // Real time: 60 moves a second for 10 s, there and back once.
        const double sweepSeconds = 10;
        const int sweepMoves = int(sweepSeconds * 60);
        int move = 0;
        painted = panel.framesPainted();
        QTimer pointer;
        pointer.setTimerType(Qt::PreciseTimer);
        pointer.setInterval(1000 / 60);
        QEventLoop loop;
        QObject::connect(&pointer, &QTimer::timeout, &loop, [&] {
            const double phase = 2.0 * move / sweepMoves;
            const double x =
                resting.barStart + 4 + (resting.barEnd - resting.barStart - 8) * (phase <= 1 ? phase : 2 - phase);
            clock.advance(1.0 / 60);
            controller.trackPointer({x, 20}, clock.now());
            controller.tick(clock.now());
            if (++move >= sweepMoves)
                loop.quit();
        });
        const auto cpuNow = [] {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        const double cpuStart = cpuNow();
        const auto wallStart = std::chrono::steady_clock::now();
        pointer.start();
        loop.exec();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        std::printf("sweep for %.1f s at 60 moves a second: %.1f %% of a core, %d frames painted\n", wall,
                    100 * (cpuNow() - cpuStart) / wall, panel.framesPainted() - painted);
    }
    return 0;
}
