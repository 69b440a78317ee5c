/*
 * Runs the preview card and the window overview against a demo world with three Notes windows.
 * Hovering a tile opens the card after a delay, while show opens the overview at once and its
 * windows follow with the first refresh. Tests step the simulated clock, act through the models'
 * callbacks as a click would, and render some views to PNG files. SetUp changes objects shared by
 * the whole process, so TearDown has to undo that for the next test.
 */
#include "Dock/Window/AppWindowActivator.h"
#include "Dock/Window/PreviewPermission.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Dock/Window/Views/WindowOverviewView.h"
#include "Dock/Window/Views/WindowPicture.h"
#include "Dock/Window/Views/WindowPreviewCard.h"
#include "Dock/Window/Views/WindowPreviewController.h"
#include "Dock/Window/WindowTestWorld.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Platform/SystemPaths.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <QImage>

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace harbex::testing {
namespace {

using namespace ui;

// The demo world's Notes with its three windows, pictures drawn by our renderer.
class WindowViewsTests : public WindowWorldFixture {
protected:
    RunningApplicationRef notes;
    // What the dock tells the overview: its band and its screen.
    std::optional<Rect> dockFrame;
    std::optional<ScreenInfo> dockScreen;
    std::unique_ptr<WindowOverviewController> overviewController;

    // Built on first use. The callbacks read dockFrame and dockScreen when they are called, so a
    // test can set them any time before show.
    WindowOverviewController& overview() {
        if (!overviewController) {
            WindowOverviewController::Dock dock;
            dock.frame = [this] { return dockFrame; };
            dock.screen = [this] { return dockScreen; };
            overviewController = std::make_unique<WindowOverviewController>(std::move(dock));
        }
        return *overviewController;
    }

    void SetUp() override {
        WindowWorldFixture::SetUp();
        Services::shared().useTestDoubles();
        defaults->set(DockSettings::windowPreviews.name, true);
        // Drops the shared instance now that the setting is on, so the next use builds one that
        // sees it and probes.
        PreviewPermission::resetShared();
        WindowPicture::install();
        // Replaces the activator's wait with nothing, so raising a window costs no real time.
        AppWindowActivator::setWaitForTesting([](double) {});
        ASSERT_TRUE(server.loadWorld(HARBEX_DEMO_WORLD_FILE));
        notes = launch("Notes");
        // Ties the windows loaded from the demo world to the pid that launch has just given Notes.
        server.attach(notes->processIdentifier(), SystemPaths::resolve("/Applications/Notes.app"), "Notes");
        // The probe must be over before a controller asks whether previews may be shown.
        clock.runUntil([] { return !PreviewPermission::shared().isChecking(); });
        clock.runDue();
    }
    void TearDown() override {
        // Goes first, because its callbacks point into this fixture. The calls after it clear
        // hooks that would otherwise stay in place for later tests.
        overviewController.reset();
        PreviewPermission::resetShared();
        AppWindowActivator::setWaitForTesting({});
        ScreenCapture::shared().setRenderer({});
        WindowWorldFixture::TearDown();
    }
    std::string artefact(const std::string& name) {
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
        EXPECT_TRUE(FileSystem::createDirectories(HARBEX_ARTEFACTS_DIR));
        return std::string(HARBEX_ARTEFACTS_DIR) + "/" + name;
    }
    // Looks at each seventh pixel both ways and counts the distinct colours that are fully opaque.
    // An empty or flat picture gives very few, and a file that cannot be read gives 0, so a
    // threshold of 20 catches both.
    static int opaqueColours(const std::string& path) {
        QImage image(QString::fromStdString(path));
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                if (qAlpha(image.pixel(x, y)) == 255)
                    colours.insert(image.pixel(x, y));
        return int(colours.size());
    }
};

TEST_F(WindowViewsTests, PreviewCardShowsTheDemoWindowsAndRendersToPng) {
    WindowPreviewController controller;
    controller.hover(notes, notes->bundlePath(), "Notes", Rect(700, 0, 60, 70), DockPlacement::bottom);
    // The hover delay lies between 0.54 and 0.56 seconds: too early here, shown after the next
    // step.
    clock.advance(0.54);
    EXPECT_FALSE(controller.isVisible());
    clock.advance(0.02);
    ASSERT_TRUE(controller.isVisible());
    EXPECT_TRUE(controller.presence().shown.get());
    const auto& previews = controller.card().previews.get();
    ASSERT_EQ(previews.size(), 3u);
    for (const auto& preview : previews) {
        // A minimized window never captured before gets the placeholder.
        EXPECT_EQ(preview.image == nullptr, preview.target.isMinimized) << preview.target.title;
    }

    // The body is built from the controller's live model and laid out at its natural size, with no
    // panel on screen needed.
    const View card = WindowPreviewCard::body(controller.card());
    const Size size = sizeThatFits(card, Proposal::unspecified());
    Inspector inspector(card, size);
    EXPECT_TRUE(inspector.find("3 windows"));
    EXPECT_TRUE(inspector.find("Shopping List"));
    const auto path = artefact("preview-card.png");
    // At scale 2 the picture has twice as many pixels each way as the card has points.
    ASSERT_TRUE(writePng(card, size, 2, path));
    EXPECT_GT(opaqueColours(path), 20);
}

TEST_F(WindowViewsTests, CardStaysInsideTheDocksScreen) {
    WindowPreviewController controller;
    const ScreenInfo second{2, Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080)};
    controller.dockScreen = [second] { return std::optional<ScreenInfo>(second); };
    // The tile's middle is at 1475, so a card wider than 62 points would start left of 1444 and
    // has to be pushed in.
    controller.hover(notes, notes->bundlePath(), "Notes", Rect(1445, 0, 60, 70), DockPlacement::bottom);
    clock.advance(0.6);
    ASSERT_TRUE(controller.isVisible());
    EXPECT_EQ(controller.frame().minX(), 1444); // 4 points inside the dock's screen, not clamped to the first one
}

TEST_F(WindowViewsTests, ClickingAPictureHidesTheCardAndRaisesThatWindow) {
    WindowPreviewController controller;
    controller.hover(notes, notes->bundlePath(), "Notes", Rect(700, 0, 60, 70), DockPlacement::bottom);
    clock.advance(0.6);
    // A copy, so it stays valid if the choice changes the model's list.
    const auto target = controller.card().previews.get()[1];
    controller.card().onSelect(target);
    // The shown flag drops at once, while the panel itself may stay visible for up to 0.3 seconds
    // more.
    EXPECT_FALSE(controller.presence().shown.get());
    clock.runUntil([&] { return server.focusedWindow(notes->processIdentifier()) == target.target.id; });
    EXPECT_EQ(server.focusedWindow(notes->processIdentifier()), target.target.id);
    clock.advance(0.3);
    EXPECT_FALSE(controller.isVisible());
}

TEST_F(WindowViewsTests, PreviewsOffShowNoCard) {
    defaults->set(DockSettings::windowPreviews.name, false);
    WindowPreviewController controller;
    controller.hover(notes, notes->bundlePath(), "Notes", Rect(700, 0, 60, 70), DockPlacement::bottom);
    // Well past the hover delay, so the card is absent and not merely late.
    clock.advance(1);
    EXPECT_FALSE(controller.isVisible());
}

TEST_F(WindowViewsTests, RelaunchPassesTheBundlePathAsAnArgument) {
    // Holds both kinds of quote, spaces and a semicolon: pasted into the script, it would break
    // the quoting and run as a second command.
    const std::string path = "/Applications/It's \"odd\"; touch x.app";
    const auto arguments = WindowPreviewController::relaunchArguments(path);
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], "-c");
    // The script text itself must contain no part of the path.
    EXPECT_EQ(arguments[1].find("odd"), std::string::npos);
    // After -c and the script, sh takes the next argument as $0, so the path at index 3 becomes
    // $1.
    EXPECT_EQ(arguments[3], path);
    // The shell sees the path as $1, unchanged.
    ProcessOptions options;
    options.arguments = {"-c", "printf %s \"$1\"", "sh", path};
    auto result = Process::run("/bin/sh", options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, path);
}

TEST_F(WindowViewsTests, OverviewShowsEveryWindowAndRendersToPng) {
    dockFrame = Rect(0, 0, 1440, 90);
    // this-> is needed because the new local variable hides the method of the same name.
    auto& overview = this->overview();
    overview.show(notes);
    ASSERT_TRUE(overview.isVisible());
    EXPECT_TRUE(overview.model().windows.get().empty()); // until the opening refresh publishes
    clock.runDue();
    auto& model = overview.model();
    ASSERT_EQ(model.windows.get().size(), 3u);
    // The band of 90 is taken from a visible height of 875, which leaves 785.
    EXPECT_EQ(model.size.get(), (Size{1440, 785}));
    for (const auto& window : model.windows.get()) {
        // The system gives no picture of a minimized window: the placeholder.
        EXPECT_EQ(window.image == nullptr, window.target.isMinimized) << window.target.title;
    }

    const View view = WindowOverviewView::body(model);
    Inspector inspector(view, model.size.get());
    EXPECT_TRUE(inspector.find("3 windows"));
    EXPECT_TRUE(inspector.find("Esc to close"));
    const auto path = artefact("window-overview.png");
    ASSERT_TRUE(writePng(view, model.size.get(), 1, path));
    EXPECT_GT(opaqueColours(path), 20);

    overview.show(notes); // the same app again closes it
    // The pid is cleared immediately; the panel follows within 0.2 seconds.
    EXPECT_FALSE(overview.shownPID());
    clock.advance(0.2);
    EXPECT_FALSE(overview.isVisible());
}

TEST_F(WindowViewsTests, OverviewClosedDuringADragStillRefreshesWhenReopened) {
    auto& overview = this->overview();
    overview.show(notes);
    clock.runDue();
    const auto first = overview.model().windows.get().front().target.id;
    overview.model().drag = WindowDrag{first, {10, 10}};
    overview.close();
    // Closing has to clear the dragged window's id, as no drag can continue in a closed overview.
    EXPECT_FALSE(overview.model().drag->id);
    overview.model().drag = WindowDrag{first, {10, 10}}; // a drag that the toolkit never ended
    overview.show(notes);
    clock.runDue();
    // The list fills in spite of the leftover drag, so show does not let it hold back the refresh.
    EXPECT_EQ(overview.model().windows.get().size(), 3u);
}

TEST_F(WindowViewsTests, OverviewOpensOnTheDocksScreen) {
    const ScreenInfo second{2, Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080)};
    dockScreen = second;
    dockFrame = Rect(1440, 0, 1920, 80);
    auto& overview = this->overview();
    overview.show(notes);
    // 1080 - 80 = 1000. The clock is not run, so show itself has to set the size and the panel's
    // frame.
    EXPECT_EQ(overview.model().size.get(), (Size{1920, 1000}));
    EXPECT_EQ(overview.panel().frame().minX(), 1440);
}

TEST_F(WindowViewsTests, ChoosingAThumbnailClosesTheOverviewAndDraggingReorders) {
    auto& overview = this->overview();
    overview.show(notes);
    clock.runDue();
    auto& model = overview.model();
    // Reads the model afresh on each call, so the same helper serves before and after a change.
    auto ids = [&] {
        std::vector<std::uint32_t> result;
        for (const auto& w : model.windows.get())
            result.push_back(w.target.id);
        return result;
    };
    const auto before = ids();
    // Dropping the first window on the third puts it in the third place, and the two between move
    // up one.
    model.move(before[0], before[2]);
    model.commitOrder();
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{before[1], before[2], before[0]}));
    clock.advance(0.1); // the store announces the new order; the refresh keeps it
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{before[1], before[2], before[0]}));

    model.onSelect(model.windows.get()[0].target);
    // No clock step before this: the choice itself closes the overview.
    EXPECT_FALSE(overview.shownPID());
}

} // namespace
} // namespace harbex::testing
