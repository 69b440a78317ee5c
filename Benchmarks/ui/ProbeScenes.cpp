// Frame-time probes of the two scenes that must keep up with the display:
//  - a magnifying 40-icon dock, 1920 × 220 pt at scale 2, the pointer moving every
//    frame: each frame rebuilds the tree, lays it out and paints it, with the bar's
//    material and a shadow under every tile;
//  - a 140-tile launcher grid, 1280 × 800 pt at scale 2, scrolling every frame.
// Each reports per-frame p50, p99 and worst in milliseconds (counters), measured
// over many frames. Aims: dock p99 under 4 ms, grid p99 under 8 ms.
// Run the release preset pinned to one core: taskset -c 2 build/release/Benchmarks/ui/UIProbes
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"

#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace harbex;
using namespace harbex::ui;

namespace {

// App-icon-like pictures: 512 px squares with a gradient, a glyph and transparent corners.
std::vector<std::shared_ptr<const EncodedImage>> makeIcons(int count) {
    std::vector<std::shared_ptr<const EncodedImage>> icons;
    for (int i = 0; i < count; ++i) {
        QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, 512);
        gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 250));
        gradient.setColorAt(1, QColor::fromHsv((i * 37 + 40) % 360, 220, 170));
        QPainterPath path;
        path.addRoundedRect(QRectF(40, 40, 432, 432), 96, 96);
        p.fillPath(path, gradient);
        p.setPen(Qt::white);
        QFont font;
        font.setPixelSize(260);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(40, 40, 432, 432), Qt::AlignCenter, QString(QChar('A' + i % 26)));
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto encoded = std::make_shared<EncodedImage>();
        encoded->bytes.assign(bytes.begin(), bytes.end());
        icons.push_back(std::move(encoded));
    }
    return icons;
}

const std::vector<std::shared_ptr<const EncodedImage>>& icons() {
    static const auto made = makeIcons(40);
    return made;
}

constexpr double dockWidth = 1920, dockHeight = 220;               // points
constexpr double baseTile = 36, largestTile = 96, tileSpacing = 4; // points

// The magnified sizes for a pointer at `x`: a bell around the pointer over about three tiles.
std::vector<double> tileSizes(double x, int count) {
    const double restWidth = count * baseTile + (count - 1) * tileSpacing;
    const double left = (dockWidth - restWidth) / 2;
    std::vector<double> sizes;
    for (int i = 0; i < count; ++i) {
        const double centre = left + i * (baseTile + tileSpacing) + baseTile / 2;
        const double d = (centre - x) / (baseTile * 2.2);
        sizes.push_back(baseTile + (largestTile - baseTile) * std::exp(-d * d));
    }
    return sizes;
}

View dockBody(double pointerX) {
    const auto& pictures = icons();
    const std::vector<double> sizes = tileSizes(pointerX, int(pictures.size()));
    std::vector<View> tiles;
    double barWidth = 24;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const double s = sizes[i];
        barWidth += s + tileSpacing;
        tiles.push_back(
            VStack(Alignment::center, 2,
                   {
                       Image(pictures[i]).resizable().frame(s, s).shadow(Shadow{Color::black.opacity(0.3), 6, 0, 3}),
                       Circle().fill(i % 3 == 0 ? Paint(Color::black.opacity(0.6)) : Paint(Color::clear)).frame(4, 4),
                   })
                .id("app" + std::to_string(i))
                .help("App " + std::to_string(i))
                .onTap([] {}));
    }
    const View bar = Rectangle()
                         .fill(Color::clear)
                         .material(Color(1, 1, 1, 0.45))
                         .clipShape(RoundedRectangle(18))
                         .frame(barWidth, baseTile + 26);
    return ZStack(Alignment::bottom,
                  {
                      bar,
                      HStack(Alignment::bottom, tileSpacing, tiles).padding(Edge::bottom, 4),
                  })
        .frame(dockWidth, dockHeight, Alignment::bottom);
}

View launcherBody() {
    const auto& pictures = icons();
    std::vector<View> tiles;
    for (int i = 0; i < 140; ++i)
        tiles.push_back(
            VStack(Alignment::center, 8,
                   {
                       Image(pictures[std::size_t(i) % pictures.size()]).resizable().frame(72, 72),
                       Text("Application " + std::to_string(i)).font(Font::system(12, Weight::medium)).lineLimit(1),
                   })
                .frame(120, 104)
                .id("tile" + std::to_string(i)));
    std::vector<GridColumn> columns(7, GridColumn::flexible());
    return ScrollView(Axis::vertical, Grid(columns, 24, tiles).padding(40))
        .frame(1280, 800)
        .foregroundStyle(Color::white);
}

struct Percentiles {
    double p50 = 0, p99 = 0, worst = 0;
};

Percentiles percentiles(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size())))]; };
    return {at(0.5), at(0.99), samples.back()};
}

// Wall time, and this thread's processor time: on a busy machine the second shows
// what a frame costs without the time spent waiting for the core.
struct FrameTimes {
    std::vector<double> wall, cpu;
};

double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class FrameTimer {
public:
    FrameTimer() : wall(std::chrono::steady_clock::now()), cpu(threadMilliseconds()) {}
    void stop(FrameTimes& into) const {
        into.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
        into.cpu.push_back(threadMilliseconds() - cpu);
    }

private:
    std::chrono::steady_clock::time_point wall;
    double cpu;
};

// What a host does for one frame: bring the scene up to date and paint what changed.
class FramePainter {
public:
    explicit FramePainter(double scale) : scale(scale) {}
    void frame(Scene& scene) {
        const double start = threadMilliseconds();
        const LayoutNode& shown = scene.presentation();
        const double built = threadMilliseconds();
        renderer.render(shown, scene.size(), scale);
        buildMilliseconds.push_back(built - start);
        paintMilliseconds.push_back(threadMilliseconds() - built);
        benchmark::DoNotOptimize(renderer.image().constBits());
    }
    // HARBEX_PROBE_PNG=folder saves the last frame of each scene, to look at.
    void save(const char* name) const {
        const char* folder = std::getenv("HARBEX_PROBE_PNG");
        if (!folder)
            return;
        QImage shown(renderer.image().size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(QColor(70, 90, 120)); // a desktop-like backdrop, so that white and shadows show
        QPainter p(&shown);
        p.drawImage(0, 0, renderer.image());
        p.end();
        shown.save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
    }

    // Processor time of the rebuild and layout, and of the paint, per frame.
    std::vector<double> buildMilliseconds, paintMilliseconds;

private:
    double scale;
    Renderer renderer;
};

void report(benchmark::State& state, const FrameTimes& frames, const FramePainter& painter) {
    state.counters["build_p99_ms"] = percentiles(painter.buildMilliseconds).p99;
    state.counters["paint_p99_ms"] = percentiles(painter.paintMilliseconds).p99;
    state.counters["build_p50_ms"] = percentiles(painter.buildMilliseconds).p50;
    state.counters["paint_p50_ms"] = percentiles(painter.paintMilliseconds).p50;
    const Percentiles wall = percentiles(frames.wall), cpu = percentiles(frames.cpu);
    state.counters["p50_ms"] = wall.p50;
    state.counters["p99_ms"] = wall.p99;
    state.counters["worst_ms"] = wall.worst;
    state.counters["cpu_p50_ms"] = cpu.p50;
    state.counters["cpu_p99_ms"] = cpu.p99;
    state.counters["frames"] = double(frames.wall.size());
}

constexpr int probeFrames = 720;

void BM_DockMagnifyingFrame(benchmark::State& state) {
    double pointerX = 300;
    double step = 7; // points per frame: a brisk sweep along the bar
    Scene scene([&] { return dockBody(pointerX); }, {dockWidth, dockHeight});
    FramePainter painter(2);
    painter.frame(scene); // decode and warm the caches once, as a shown dock has
    FrameTimes frames;
    for (auto _ : state) {
        for (int i = 0; i < probeFrames; ++i) {
            pointerX += step;
            if (pointerX > 1620 || pointerX < 300)
                step = -step;
            const FrameTimer timer;
            scene.invalidate();
            painter.frame(scene);
            timer.stop(frames);
        }
    }
    report(state, frames, painter);
    painter.save("dock.png");
}
BENCHMARK(BM_DockMagnifyingFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LauncherGridScrollFrame(benchmark::State& state) {
    Scene scene([] { return launcherBody(); }, {1280, 800});
    FramePainter painter(2);
    painter.frame(scene);
    double step = 14; // points per frame
    double offset = 0;
    FrameTimes frames;
    for (auto _ : state) {
        for (int i = 0; i < probeFrames; ++i) {
            offset += step;
            if (offset > 1700 || offset < 0)
                step = -step;
            const FrameTimer timer;
            scene.scroll({640, 400}, 0, step);
            painter.frame(scene);
            timer.stop(frames);
        }
    }
    report(state, frames, painter);
    painter.save("launcher.png");
}
BENCHMARK(BM_LauncherGridScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
