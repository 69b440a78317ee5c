/*
 * Drives progress views through frames and checks when they ask for one, how much each one
 * repaints, and what it costs. Some tests hold a Scene, move its time by hand through an Inspector
 * and draw with a Renderer kept from frame to frame, whose render call returns the region it
 * painted. The first render only sets the picture that later ones are measured against. The others
 * show a real Host window, pump Qt's events and compare its count of painted frames before and
 * after.
 */
#include "Foundation/MainQueue.h"
#include "Support/WaitUntil.h"
#include "UI/Animation.h"
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;
using harbex::testing::waitUntil;

namespace {

// Every value but shown puts the progress view out of sight. Only removed takes it out of the
// tree; the others leave it there, so the scene must work out for itself that nobody can see it
// turn.
enum class Showing { shown, removed, hidden, transparent, outsideTheWindow, scrolledAway };

// The test id goes on before the switch, so it stays with the progress view inside whatever wraps
// it. In the removed case the id goes with the view, and a lookup of "progress" has nothing to
// find.
View withProgress(const View& progress, Showing showing) {
    View shown = progress.testId("progress");
    switch (showing) {
    case Showing::shown: break;
    case Showing::removed: shown = EmptyView(); break;
    case Showing::hidden: shown = shown.hidden(); break;
    case Showing::transparent: shown = shown.opacity(0); break;
    // The window is 200 wide, so a shift of 400 carries the view past its right edge wherever the
    // stack had placed it.
    case Showing::outsideTheWindow: shown = shown.offset(400, 0); break;
    case Showing::scrolledAway:
        // With no spacing, the view starts 200 down in a viewport 60 tall, 140 below its lower
        // edge, and nothing scrolls it up.
        shown =
            ScrollView(Axis::vertical, VStack(Alignment::center, 0, {Rectangle().frame(40, 200), shown})).frame(60, 60);
        break;
    }
    return ZStack({Rectangle().fill(Color::white), VStack({Text("Loading"), shown})}).frame(200, 100);
}

} // namespace

TEST(Progress, IndeterminateViewsAskForFramesOnlyWhileShown) {
    struct Case {
        const char* name;
        View progress;
        Showing showing;
        // Expected both of the scene (it is animating) and of the second frame (it paints
        // something).
        bool turns;
    };
    const std::vector<Case> cases = {
        {"spinner", ProgressView(std::nullopt, ProgressStyle::spinner), Showing::shown, true},
        {"indeterminate bar", ProgressView(std::nullopt, ProgressStyle::bar), Showing::shown, true},
        {"indeterminate circle", ProgressView(std::nullopt, ProgressStyle::circular).frame(24, 24), Showing::shown,
         true},
        {"determinate bar", ProgressView(0.4, ProgressStyle::bar), Showing::shown, false},
        {"spinner removed", ProgressView(std::nullopt, ProgressStyle::spinner), Showing::removed, false},
        {"spinner hidden", ProgressView(std::nullopt, ProgressStyle::spinner), Showing::hidden, false},
        {"spinner transparent", ProgressView(std::nullopt, ProgressStyle::spinner), Showing::transparent, false},
        {"spinner outside the window", ProgressView(std::nullopt, ProgressStyle::spinner), Showing::outsideTheWindow,
         false},
        {"spinner scrolled out of view", ProgressView(std::nullopt, ProgressStyle::spinner), Showing::scrolledAway,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene([&] { return withProgress(c.progress, c.showing); }, {200, 100});
        Inspector inspector(scene);
        Renderer renderer;
        // Painted whole, so its region is ignored.
        renderer.render(scene.presentation(), scene.size(), 1, PaintState{{}, scene.time()});
        EXPECT_EQ(scene.isAnimating(), c.turns);
        // Longer than one spinner step, which takes 1/8 s, so a spinner that turns must look
        // different in the next frame.
        inspector.advance(0.2);
        const QRegion changed = renderer.render(scene.presentation(), scene.size(), 1, PaintState{{}, scene.time()});
        if (!c.turns) {
            EXPECT_TRUE(changed.isEmpty()) << "nothing moves, nothing is painted";
            continue;
        }
        // It turned on its own, and only its own place was painted again.
        const Rect frame = inspector.frame(inspector.get(TestId{"progress"}));
        EXPECT_FALSE(changed.isEmpty());
        // Truncating to int can cut off part of a pixel at either end; the margin of 4 a side
        // makes up for that. A frame from 93.5, 24 wide, gives columns 89 to 120.
        EXPECT_TRUE(QRect(int(frame.minX()) - 4, int(frame.minY()) - 4, int(frame.width()) + 8, int(frame.height()) + 8)
                        .contains(changed.boundingRect()));
    }
}

// A spinner's step repaints the spinner and the pixels its antialiased spokes touch, no
// more: a progress view takes no focus, so no focus ring's margin. With one, the area of a
// step reached the text beside it (the speed test's "Testing Ping…", 8 points away), and
// each step drew that text again.
TEST(Progress, ASpinnersStepRepaintsTheSpinnerAloneNotTheTextBesideIt) {
    Scene scene(
        [] {
            return ZStack({Rectangle().fill(Color::white),
                           HStack(Alignment::center, 8,
                                  {ProgressView(std::nullopt, ProgressStyle::spinner).testId("progress").frame(14, 14),
                                   Text("Testing Ping\u2026").font(Font::callout()).testId("title"), Spacer()})
                               .padding(10)})
                .frame(240, 40);
        },
        {240, 40});
    Inspector inspector(scene);
    Renderer renderer;
    renderer.render(scene.presentation(), scene.size(), 1, PaintState{{}, scene.time()});
    const Rect spinner = inspector.frame(inspector.get(TestId{"progress"}));
    const Rect title = inspector.frame(inspector.get(TestId{"title"}));
    // Rounded outward to whole pixels, then one more on each side for antialiasing. A spinner 14
    // wide at x = 10 gives columns 9 to 24, while the title begins at 32.
    const QRect reach = QRectF(spinner.minX(), spinner.minY(), spinner.width(), spinner.height())
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1);
    for (int step = 0; step < 3; ++step) {
        inspector.advance(1 / SpinnerGeometry::stepsPerSecond);
        const QRegion changed = renderer.render(scene.presentation(), scene.size(), 1, PaintState{{}, scene.time()});
        ASSERT_FALSE(changed.isEmpty()) << "it stepped";
        EXPECT_TRUE(reach.contains(changed.boundingRect())) << "only the spinner's pixels";
        EXPECT_LT(changed.boundingRect().right(), title.minX() - 5) << "clear of the title's glyphs";
        // A new renderer has no earlier frame to build on, so a difference between the images
        // means a partial repaint left stale pixels behind.
        Renderer afresh;
        afresh.render(scene.presentation(), scene.size(), 1, PaintState{{}, scene.time()});
        EXPECT_EQ(renderer.image(), afresh.image()) << "the same pixels as a frame drawn whole";
    }
}

TEST(Progress, ASpinnerKeepsTheHostsClockRunningUntilItGoes) {
    // The host's closure reads this by reference, so it must outlive the host, and a change shows
    // only once the scene is invalidated.
    bool loading = true;
    Host host([&] {
        return VStack({Text("Sync"), loading ? ProgressView(std::nullopt, ProgressStyle::spinner) : Text("Done")});
    });
    host.resize(200, 100);
    host.show();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.frameClockRunning();
    }));
    const int before = host.framesPainted();
    // Asks for at least three more frames, so one or two still due from showing the window are not
    // taken for turning.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.framesPainted() > before + 2;
    })) << "the spinner turns frame after frame";

    loading = false;
    host.scene().invalidate();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !host.frameClockRunning();
    }));
    // Read only after the clock has stopped, since the frames that bring in "Done" may be painted
    // until then.
    const int settled = host.framesPainted();
    // Up to 30 rounds of 2 ms give a stray frame the chance to be painted and counted.
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    EXPECT_EQ(host.framesPainted(), settled);
}

// A spinner steps eight times a second: alone, it is drawn at its steps, not at
// every refresh of the screen; beside something that glides, every frame is drawn.
TEST(Progress, ASpinnerAloneIsDrawnAtItsStepsOnly) {
    ManualClock clock;
    Host::setFramesFollowMainQueue(true);
    // The setting is static and outlives this test, so a destructor puts it back even when a
    // failed ASSERT returns early. Declared before the host, it runs after the host is gone.
    struct RealFramesAgain {
        ~RealFramesAgain() { Host::setFramesFollowMainQueue(false); }
    } realFramesAgain;
    double along = 0;
    Host host([&] {
        return VStack({ProgressView(std::nullopt, ProgressStyle::spinner).frame(20, 20),
                       Rectangle().fill(Color::blue).frame(10, 10).offset(along, 0)})
            .frame(200, 100);
    });
    host.resize(200, 100);
    host.show();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.frameClockRunning();
    }));
    EXPECT_NEAR(host.scene().framePeriod(), 1.0 / 8, 1e-9);
    // Moves the manual clock in ticks of 1/60 s, handling events after each, and returns how many
    // frames were painted: framesIn(0.5) makes 30 ticks.
    auto framesIn = [&](double seconds) {
        const int before = host.framesPainted();
        for (int i = 0; i < int(seconds * 60); ++i) {
            clock.advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
        return host.framesPainted() - before;
    };
    const int spinning = framesIn(1);
    // One second at 8 steps should paint 8 frames; one either way allows for where the steps fall
    // against the ticks.
    EXPECT_GE(spinning, 7) << "the spinner still turns";
    EXPECT_LE(spinning, 9) << "one frame a step";

    // The glide lasts 1 s and only half of it is measured, so it is still under way when the frame
    // period is read.
    withAnimation(Animation::linear(1), [&] {
        along = 100;
        host.scene().invalidate();
    });
    const int gliding = framesIn(0.5);
    EXPECT_EQ(host.scene().framePeriod(), 0) << "a glide wants every frame";
    EXPECT_GE(gliding, 25);
}

// A frame of the clock alone over a tree that did not change looks again at the spinners only:
// the rest of a popup's records stand, and only a spinner that stepped is painted again, with
// the pixels a frame collected afresh paints. Anything else that follows the clock (a bar that
// glides, a shadow made from a spinner) keeps every frame collected whole.
TEST(Progress, AStepOverAStillTreeCollectsAndPaintsOnlyTheSpinner) {
    struct Case {
        const char* name;
        View around;
        bool spinnerAlone;
    };
    // Forty rows make a whole collection far larger than the single record of a spinner's step.
    auto rows = [] {
        std::vector<View> rows;
        for (int i = 0; i < 40; ++i)
            rows.push_back(HStack({Rectangle().fill(Color::blue).frame(20, 4), Text("Row " + std::to_string(i))}));
        return VStack(Alignment::leading, 0, rows);
    };
    const View spinner = ProgressView(std::nullopt, ProgressStyle::spinner).frame(20, 20).testId("progress");
    const Case cases[] = {
        {"spinner among rows", HStack({spinner, rows()}), true},
        {"spinner beside a gliding bar", HStack({spinner, ProgressView(std::nullopt), rows()}), false},
        {"spinner under a shadow", HStack({spinner.shadow(Shadow{Color::black, 4}), rows()}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene([&] { return ZStack({Rectangle().fill(Color::white), c.around}).frame(300, 600); }, {300, 600});
        Inspector inspector(scene);
        Renderer renderer;
        // What the scene presents is brought up to date before its count is read.
        auto frame = [&](std::uint64_t extra) {
            // A statement of its own, because C++ leaves the order of evaluating arguments open:
            // inside the call, the count could be read first.
            const LayoutNode& shown = scene.presentation();
            return renderer.render(shown, scene.size(), 1, PaintState{{}, scene.time()},
                                   scene.presentationChanges() + extra);
        };
        frame(0);
        // The first frame has no records to reuse, so this is the cost of the full tree.
        const std::size_t whole = renderer.nodesCollected();
        ASSERT_GT(whole, 40u);
        for (int step = 0; step < 3; ++step) {
            inspector.advance(1 / SpinnerGeometry::stepsPerSecond);
            const QRegion changed = frame(0);
            if (c.spinnerAlone) {
                EXPECT_EQ(renderer.nodesCollected(), 1u) << "only the spinner is looked at again";
                const Rect place = inspector.frame(inspector.get(TestId{"progress"}));
                EXPECT_FALSE(changed.isEmpty());
                EXPECT_TRUE(
                    QRect(int(place.minX()) - 4, int(place.minY()) - 4, int(place.width()) + 8, int(place.height()) + 8)
                        .contains(changed.boundingRect()));
            } else {
                EXPECT_EQ(renderer.nodesCollected(), whole) << "every record is made or taken again";
            }
            Renderer afresh;
            afresh.render(scene.presentation(), scene.size(), 1, PaintState{{}, scene.time()});
            EXPECT_EQ(renderer.image(), afresh.image()) << "the same pixels as a frame drawn whole";
        }
        // Another count (the tree changed) collects the whole tree again.
        frame(1);
        // The tree is in fact the same and no time has passed; the changed count alone makes the
        // renderer give up its records.
        EXPECT_EQ(renderer.nodesCollected(), whole);
    }
}
