/*
 * Supplies the surroundings for launcher tests: a window that records calls, a library filled from
 * demo apps, in-memory defaults and a clock moved by hand. Constructing LauncherWorld already
 * scans the apps, so a test can look them up at once. controllerServices then bundles these parts
 * for a LaunchpadController and hands back a pointer to the fake window. The controller borrows
 * the library and usage from the world, which therefore has to outlive it.
 */
#pragma once

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/Support/ScriptedLauncherDock.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Search/SpotlightSearch.h"
#include "Support/TemporaryFolder.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::testing {

// The window the controller drives, recorded instead of shown.
class FakeLauncherWindow final : public LauncherWindow {
public:
    bool isVisible() const override { return visible; }
    // Keeps the function without calling it; a test that needs the views lays out the body itself.
    void setContent(std::function<ui::View()> b, Size size) override {
        body = std::move(b);
        contentSize = size;
        ++contents;
    }
    void setFrame(const Rect& f) override { frame = f; }
    void setAlpha(double a) override { alpha = a; }
    void makeKeyAndOrderFront() override {
        visible = true;
        ++orderedFront;
    }
    void orderOut() override {
        visible = false;
        ++orderedOut;
    }
    void displayOnce() override { ++displayed; }
    std::optional<Rect> screenFrame(const std::string& testId) const override {
        // Without a lookup set by the test, no node has a place on the screen.
        return frames ? frames(testId) : std::nullopt;
    }

    bool visible = false;
    std::function<ui::View()> body;
    // Where the window shows a node on the screen (a test lays the body out).
    std::function<std::optional<Rect>(const std::string&)> frames;
    Size contentSize;
    Rect frame;
    double alpha = 1;
    int contents = 0, orderedFront = 0, orderedOut = 0, displayed = 0;
};

// The demo world's apps in a library, launcher settings registered as at start-up.
struct LauncherWorld {
    LauncherWorld() {
        // Registered before the library is made, so that these values are already there when it
        // reads its settings.
        defaults->registerDefaults({{"launcherColumns", 10},
                                    {"launcherRows", 4},
                                    {"launcherIconSize", 76.0},
                                    {"launcherSpacing", 6.0},
                                    {"launcherPaging", "vertical"},
                                    {"launcherHoverSize", 110.0},
                                    {"launcherDynamicSpacing", true},
                                    {"launcherSuggestions", "recent"},
                                    {"launcherProfileName", true},
                                    {"launcherPopupProfileMenu", true}});
        AppLibrary::Services s;
        s.defaults = defaults;
        s.usage = &usage;
        const std::string root = HARBEX_DEMO_APPLICATIONS;
        s.scan.folders = {{root + "/Applications", "Applications"}, {root + "/System/Applications", "System"}};
        s.scan.metadata = [](const std::string&) { return AppMetadata{}; };
        s.scan.renderIcon = [](const std::string& path) { return Workspace::shared().icon(path); };
        // Runs the scan on the spot instead of on a thread, which keeps the tests free of races.
        s.runInBackground = [](std::function<void()> work) { work(); };
        library = std::make_unique<AppLibrary>(std::move(s));
        // Carries out what the scan left for the main queue, so that the apps are in the library
        // when the constructor returns.
        clock.runDue();
    }

    // The services own the window and pass it on to the controller; the pointer handed back is
    // only for looking and lasts as long as that owner does. Calling this also sets three of the
    // dock's hooks, replacing any set before.
    LaunchpadController::Services controllerServices(FakeLauncherWindow*& window) {
        auto made = std::make_unique<FakeLauncherWindow>();
        window = made.get();
        LaunchpadController::Services s;
        s.window = std::move(made);
        s.library = library.get();
        s.usage = &usage;
        s.defaults = defaults;
        s.doubleClickInterval = 0.5;
        s.makeSearch = [] { return std::make_unique<SpotlightSearch>(SpotlightSearch::Services{}); };
        launcherDock.hooks.activeProfile = [] { return LauncherDock::Profile{"Work", Color::indigo}; };
        launcherDock.hooks.profileItems = [] { return std::vector<ui::MenuItem>{ui::MenuItem{"Work", [] {}}}; };
        launcherDock.hooks.folderName = [](const std::vector<std::string>&) { return std::string("Folder"); };
        // Holds this world's address, so the world must not be moved or copied once the services
        // are handed out.
        s.trace = [this](const std::string& line) { traces.push_back(line); };
        return s;
    }

    // Returns a copy, or an empty entry when no app has that name, so a misspelt name shows up as
    // an entry without a name.
    AppEntry app(const std::string& name) const {
        for (const auto& e : library->apps.get())
            if (e.name == name)
                return e;
        return {};
    }

    TemporaryHome home;
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex");
    // Declared after the defaults it is built from and before the library that keeps its address,
    // so it is still alive when the library is destroyed.
    AppUsage usage{{defaults, nullptr, Calendar::current(), 0}};
    std::unique_ptr<AppLibrary> library;
    std::vector<std::string> traces;
    // What the launcher asks of the dock.
    ScriptedLauncherDock launcherDock;
};

} // namespace harbex::testing
