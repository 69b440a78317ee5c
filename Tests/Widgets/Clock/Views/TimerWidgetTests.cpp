/*
 * Drives the timer tile as a user would, on each of its layouts, and checks both what it shows and
 * what its store does. A test builds a scene around one of the fixture's stores, taps a control
 * found by test id or text, and updates the scene so that the next lookup sees the result. Time
 * moves only through the manual clock, after which a scene has to be updated by hand before it is
 * inspected. The last test leaves scenes aside and samples pixels of the session dots.
 */
#include "Foundation/MainQueue.h"
#include "Platform/SystemSounds.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "Widgets/Clock/Views/TimerWidget.h"

#include <QImage>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace harbex {
namespace timerwidgettests {

using namespace ui;

// Sizes of each layout: wide small, medium and large by proportion, and tall.
constexpr Size wideSmall{70, 52}, wideMedium{130, 52}, wideLarge{210, 52}, tallMedium{52, 100}, tallLarge{52, 200};

// The stores share one set of in-memory defaults and one sounds object, which are declared first
// so that they outlive both stores.
struct TimerWidgetTest : ::testing::Test {
    ManualClock clock;
    SystemSounds sounds;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("TimerWidgetTest");
    TimerStore timer{TimerStore::Mode::timer, {defaults, &sounds}};
    TimerStore pomodoro{TimerStore::Mode::pomodoro, {defaults, &sounds}};

    // The tile in a scene of its own, built afresh on every change of its store.
    std::unique_ptr<Scene> tile(TimerStore& store, Size size) {
        // The store is captured by reference and must outlive the scene; the size is copied, since
        // the parameter is gone when the scene builds again.
        auto scene = std::make_unique<Scene>(
            [&store, size] { return timerCard(size, store).colorScheme(ColorScheme::dark); }, size);
        // The first update builds the tile, so callers can inspect the scene as soon as they get
        // it.
        scene->update();
        return scene;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
    // and its later checks may fail too. The id is streamed to show which control was missing.
    void tap(Scene& scene, const TestId& id) {
        Inspector inspector(scene);
        const auto element = inspector.find(id);
        ASSERT_TRUE(element) << id.value;
        inspector.tap(*element);
        scene.update();
    }
    // Plain string literals land in this overload; ids have to be spelled out as TestId.
    void tap(Scene& scene, const std::string& text) {
        Inspector inspector(scene);
        const auto element = inspector.find(text);
        ASSERT_TRUE(element) << text;
        inspector.tap(*element);
        scene.update();
    }
    static bool shows(Scene& scene, const std::string& text) { return Inspector(scene).find(text).has_value(); }
    static bool shows(Scene& scene, const TestId& id) { return Inspector(scene).find(id).has_value(); }
    // The tooltip of the control under a text: the innermost node over its centre that has one.
    static std::string tooltip(Scene& scene, const std::string& text) {
        Inspector inspector(scene);
        const auto element = inspector.find(text);
        // A missing text gives the same empty result as a control without a tooltip, so compare
        // against the full wording.
        if (!element)
            return {};
        const Rect frame = inspector.frame(*element);
        const Point centre{frame.midX(), frame.midY()};
        std::string found;
        std::function<void(const LayoutNode&)> walk = [&](const LayoutNode& node) {
            // A node that does not contain the point is skipped with its whole subtree, so a child
            // reaching outside its parent's frame is not found there.
            if (!node.frame.contains(centre))
                return;
            // Parents are visited before their children, so a deeper tooltip overwrites an outer
            // one. Among overlapping siblings the later one wins.
            if (!node.node->tooltip.empty())
                found = node.node->tooltip;
            for (const LayoutNode& child : node.children)
                walk(child);
        };
        walk(scene.presentation());
        return found;
    }
};

TEST_F(TimerWidgetTest, ClickingTheRingStartsPausesAndResumesOnEverySize) {
    for (const Size size : {wideSmall, wideMedium, wideLarge, tallMedium, tallLarge}) {
        // All sizes share one store, and each round ends with it running, so it has to return to
        // idle before the next tile is built.
        timer.reset();
        auto scene = tile(timer, size);
        EXPECT_TRUE(shows(*scene, TestId{"timer.ring.play.fill"}));
        tap(*scene, TestId{"timer.ring"});
        EXPECT_TRUE(std::holds_alternative<TimerStore::Running>(timer.state())) << size.width << "x" << size.height;
        EXPECT_TRUE(shows(*scene, TestId{"timer.ring.pause.fill"}));
        clock.advance(2);
        tap(*scene, TestId{"timer.ring"});
        ASSERT_TRUE(std::holds_alternative<TimerStore::Paused>(timer.state()));
        // The idle timer stands at 300 s, and 2 s have run: 298 are left. Pausing must keep that
        // remainder.
        EXPECT_DOUBLE_EQ(std::get<TimerStore::Paused>(timer.state()).remaining, 298);
        tap(*scene, TestId{"timer.ring"});
        EXPECT_TRUE(std::holds_alternative<TimerStore::Running>(timer.state()));
    }
    timer.reset();
}

TEST_F(TimerWidgetTest, TheMediumTilesChipsStartAddAMinuteAndReset) {
    auto scene = tile(timer, wideMedium);
    EXPECT_EQ(tooltip(*scene, "5m"), "Start a 5-minute timer");
    EXPECT_EQ(tooltip(*scene, "25m"), "Start a 25-minute timer");
    EXPECT_FALSE(shows(*scene, "+1m")) << "no more minutes for an idle timer";
    tap(*scene, "25m");
    EXPECT_DOUBLE_EQ(timer.remaining(clock.now()), 1500);
    EXPECT_FALSE(shows(*scene, "5m")) << "the presets give way to +1m and reset while it runs";
    clock.advance(100);
    scene->update();
    EXPECT_EQ(tooltip(*scene, "+1m"), "One more minute");
    tap(*scene, "+1m");
    // 1500 s less 100 s leaves 1400 s, and the extra minute makes it 1460.
    EXPECT_DOUBLE_EQ(timer.remaining(clock.now()), 1460);
    // The new remainder becomes the full length. Measured against the old start, progress would be
    // above zero, with 100 s already gone.
    EXPECT_DOUBLE_EQ(timer.progress(clock.now()), 0) << "the ring starts again from full";
    tap(*scene, TestId{"timer.reset"});
    EXPECT_TRUE(std::holds_alternative<TimerStore::Idle>(timer.state()));
    EXPECT_TRUE(shows(*scene, "5m"));
}

TEST_F(TimerWidgetTest, TheLargeTilesPresetsOneMoreMinuteAndReset) {
    auto scene = tile(timer, wideLarge);
    for (const char* preset : {"1m", "5m", "10m", "25m"})
        EXPECT_TRUE(shows(*scene, preset)) << preset;
    EXPECT_EQ(tooltip(*scene, "10m"), "Start a 10-minute timer");
    EXPECT_FALSE(shows(*scene, TestId{"timer.reset"})) << "nothing at the end while idle";
    tap(*scene, "10m");
    EXPECT_DOUBLE_EQ(timer.duration(), 600);
    clock.advance(30);
    scene->update();
    EXPECT_FALSE(shows(*scene, "1m"));
    // The large tile spells the label "+1 min", where the medium one has "+1m". 600 s less 30 s
    // plus 60 s gives 630.
    tap(*scene, "+1 min");
    EXPECT_DOUBLE_EQ(timer.remaining(clock.now()), 630);
    tap(*scene, TestId{"timer.reset"});
    EXPECT_TRUE(std::holds_alternative<TimerStore::Idle>(timer.state()));
}

// This layout keeps its reset button in place and disables it while idle, whereas the wide large
// tile leaves the button out.
TEST_F(TimerWidgetTest, TheTallLargeTilesResetIsDisabledWhileIdle) {
    auto scene = tile(timer, tallLarge);
    EXPECT_FALSE(Inspector(*scene).isEnabled(Inspector(*scene).get(TestId{"timer.reset"})));
    tap(*scene, TestId{"timer.ring"});
    // A new inspector is taken after the tap, so that it looks at the updated scene.
    Inspector inspector(*scene);
    EXPECT_TRUE(inspector.isEnabled(inspector.get(TestId{"timer.reset"})));
    tap(*scene, TestId{"timer.reset"});
    EXPECT_TRUE(std::holds_alternative<TimerStore::Idle>(timer.state()));
}

// The three tiles show the same store in turn, so each part starts from the phase the one before
// left behind.
TEST_F(TimerWidgetTest, PomodoroTilesShowTheRoundTheNextPhaseAndSkip) {
    auto medium = tile(pomodoro, wideMedium);
    EXPECT_TRUE(shows(*medium, "0 done"));
    EXPECT_TRUE(shows(*medium, TestId{"timer.dot.4"}));
    EXPECT_TRUE(shows(*medium, "Focus"));

    auto large = tile(pomodoro, wideLarge);
    EXPECT_TRUE(shows(*large, "Next"));
    EXPECT_TRUE(shows(*large, "Break \u00B7 5m"));
    EXPECT_TRUE(shows(*large, "0 done today"));
    EXPECT_EQ(tooltip(*large, "Skip"), "Session 1 of 4");
    // Skipping ends the focus at once: the short break becomes the current phase and the 25-minute
    // focus moves into the "Next" place.
    tap(*large, "Skip");
    EXPECT_EQ(pomodoro.phase(), TimerStore::Phase::shortBreak);
    EXPECT_TRUE(shows(*large, "Focus \u00B7 25m")) << "a focus follows the break";
    EXPECT_TRUE(shows(*large, "Short Break"));

    auto tall = tile(pomodoro, tallLarge);
    // The second skip leaves the break. Focus, break and focus again make this session 2.
    tap(*tall, TestId{"timer.skip"});
    EXPECT_EQ(pomodoro.phase(), TimerStore::Phase::focus);
    EXPECT_EQ(pomodoro.session(), 2);
    pomodoro.reset();
}

TEST_F(TimerWidgetTest, ASmallPomodoroShowsItsMinutesLeftInTheRing) {
    auto scene = tile(pomodoro, wideSmall);
    EXPECT_TRUE(shows(*scene, TestId{"timer.ring.play.fill"})) << "idle: the play image";
    pomodoro.toggle();
    // The clock moves 1500 - 1440.5 = 59.5 s, just short of a full minute. Rounding down or to the
    // nearest minute would show 24 instead of 25.
    clock.advance(60 * 25 - (24 * 60 + 0.5));
    scene->update();
    EXPECT_TRUE(shows(*scene, "25")) << "24 min 0.5 s left, rounded up";
    pomodoro.reset();
}

TEST_F(TimerWidgetTest, AFinishedTimerSaysDoneRingsTheBellAndBlinks) {
    timer.start(60);
    // One second past the 60 s length, so the timer has surely ended.
    clock.advance(61);
    ASSERT_TRUE(std::holds_alternative<TimerStore::Finished>(timer.state()));
    auto scene = tile(timer, wideMedium);
    EXPECT_TRUE(shows(*scene, "Done"));
    EXPECT_FALSE(shows(*scene, "0:00"));
    EXPECT_TRUE(shows(*scene, TestId{"timer.ring.bell.fill"}));
    // Whole seconds since 2001: odd ones full, even ones dimmed, drawn again each second on its own.
    const double sinceReference = clock.now().secondsSince1970 - 978307200;
    // The remainder is compared with zero, not one, because an odd negative number leaves -1 in
    // C++. The expected value follows from the clock, so the test holds whichever second it starts
    // in.
    const bool odd = static_cast<long long>(std::floor(sinceReference)) % 2 != 0;
    EXPECT_DOUBLE_EQ(TimerWidget::blink(timer, clock.now()), odd ? 1.0 : 0.55);
    // One second turns odd into even or the reverse, so the two opacities must swap.
    clock.advance(1);
    EXPECT_DOUBLE_EQ(TimerWidget::blink(timer, clock.now()), odd ? 0.55 : 1.0);
    timer.start(60);
    EXPECT_DOUBLE_EQ(TimerWidget::blink(timer, clock.now()), 1.0) << "no blink once it runs again";

    // Auto start is turned off so that the ended phase stays on screen at 0:00.
    pomodoro.setAutoStart(false);
    pomodoro.toggle();
    clock.advance(pomodoro.duration() + 1);
    auto finishedPomodoro = tile(pomodoro, wideMedium);
    EXPECT_TRUE(shows(*finishedPomodoro, "0:00")) << "a finished Pomodoro phase shows 0:00, not Done";
    pomodoro.reset();
    timer.reset();
}

// The ring draws the time left: full at the start and running out, as the popup's dial does.
TEST_F(TimerWidgetTest, TheRingEmptiesAsTheTimeRunsOut) {
    timer.start(100);
    clock.advance(25);
    auto scene = tile(timer, wideMedium);
    Inspector inspector(*scene);
    const auto arc = inspector.find(TestId{"timer.ring.left"});
    ASSERT_TRUE(arc);
    const LayoutNode* shape = &inspector.node(*arc);
    // The id may sit on a wrapper around the arc, so the search goes down through first children
    // until it meets an arc or a node without children.
    while (shape->node->shape->shape != ShapeKind::arc && !shape->children.empty())
        shape = &shape->children.front();
    // 75 of 100 s are left, and 0.75 x 360 = 270 degrees.
    EXPECT_DOUBLE_EQ(shape->node->shape->endDegrees, 270) << "three quarters left";
    timer.reset();
}

TEST(SessionDotsTest, DotsFollowTheRound) {
    struct Case {
        int total, current;
        bool inFocus;
        std::string dots; // per dot: r red, f faint, o faint with a red ring
    };
    // In focus on session 2 of 4, one dot is done, the second is ringed and two are faint. In the
    // break after it, the second counts as done too. A current session beyond the round fills
    // every dot, and a total of 0 still draws one.
    const std::vector<Case> cases{
        {4, 2, true, "roff"}, {4, 2, false, "rrff"}, {4, 6, true, "rrrr"}, {0, 1, true, "o"}, {4, 1, true, "offf"},
    };
    for (const Case& c : cases) {
        constexpr double side = 10, scale = 4;
        const View dots = SessionDots{c.total, c.current, c.inFocus, side}.body();
        const Size size = sizeThatFits(dots, Proposal{});
        // Dots are 10 wide with gaps of 6: four take 40 + 18 = 58, a single one takes 10.
        EXPECT_DOUBLE_EQ(size.width, c.dots.size() * side + (c.dots.size() - 1) * 0.6 * side);
        const QImage image = renderToImage(dots.background(Color::black).colorScheme(ColorScheme::dark), size, scale);
        for (size_t i = 0; i < c.dots.size(); ++i) {
            // A dot and its gap span 1.6 x 10 x 4 = 64 pixels, so the third dot begins at 128 and
            // its centre is at 148.
            const double left = i * 1.6 * side * scale;
            const auto isRed = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 110; };
            const QRgb centre = image.pixel(int(left + side * scale / 2), int(side * scale / 2));
            // A tenth of the way down, at pixel row 4 of 40, the sample falls on the ring and not
            // on the filling.
            const QRgb edge = image.pixel(int(left + side * scale / 2), int(0.1 * side * scale));
            const std::string where =
                std::to_string(c.total) + "/" + std::to_string(c.current) + " dot " + std::to_string(i + 1);
            // The two samples tell the kinds apart: r is red in both, o only at the edge, f in
            // neither.
            EXPECT_EQ(isRed(centre), c.dots[i] == 'r') << where;
            EXPECT_EQ(isRed(edge), c.dots[i] != 'f') << where << ": the ring";
            if (c.dots[i] != 'r') {
                // 15 percent of 255 is 38.25 over the black background, so red values from 31 to
                // 46 pass.
                EXPECT_NEAR(qRed(centre), 0.15 * 255, 8) << where << ": faint in the label colour";
            }
        }
    }
}

} // namespace timerwidgettests
} // namespace harbex
