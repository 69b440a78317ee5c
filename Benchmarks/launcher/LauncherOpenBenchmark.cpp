// Click to first painted frame of the launcher card with 200 apps, on Qt's
// offscreen platform: the first opening (the card built on the click), an
// opening after the start-up prewarm, and warm reopenings on the same area.
// Run from the release preset: build/release/Benchmarks/launcher/LauncherOpenBenchmark

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Dock/Launchpad/Views/QtLauncherWindow.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"
#include "Search/SpotlightSearch.h"
#include "UI/Qt/Windows.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace harbex;

namespace {

// The area ends at y = 25 + 820 = 845, so the 60 by 60 tile at y = 850 lies just below it, near
// the middle of its width. Both stay the same for the whole run, so a prewarmed card meets the
// same area when it is opened.
const Rect area{0, 25, 1440, 820};
const Rect tile{700, 850, 60, 60};

// The benchmark measures nothing without its apps.
void require(const Status& done) {
    if (!done) {
        std::fprintf(stderr, "%s\n", done.error().message.c_str());
        std::abort();
    }
}

// The root path is fixed, so what an earlier run left there is cleared first. Otherwise the
// library could list more than `count` apps, and copy_file below would throw on an icon that
// already exists.
std::string makeApps(int count) {
    const std::string root = (std::filesystem::temp_directory_path() / "harbex-launcher-bench").string();
    std::filesystem::remove_all(root);
    const std::string icon = std::string(HARBEX_DEMO_ROOT) + "/Applications/Notes.app/Contents/Resources/AppIcon.svg";
    const char* categories[] = {"public.app-category.productivity", "public.app-category.developer-tools",
                                "public.app-category.utilities", "public.app-category.music",
                                "public.app-category.games"};
    for (int i = 0; i < count; ++i) {
        const std::string name = "App " + std::to_string(i);
        const std::string bundle = root + "/Applications/" + name + ".app";
        require(FileSystem::createDirectories(bundle + "/Contents/MacOS"));
        require(FileSystem::createDirectories(bundle + "/Contents/Resources"));
        std::filesystem::copy_file(icon, bundle + "/Contents/Resources/AppIcon.svg");
        PlistValue::Dictionary info{{"CFBundleName", name},
                                    {"CFBundleIdentifier", "org.harbex.bench." + std::to_string(i)},
                                    {"CFBundleIconFile", "AppIcon.svg"},
                                    {"CFBundlePackageType", "APPL"},
                                    {"LSApplicationCategoryType", categories[i % 5]}};
        require(writeXMLPropertyListFile(bundle + "/Contents/Info.plist", PlistValue(info)));
    }
    return root;
}

// A dock with nothing in it: opening the launcher asks it of no pinned app or folder.
struct EmptyDock final : LauncherDock {
    bool isPinnedInDock(const std::string&) override { return false; }
    bool hasDockFolder(const UUID&) override { return false; }
    void pin(const std::string&) override {}
    void removeFromDock(const std::string&) override {}
    void removeDockFolder(const UUID&) override {}
    void keepFolder(const LauncherFolder&) override {}
    std::string folderName(const std::vector<std::string>&) override { return "Folder"; }
    bool keepsItemsOnUngroup() override { return true; }
    std::vector<ui::MenuItem> profileItems() override { return {}; }
    Profile activeProfile() override { return {"Default", Color::blue}; }
    void revealInFinder(const std::string&) override {}
    void customizeIcon(const std::string&, const std::string&) override {}
    std::optional<std::string> trashBlocker(const AppEntry&) override { return "no Trash here"; }
    void moveToTrash(const AppEntry&) override {}
    bool buttonsPressed() override { return false; }
};

// Holds what the controllers borrow: the library and the usage go to them as raw pointers and the
// dock is passed in as it stands, so a Bench must outlive the controllers it makes. The main queue
// must be bound to the thread before construction, because the constructor runs its tasks.
struct Bench {
    explicit Bench(const std::string& root) {
        defaults->registerDefaults({{"launcherColumns", 10},
                                    {"launcherRows", 4},
                                    {"launcherIconSize", 76.0},
                                    {"launcherSpacing", 6.0},
                                    {"launcherPaging", "vertical"},
                                    {"launcherHoverSize", 110.0},
                                    {"launcherDynamicSpacing", true},
                                    {"launcherSuggestions", "recent"},
                                    {"launcherSpotlight", false}});
        AppLibrary::Services s;
        s.defaults = defaults;
        s.usage = &usage;
        s.scan.folders = {{root + "/Applications", "Applications"}};
        // Empty metadata for every path, so the scan depends on nothing beyond the generated
        // bundles here.
        s.scan.metadata = [](const std::string&) { return AppMetadata{}; };
        s.scan.renderIcon = [](const std::string& path) { return Workspace::shared().icon(path); };
        // Background work runs inline on the calling thread, so no scan competes with the openings
        // for processor time later on.
        s.runInBackground = [](std::function<void()> work) { work(); };
        library = std::make_unique<AppLibrary>(std::move(s));
        // Delivers what the library has queued for the main queue by now, before main prints the
        // number of apps and the timing starts.
        MainQueue::shared().runDueTasks();
    }

    std::unique_ptr<LaunchpadController> controller() {
        auto window = std::make_unique<QtLauncherWindow>();
        // Taken before the window is moved into the services; the controller owns it from then on.
        // Each call repoints lastWindow, so open() must be given the controller made last.
        lastWindow = window.get();
        LaunchpadController::Services s;
        s.window = std::move(window);
        s.library = library.get();
        s.usage = &usage;
        s.defaults = defaults;
        s.makeSearch = [] { return std::make_unique<SpotlightSearch>(SpotlightSearch::Services{}); };
        return std::make_unique<LaunchpadController>(std::move(s), dock);
    }

    // Milliseconds from the click to the first frame painted with the card on its
    // way in (an earlier frame of the card at opacity 0 does not count).
    double open(LaunchpadController& c) {
        QElapsedTimer timer;
        timer.start();
        c.toggle(area, tile);
        // The part of the opening spent inside the call itself, before any event is processed.
        toggleMs = double(timer.nsecsElapsed()) / 1e6;
        int before = -1;
        // After five seconds the loop gives up and the elapsed time is returned as it is, so a
        // result near 5000 ms means that no counted frame was seen.
        while (timer.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            // Qt's events and the main queue are separate, so both have to be driven by hand in
            // every turn.
            MainQueue::shared().runDueTasks();
            const int painted = lastWindow->panel().framesPainted();
            // The turn in which the card is first seen as shown just sets the baseline. If 3
            // frames were painted by then, the loop ends once the count reaches 4. Comparing with
            // a baseline also lets a warm window keep its earlier count.
            if (before < 0 && c.shown.get()) {
                before = painted;
                presentMs = double(timer.nsecsElapsed()) / 1e6;
            } else if (before >= 0 && painted > before)
                break;
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }
    // Belongs after each open(), which goes through toggle() and expects a closed card. The loop
    // keeps both queues turning instead of sleeping, so that the closing can run its course.
    void closeAndSettle(LaunchpadController& c) {
        c.close();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 450) { // past the reopen guard and the card's leave
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            MainQueue::shared().runDueTasks();
        }
    }

    // One store shared by the usage, the library and the controllers. It is declared before
    // `usage`, whose initializer reads it.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex.bench");
    AppUsage usage{{defaults, nullptr, Calendar::current(), 0}};
    std::unique_ptr<AppLibrary> library;
    EmptyDock dock;
    QtLauncherWindow* lastWindow = nullptr;
    double toggleMs = 0, presentMs = 0;
};

// Takes a copy, so the caller's samples keep their order. An even count gives the upper of the two
// middle values: for 20 samples v[10], the eleventh smallest. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    MainQueue::shared().bindToCurrentThread();
    Bench bench(makeApps(200));
    std::printf("apps in the library: %zu\n", bench.library->apps->size());

    std::vector<double> first, prepared, warm;
    // Five runs give 5 first openings, 5 prewarmed ones and 5 * 4 = 20 warm ones.
    for (int run = 0; run < 5; ++run) {
        auto cold = bench.controller();
        first.push_back(bench.open(*cold));
        bench.closeAndSettle(*cold);

        auto prewarmed = bench.controller();
        // Runs before open() starts its timer, so the cost of preparing is left out of the figure.
        prewarmed->prepare(area);
        prepared.push_back(bench.open(*prewarmed));
        bench.closeAndSettle(*prewarmed);
        for (int i = 0; i < 4; ++i) {
            warm.push_back(bench.open(*prewarmed));
            if (std::getenv("HARBEX_BENCH_VERBOSE"))
                std::printf("  warm: toggle %.1f ms, card presented %.1f ms, first frame %.1f ms\n", bench.toggleMs,
                            bench.presentMs, warm.back());
            bench.closeAndSettle(*prewarmed);
        }
    }
    std::printf("first opening (built on the click): median %.1f ms, max %.1f ms\n", median(first),
                *std::max_element(first.begin(), first.end()));
    std::printf("first opening after the prewarm:    median %.1f ms, max %.1f ms\n", median(prepared),
                *std::max_element(prepared.begin(), prepared.end()));
    std::printf("warm reopening:                     median %.1f ms, max %.1f ms\n", median(warm),
                *std::max_element(warm.begin(), warm.end()));
    // The times are just reported: no limit is checked, so slow openings do not change the exit
    // code.
    return 0;
}
