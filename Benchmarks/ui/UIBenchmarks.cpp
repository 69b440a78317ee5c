// Layout of a 200-node tree and a full repaint of a dock-sized tree (60 icons).
// Aims on this machine: layout under 0.2 ms, repaint under 4 ms.
// A magnifying bar in a window (the frames of one pointer move, and a sweep in
// real time at 60 moves a second with its CPU use): the window's own path from a
// changed input to painted pixels, as the dock takes it. Aim: a frame under 4 ms.
#include "UI/Qt/Host.h"
#include "UI/Qt/Render.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <time.h>
#include <vector>

using namespace harbex;
using namespace harbex::ui;

namespace {

// About 200 nodes: rows of a symbol, two texts, a spacer and a gauge.
View twoHundredNodes(int variant) {
    std::vector<View> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(
            HStack(Alignment::center, 8,
                   {
                       Symbol("cpu").symbolSize(14),
                       Text("Row " + std::to_string(i)).font(Font::system(13, Weight::medium)),
                       Spacer(),
                       Text(std::to_string((i * 7 + variant) % 100) + "%").font(Font::rounded(13).monospacedDigits()),
                       Capsule()
                           .fill(Style::quaternary)
                           .overlay(Alignment::leading, Capsule().fill(Color::green).frameWidth(Fraction{0.4}))
                           .frame(60, 6),
                   })
                .padding(4));
    return VStack(Alignment::leading, 2, rows).padding(12);
}

View dock() {
    std::vector<View> tiles;
    for (int i = 0; i < 60; ++i)
        tiles.push_back(ZStack({
                                   RoundedRectangle(11).fill(LinearGradient{{{Color::blue, 0}, {Color::indigo, 1}}}),
                                   Symbol("folder").symbolSize(24).foregroundStyle(Color::white),
                               })
                            .frame(48, 48)
                            .overlay(Alignment::bottom, Circle().fill(Style::secondary).frame(4, 4).offset(0, 6))
                            .id(std::to_string(i)));
    return HStack(Alignment::center, 6, tiles).padding(8).background(RoundedRectangle(18).fill(Color(1, 1, 1, 0.7)));
}

void BM_LayoutTwoHundredNodes(benchmark::State& state) {
    int variant = 0;
    const View view = twoHundredNodes(0);
    for (auto _ : state) {
        // A fresh tree each time: that is what a rebuild lays out.
        state.PauseTiming();
        const View fresh = twoHundredNodes(++variant % 3);
        state.ResumeTiming();
        LayoutNode root = layout(fresh, {360, 700});
        benchmark::DoNotOptimize(root);
    }
    (void)view;
}
BENCHMARK(BM_LayoutTwoHundredNodes)->Unit(benchmark::kMicrosecond);

void BM_DockRepaint(benchmark::State& state) {
    const View view = dock();
    const Size size{60 * 54 + 16, 64};
    const LayoutNode root = layout(view, size);
    QImage image(QSize(int(size.width * 2), int(size.height * 2)), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(2, 2);
        paint(painter, root);
    }
}
BENCHMARK(BM_DockRepaint)->Unit(benchmark::kMillisecond);

// App icons as large pictures (256 px), a few colours.
std::vector<std::shared_ptr<const EncodedImage>> iconPictures() {
    std::vector<std::shared_ptr<const EncodedImage>> icons;
    const QColor colours[] = {QColor(40, 120, 230), QColor(230, 70, 60), QColor(60, 180, 100), QColor(236, 186, 40),
                              QColor(240, 60, 110), QColor(90, 90, 96),  QColor(70, 70, 160)};
    for (const QColor& colour : colours) {
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(0, 26, 0, 230);
        shade.setColorAt(0, colour);
        shade.setColorAt(1, colour.darker(133));
        p.setBrush(shade);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(26, 26, 204, 204), 56, 56);
        p.setBrush(QColor(250, 250, 250));
        p.drawEllipse(QPointF(128, 128), 46, 46);
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto encoded = std::make_shared<EncodedImage>();
        encoded->bytes.assign(bytes.begin(), bytes.end());
        icons.push_back(encoded);
    }
    return icons;
}

// A bottom dock of 40 tiles of side x on a glass bar, magnified under `pointer`
// (up to twice the size, fading out over 4.25 tiles on each side), each tile placed
// on the half-point grid, a dot under each, and a label over the hovered tile that
// slides to it with a short animation.
struct MagnifiedBar {
    std::vector<std::shared_ptr<const EncodedImage>> icons = iconPictures();
    double x = 30, spacing = 2, pointer = 0;
    bool animatedLabel = true;
    Size size{1440, 120};

    static double snap(double v) { return std::round(v * 2) / 2; }

    View body() const {
        const int count = 40;
        const double reach = 4.25 * x;
        std::vector<double> lengths;
        double total = 0;
        for (int i = 0; i < count; ++i) {
            const double centre = (size.width - count * (x + spacing)) / 2 + (i + 0.5) * (x + spacing);
            const double d = std::abs(centre - pointer);
            const double weight = d < reach ? (1 + std::cos(M_PI * d / reach)) / 2 : 0;
            lengths.push_back(x * (1 + weight));
            total += lengths.back() + spacing;
        }
        double along = (size.width - total) / 2;
        std::vector<View> layers{RoundedRectangle(14)
                                     .fill(Color(1, 1, 1, 0.45))
                                     .overlay(RoundedRectangle(14).strokeBorder(Color::white.opacity(0.3), 1))
                                     .frame(total + 16, x + 16)
                                     .offset(snap(along - 8), size.height - x - 20)};
        int hovered = 0;
        for (int i = 0; i < count; ++i) {
            const double L = lengths[std::size_t(i)];
            if (pointer >= along && pointer < along + L + spacing)
                hovered = i;
            layers.push_back(Image(icons[std::size_t(i) % icons.size()])
                                 .resizable()
                                 .frame(snap(L), snap(L))
                                 .offset(snap(along), snap(size.height - 12 - L))
                                 .id("tile" + std::to_string(i)));
            layers.push_back(Circle()
                                 .fill(Color::black.opacity(0.75))
                                 .frame(4, 4)
                                 .offset(snap(along + L / 2 - 2), size.height - 8)
                                 .id("dot" + std::to_string(i)));
            along += L + spacing;
        }
        layers.push_back(Capsule()
                             .fill(Color(0.1, 0.1, 0.12, 0.8))
                             .frame(90, 24)
                             .offset(snap(pointer - 45), 4)
                             .animation(Animation::easeOut(0.2), animatedLabel ? std::to_string(hovered) : "")
                             .id("label"));
        return ZStack(Alignment::topLeading, std::move(layers)).frame(size.width, size.height, Alignment::topLeading);
    }
};

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One pointer move and its frame: the window rebuilds, lays out and paints the changed
// part (no animation runs, so each move paints at once). Median and 99th percentile.
void BM_MagnifiedBarPointerMove(benchmark::State& state) {
    MagnifiedBar bar;
    bar.animatedLabel = false;
    Host host([&bar] { return bar.body(); });
    host.resize(int(bar.size.width), int(bar.size.height));
    host.show();
    QCoreApplication::processEvents();
    double step = 4;
    bar.pointer = 300;
    std::vector<double> times;
    const int before = host.framesPainted();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar.pointer += step;
        if (bar.pointer > 1140 || bar.pointer < 300)
            step = -step;
        host.scene().invalidate();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, std::size_t(q * double(times.size())))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["frames"] = host.framesPainted() - before;
}
BENCHMARK(BM_MagnifiedBarPointerMove)->Unit(benchmark::kMillisecond);

// Ten seconds in real time at 60 moves a second, there and back: CPU use as a
// percentage of one core, and the frames painted.
void BM_MagnifiedBarSweep(benchmark::State& state) {
    MagnifiedBar bar;
    Host host([&bar] { return bar.body(); });
    host.resize(int(bar.size.width), int(bar.size.height));
    host.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const int moves = 600;
        int move = 0;
        const int before = host.framesPainted();
        QTimer pointer;
        pointer.setTimerType(Qt::PreciseTimer);
        pointer.setInterval(1000 / 60);
        QEventLoop loop;
        QObject::connect(&pointer, &QTimer::timeout, &loop, [&] {
            const double phase = 2.0 * move / moves;
            bar.pointer = 200 + 1040 * (phase <= 1 ? phase : 2 - phase);
            host.scene().invalidate();
            if (++move >= moves)
                loop.quit();
        });
        const double cpu = processSeconds();
        const auto wall = std::chrono::steady_clock::now();
        pointer.start();
        loop.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        state.counters["cpu_percent"] = 100 * (processSeconds() - cpu) / seconds;
        state.counters["frames"] = host.framesPainted() - before;
    }
}
BENCHMARK(BM_MagnifiedBarSweep)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
