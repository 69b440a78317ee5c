#include "Foundation/MainQueue.h"
#include "Platform/SystemSounds.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Clock/Views/TimerPopup.h"
#include "Widgets/Framework/WidgetPopupContent.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;

std::string popupPngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

struct TimerPopupTest : ::testing::Test {
    ManualClock clock;
    SystemSounds sounds;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("TimerPopupTest");
    TimerStore timer{TimerStore::Mode::timer, {defaults, &sounds}};
    TimerStore pomodoro{TimerStore::Mode::pomodoro, {defaults, &sounds}};

    View sheet(const View& popup) const {
        return popup.frame(Frame{.width = 520, .height = 360})
            .padding(16)
            .background(RoundedRectangle(14).fill(Color(0.14, 0.15, 0.19)))
            .colorScheme(ColorScheme::dark);
    }
};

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
    EXPECT_DOUBLE_EQ(timer.duration(), 1200);
}

TEST_F(TimerPopupTest, PomodoroSideRendersAndItsSteppersKeepInRange) {
    pomodoro.toggle();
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
    const int shown = builds;
    for (int step = 1; step <= 30; ++step) {
        clock.advance(0.1);
        scene.update();
        const std::string left = TimerStore::format(timer.remaining(MainQueue::shared().now()));
        EXPECT_TRUE(inspector.find(left)) << left << " at " << step * 0.1 << " s";
    }
    EXPECT_EQ(builds - shown, 3);
}

TEST_F(TimerPopupTest, RegisteredForBothTimerStyles) {
    ClockViews::registerAll();
    EXPECT_TRUE(WidgetPopupContent::shared().hasContent(WidgetPopupContent::Popup::timer));
    EXPECT_TRUE(WidgetPopupContent::shared().hasContent(WidgetPopupContent::Popup::pomodoro));
}

} // namespace
} // namespace harbex
