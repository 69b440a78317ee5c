// Showing a folder of 10,000 files until its first screen can be drawn: the
// directory read off the main thread, the result taken on the main queue, and
// the browser's filter and sort by name (folders first) of the whole listing.
// A cold run (first read of a freshly written folder) and warm repeats.
// Run from the release preset: build/release/Benchmarks/folders/FolderListingBenchmark

#include "Dock/Folders/FolderBrowserRules.h"
#include "Dock/Folders/FolderListing.h"
#include "Foundation/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace harbex;

namespace {

constexpr int fileCount = 10000;
constexpr std::size_t firstScreen = 40; // a grid of 7 columns by 5 to 6 rows

std::string makeFolder() {
    const std::string root = (std::filesystem::temp_directory_path() / "harbex-folder-bench").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (int i = 0; i < fileCount; ++i) {
        if (i % 50 == 0) {
            std::filesystem::create_directories(root + "/Folder " + std::to_string(i));
            continue;
        }
        std::ofstream(root + "/Report " + std::to_string(i) + (i % 3 ? ".pdf" : ".png")) << "x";
    }
    std::ofstream(root + "/.DS_Store") << "x";
    return root;
}

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wall time in milliseconds; `cpu` receives the processor time of all threads,
// which tells a slow run from a loaded machine.
double showToFirstScreen(const std::string& folder, double& cpu) {
    FolderListing listing;
    FinderFolder settings;
    settings.path = folder;
    std::vector<FolderEntry> screen;
    const double cpuStart = processSeconds();
    const auto start = std::chrono::steady_clock::now();
    listing.show(folder);
    MainQueue::shared().run([&] { return listing.state.get() == FolderListing::State::ready(); });
    auto shown = shownEntries(listing.entries.get(), "", settings);
    screen.assign(shown.begin(), shown.begin() + static_cast<long>(std::min(firstScreen, shown.size())));
    const auto end = std::chrono::steady_clock::now();
    cpu = (processSeconds() - cpuStart) * 1000;
    if (listing.entries.get().size() != static_cast<std::size_t>(fileCount) || screen.size() != firstScreen)
        std::fprintf(stderr, "unexpected listing: %zu entries\n", listing.entries.get().size());
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main() {
    MainQueue::shared().bindToCurrentThread();
    const std::string folder = makeFolder();
    double cpu = 0;
    const double cold = showToFirstScreen(folder, cpu);
    std::vector<double> warm, warmCpu;
    for (int i = 0; i < 20; ++i) {
        warm.push_back(showToFirstScreen(folder, cpu));
        warmCpu.push_back(cpu);
    }
    std::sort(warm.begin(), warm.end());
    std::sort(warmCpu.begin(), warmCpu.end());
    std::printf("folder of %d files, show to first screen: first %.1f ms, warm median %.1f ms, warm worst %.1f ms "
                "(target < 100 ms); processor time, all threads: warm median %.1f ms\n",
                fileCount, cold, warm[warm.size() / 2], warm.back(), warmCpu[warmCpu.size() / 2]);
    if (!std::getenv("HARBEX_KEEP_BENCH_FOLDER"))
        std::filesystem::remove_all(folder);
    return warm[warm.size() / 2] < 100 && cold < 100 ? 0 : 1;
}
