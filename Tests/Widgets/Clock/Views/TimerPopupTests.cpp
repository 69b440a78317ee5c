/*
 * Checks the timer popup by its titles, by the texts found in its laid-out view and by the pixels
 * it paints. The fixture supplies a clock that moves only when a test advances it and stores with
 * in-memory defaults, so the time left is exact. Tests put a store into a state, advance the
 * clock, build the popup from that store and then look up texts or compare images. The later tests
 * guard the cost of a running timer: how often it is rebuilt and how much of the dial is repainted
 * each second.
 */
#include "Foundation/MainQueue.h"
#include "Platform/SystemSounds.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Clock/Views/TimerPopup.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Weather/WeatherStore.h"

#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;

// The directory is created on each call, which does nothing when it already exists, so tests can
// run alone or in any order.
std::string popupPngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// How many pixels of two images of one size differ by more than `tolerance` in a channel, and the largest difference.
std::pair<int, int> differences(const QImage& a, const QImage& b, int tolerance) {
    // Both images must have the same size, since the loops take their bounds from the first one
    // alone.
    int count = 0, largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel counts once, by its worst channel: channel differences of 10, 30, 0 and 0
            // give 30, which is over a tolerance of 24.
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            // The largest difference also covers pixels within the tolerance, so it can be above
            // zero while the count is zero.
            largest = std::max(largest, d);
            count += d > tolerance ? 1 : 0;
        }
    return {count, largest};
}

// Members are built in the order declared and destroyed in reverse. The stores come last because
// they are given the defaults and a pointer to the sounds, which must outlive them.
struct TimerPopupTest : ::testing::Test {
    ManualClock clock;
    SystemSounds sounds;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("TimerPopupTest");
    TimerStore timer{TimerStore::Mode::timer, {defaults, &sounds}};
    TimerStore pomodoro{TimerStore::Mode::pomodoro, {defaults, &sounds}};

    // The popup gets a fixed size and a dark card. With 16 points of padding on each side, 520 x
    // 360 becomes 552 x 392, the size a scene needs to hold it.
    View sheet(const View& popup) const {
        return popup.frame(Frame{.width = 520, .height = 360})
            .padding(16)
            .background(RoundedRectangle(14).fill(Color(0.14, 0.15, 0.19)))
            .colorScheme(ColorScheme::dark);
    }
};

// Whole hours switch to "h", while 2700 s stays "45 min". Only a count of exactly 1 takes the
// singular, so 0 reads "sessions". A finished timer shares its title with a paused one.
TEST_F(TimerPopupTest, TitlesOfPresetsButtonAndCount) {
    EXPECT_EQ(TimerPopup::presetTitle(3600), "1 h");
    EXPECT_EQ(TimerPopup::presetTitle(2700), "45 min");
    EXPECT_EQ(TimerPopup::presetTitle(60), "1 min");
    EXPECT_EQ(TimerPopup::mainButtonTitle(TimerStore::Idle{}), "Start");
    EXPECT_EQ(TimerPopup::mainButtonTitle(TimerStore::Running{}), "Pause");
    EXPECT_EQ(TimerPopup::mainButtonTitle(TimerStore::Paused{}), "Resume");
    EXPECT_EQ(TimerPopup::mainButtonTitle(TimerStore::Finished{}), "Resume");
    EXPECT_EQ(TimerPopup::completedText(0), "0 focus sessions today");
    EXPECT_EQ(TimerPopup::completedText(1), "1 focus session today");
    EXPECT_EQ(TimerPopup::completedText(3), "3 focus sessions today");
}

TEST_F(TimerPopupTest, TimerSideRendersAndStartsTheCustomLength) {
    timer.start(600);
    // 600 s less 200 s leaves 400 s, shown as 6:40.
    clock.advance(200);
    TimerPopup popup(timer);
    const View view = sheet(popup.body());
    const Size size = sizeThatFits(view, Proposal{});
    ASSERT_TRUE(writePng(view, size, 2, popupPngPath("TimerPopup")));
    Inspector inspector(view, size);
    EXPECT_TRUE(inspector.find("6:40"));
    EXPECT_TRUE(inspector.find("Pause"));
    EXPECT_TRUE(inspector.find("25 min"));
    EXPECT_TRUE(inspector.find("1 h"));
    EXPECT_TRUE(inspector.find("20 min"));
    EXPECT_FALSE(inspector.find("Focus"));      // no phase label on a plain timer
    const auto start = inspector.find("Start"); // the custom length's button
    ASSERT_TRUE(start);
    inspector.tap(*start);
    // The custom length shows 20 min, so its button replaces the running 600 s timer with one of
    // 20 x 60 = 1200 s.
    EXPECT_DOUBLE_EQ(timer.duration(), 1200);
}

TEST_F(TimerPopupTest, PomodoroSideRendersAndItsSteppersKeepInRange) {
    pomodoro.toggle();
    // A focus of 25 min is 1500 s; less 260 s it leaves 1240 s, shown as 20:40.
    clock.advance(260);
    TimerPopup popup(pomodoro);
    const View view = sheet(popup.body());
    const Size size = sizeThatFits(view, Proposal{});
    ASSERT_TRUE(writePng(view, size, 2, popupPngPath("PomodoroPopup")));
    Inspector inspector(view, size);
    EXPECT_TRUE(inspector.find("Focus"));
    EXPECT_TRUE(inspector.find("20:40"));
    EXPECT_TRUE(inspector.find("25 min"));
    EXPECT_TRUE(inspector.find("4 per round"));
    EXPECT_TRUE(inspector.find("0 focus sessions today"));

    // Values out of range are clamped, not refused: 99 sessions become 12 and 0 focus minutes
    // become 1.
    pomodoro.setMinutes(TimerStore::sessionsSetting, 99);
    EXPECT_EQ(pomodoro.sessionsPerRound(), 12);
    pomodoro.setMinutes(TimerStore::focusMinutesSetting, 0);
    EXPECT_EQ(pomodoro.focusMinutes(), 1);
}

TEST_F(TimerPopupTest, ARunningTimerIsDrawnOnceASecondAsItsDigitsChange) {
    // Started 0.3 s into a second: its seconds turn at .3, between the clock's whole and half seconds.
    clock.advance(0.3);
    timer.start(600);
    int builds = 0;
    Scene scene(
        [&] {
            ++builds;
            return sheet(TimerPopup(timer).body());
        },
        {552, 392});
    Inspector inspector(scene);
    scene.update();
    // The first update builds the view at least once, so only builds after this point are counted.
    const int shown = builds;
    for (int step = 1; step <= 30; ++step) {
        clock.advance(0.1);
        scene.update();
        // The expected text is worked out anew at every tenth of a second, so a redraw that comes
        // late fails at the step where the digits turned.
        const std::string left = TimerStore::format(timer.remaining(MainQueue::shared().now()));
        EXPECT_TRUE(inspector.find(left)) << left << " at " << step * 0.1 << " s";
    }
    // Thirty steps of 0.1 s cover three seconds, so the digits turn three times and the other
    // steps must not build anything.
    EXPECT_EQ(builds - shown, 3);
}

TEST_F(TimerPopupTest, TheRingLooksLikeOneArcWhereverItEnds) {
    const Size side{260, 260};
    const auto onCard = [&](View ring) {
        return ZStack({Rectangle().fill(Color(0.14, 0.15, 0.19)), std::move(ring)}).frame(side.width, side.height);
    };
    // Ends on a step, just past one, across each quarter, and the full circle.
    for (const double end : {3.0, 15.0, 16.5, 89.0, 91.0, 180.0, 200.7, 271.0, 344.9, 359.6, 360.0})
        for (const double scale : {1.0, 2.0}) {
            const QImage split = renderToImage(onCard(TimerPopup::ring(end, Color::orange)), side, scale);
            // The reference is one plain arc; its padding of 6 is half the stroke width of 12.
            const QImage single =
                renderToImage(onCard(Arc(0, end).stroke(Color::orange, 12).padding(6).frame(260, 260)), side, scale);
            // The arcs' curves are approximated apart and their edges blend where they overlap: an edge
            // pixel may differ by part of its coverage, never by a gap or a step of the ring.
            const auto [count, largest] = differences(split, single, 24);
            EXPECT_LE(largest, 160) << end << " degrees at " << scale << "x";
            // A fiftieth of the image may differ: 1352 pixels of 260 x 260 at 1x, 5408 at 2x.
            EXPECT_LE(count, split.width() * split.height() / 50) << end << " degrees at " << scale << "x";
        }
}

TEST_F(TimerPopupTest, ARunningDialRepaintsOnlyItsDigitsAndTheRingsEndEachSecond) {
    timer.start(600);
    // The half second keeps each later step of 1 s well away from the moment the digits turn, so
    // every step crosses exactly one turn.
    clock.advance(100.5);
    const Size size{260, 260};
    const auto dial = [&] {
        return TimerPopup(timer).dial(MainQueue::shared().now()).frame(260, 260).background(Color(0.14, 0.15, 0.19));
    };
    // One renderer is kept for all frames, because it reports what changed against the frame it
    // painted before. The first render only sets that baseline.
    Renderer renderer;
    renderer.render(layout(dial(), size), size, 1);
    for (int second = 0; second < 3; ++second) {
        clock.advance(1);
        const QRegion changed = renderer.render(layout(dial(), size), size, 1);
        long long area = 0;
        // The rectangles of a QRegion do not overlap, so their areas can simply be added.
        for (const QRect& r : changed)
            area += static_cast<long long>(r.width()) * r.height();
        EXPECT_GT(area, 0);
        // One arc would repaint the ring's whole square, more than the dial.
        EXPECT_LT(area, 260 * 260 / 4) << "second " << second;
        // The image updated in parts must match one painted from nothing, within 2 per channel.
        // This catches a change that was left out of the repainted region.
        EXPECT_LE(differences(renderer.image(), renderToImage(dial(), size, 1), 2).first, 0);
    }
}

TEST_F(TimerPopupTest, RegisteredForBothTimerStyles) {
    // Registration is given the shared stores, not the fixture's own.
    ClockViews::registerAll({ClockEventsStore::shared(), RemindersStore::shared(), TimerStore::timer(),
                             TimerStore::pomodoro(), weather::WeatherStore::shared()});
    EXPECT_TRUE(WidgetPopupContent::shared().hasContent(WidgetPopupContent::Popup::timer));
    EXPECT_TRUE(WidgetPopupContent::shared().hasContent(WidgetPopupContent::Popup::pomodoro));
}

} // namespace
} // namespace harbex
