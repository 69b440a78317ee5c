// Layout of a 200-node tree and a full repaint of a dock-sized tree (60 icons).
// Aims on this machine: layout under 0.2 ms, repaint under 4 ms.
#include "UI/Qt/Render.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

// About 200 nodes: rows of a symbol, two texts, a spacer and a gauge.
View twoHundredNodes(int variant) {
    std::vector<View> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(HStack(Alignment::center, 8, {
            Symbol("cpu").symbolSize(14),
            Text("Row " + std::to_string(i)).font(Font::system(13, Weight::medium)),
            Spacer(),
            Text(std::to_string((i * 7 + variant) % 100) + "%").font(Font::rounded(13).monospacedDigits()),
            Capsule().fill(Style::quaternary).overlay(Alignment::leading, Capsule().fill(Color::green).frameWidth(Fraction{0.4})).frame(60, 6),
        }).padding(4));
    return VStack(Alignment::leading, 2, rows).padding(12);
}

View dock() {
    std::vector<View> tiles;
    for (int i = 0; i < 60; ++i)
        tiles.push_back(ZStack({
            RoundedRectangle(11).fill(LinearGradient{{{Color::blue, 0}, {Color::indigo, 1}}}),
            Symbol("folder").symbolSize(24).foregroundStyle(Color::white),
        }).frame(48, 48).overlay(Alignment::bottom, Circle().fill(Style::secondary).frame(4, 4).offset(0, 6)).id(std::to_string(i)));
    return HStack(Alignment::center, 6, tiles)
        .padding(8)
        .background(RoundedRectangle(18).fill(Color(1, 1, 1, 0.7)));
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
