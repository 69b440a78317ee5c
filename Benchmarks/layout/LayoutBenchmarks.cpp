// The dock's geometry work. DockFrame is a frame in which the model or the
// settings published: the slot list made again, the magnified layout and the
// hit test. DockLayoutOnly and DockBarPointerMove are what every other pointer
// move and animation frame costs: the layout and the hit test of slots that
// did not change. Reports the time per frame and, for DockFrame, the heap
// allocations per frame once the builder is warm.
//
//   cmake -B build -DHARBEX_BUILD_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build --target LayoutBenchmarks && build/Benchmarks/layout/LayoutBenchmarks

#include "Dock/Layout/DockBar.h"
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Layout/DockSlotBuilder.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long long> allocations{0};
}

// Every allocation of the process is counted, so a frame that touches the heap shows.
// GCC takes the replaced operators' malloc and free for a mismatch once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace harbex {
namespace {

// A dock of about `slotCount` slots: pinned apps with real-length paths, two
// user separators, a few running apps, widgets among the apps and after the
// Trash, the launcher and the Trash.
struct SampleDock {
    std::vector<DizeDoem> items;
    std::vector<std::string> entries;
    std::vector<WidgetConfiguration> widgets;
    std::vector<DockFolderAnchor> anchors;
    DockSlotSettings settings;

    SampleDock(int pinnedCount, int runningCount, int widgetCount) {
        entries = {"item:profile", "item:launcher"};
        for (int i = 0; i < pinnedCount; ++i) {
            const std::string path = "/Applications/Sample Application " + std::to_string(i) + ".app";
            items.push_back({path, DizeDoem::Kind::app, path, "Sample Application", true, nullptr});
            entries.push_back(path);
            if (i == pinnedCount / 3 || i == 2 * pinnedCount / 3)
                entries.push_back("separator:" + UUID::random().uuidString());
        }
        for (int i = 0; i < runningCount; ++i) {
            const std::string path = "/Applications/Utilities/Running Tool " + std::to_string(i) + ".app";
            items.push_back({path, DizeDoem::Kind::app, path, "Running Tool", false, nullptr});
        }
        entries.emplace_back("item:recents");
        entries.emplace_back("item:trash");
        for (int i = 0; i < widgetCount; ++i) {
            WidgetConfiguration widget;
            widget.kind = i % 2 ? DockWidgetKind::weather : DockWidgetKind::clock;
            widget.size = WidgetSize::small;
            widgets.push_back(widget);
            const std::string entry = "widget:" + widget.id.uuidString();
            // Half among the apps, half after the Trash.
            if (i % 2)
                entries.push_back(entry);
            else
                entries.insert(entries.begin() + 3, entry);
        }
        settings.showLauncher = true;
    }

    DockSlotInput input() const { return {items, entries, widgets, "/Users/someone/.Trash", anchors, settings}; }
};

// The sample dock whose slot list has exactly `slotCount` slots.
SampleDock sampleDock(int slotCount) {
    const int widgetCount = std::max(1, slotCount / 10);
    const int runningCount = std::max(1, slotCount / 6);
    DockMetrics metrics;
    for (int pinned = 1;; ++pinned) {
        SampleDock dock(pinned, runningCount, widgetCount);
        const auto slots = DockLayoutEngine::slots(dock.input(), metrics, DockPlacement::bottom);
        if (static_cast<int>(slots.size()) >= slotCount)
            return dock;
    }
}

void DockFrame(benchmark::State& state) {
    const int slotCount = static_cast<int>(state.range(0));
    const SampleDock dock = sampleDock(slotCount);
    DockMetrics metrics;
    metrics.iconSize = 48;
    metrics.maxScale = 2;
    const DockSlotInput input = dock.input();
    const double axisLength = 8000;

    DockSlotBuilder builder;
    DockLayout layout;
    auto frame = [&](double phase) {
        const auto slots = builder.build(input, metrics, DockPlacement::bottom);
        const double length = DockLayoutEngine::baseLength(slots, metrics);
        const double cursor = (axisLength - length) / 2 + phase * length;
        DockLayoutEngine::layout(slots, metrics, axisLength, cursor, 1, std::nullopt, layout);
        return layout.index(cursor, metrics.spacing());
    };
    // Warm: the builder's storage and the expanded entry order are in place.
    benchmark::DoNotOptimize(frame(0.5));
    benchmark::DoNotOptimize(frame(0.25));

    const long long before = allocations.load();
    std::int64_t step = 0;
    for (auto _ : state) {
        auto hit = frame(static_cast<double>(step++ % 97) / 97.0);
        benchmark::DoNotOptimize(hit);
    }
    const long long after = allocations.load();
    state.counters["slots"] = static_cast<double>(builder.build(input, metrics, DockPlacement::bottom).size());
    state.counters["allocs/frame"] = static_cast<double>(after - before) / static_cast<double>(state.iterations());
}

BENCHMARK(DockFrame)->Arg(12)->Arg(40)->Arg(120)->Unit(benchmark::kMicrosecond);

// The layout and hit test alone, for a bar whose slots did not change.
void DockLayoutOnly(benchmark::State& state) {
    const SampleDock dock = sampleDock(static_cast<int>(state.range(0)));
    DockMetrics metrics;
    metrics.iconSize = 48;
    metrics.maxScale = 2;
    const auto slots = DockLayoutEngine::slots(dock.input(), metrics, DockPlacement::bottom);
    const double length = DockLayoutEngine::baseLength(slots, metrics);
    DockLayout layout;
    std::int64_t step = 0;
    for (auto _ : state) {
        const double cursor = (8000 - length) / 2 + static_cast<double>(step++ % 97) / 97.0 * length;
        DockLayoutEngine::layout(slots, metrics, 8000, cursor, 1, std::nullopt, layout);
        benchmark::DoNotOptimize(layout.index(cursor, metrics.spacing()));
    }
}

BENCHMARK(DockLayoutOnly)->Arg(12)->Arg(40)->Arg(120)->Unit(benchmark::kMicrosecond);

// A pointer move over the bar as the panel drives it: the bar keeps its slots
// and its layout storage, and only places them and finds the slot under the pointer.
void DockBarPointerMove(benchmark::State& state) {
    const SampleDock dock = sampleDock(static_cast<int>(state.range(0)));
    DockMetrics metrics;
    metrics.iconSize = 48;
    metrics.maxScale = 2;
    DockBar bar;
    bar.rebuild(dock.input(), metrics, DockPlacement::bottom);
    const double length = bar.baseLength();
    bar.place(8000, 8000 / 2, 1, std::nullopt); // warm: the layout's storage is in place
    std::int64_t step = 0;
    const long long before = allocations.load();
    for (auto _ : state) {
        const double cursor = (8000 - length) / 2 + static_cast<double>(step++ % 97) / 97.0 * length;
        bar.place(8000, cursor, 1, std::nullopt);
        benchmark::DoNotOptimize(bar.slotAt(cursor));
    }
    const long long after = allocations.load();
    state.counters["rebuilds"] = bar.rebuildCount();
    state.counters["allocs/move"] = static_cast<double>(after - before) / static_cast<double>(state.iterations());
}

BENCHMARK(DockBarPointerMove)->Arg(12)->Arg(40)->Arg(120)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace harbex

BENCHMARK_MAIN();
