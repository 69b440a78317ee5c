/*
 * Checks the Pomodoro settings in two steps: that the clock widget offers them for the right
 * style, and that their controls change a TimerStore. The first case goes through the shared
 * KindOptions after registering the clock's views. The second puts the options in a Scene over a
 * store of its own, then alternates between changing the store, updating the scene and sending
 * pointer events, comparing the stored minutes with the time remaining.
 */
#include "Foundation/MainQueue.h"
#include "Platform/SystemSounds.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Clock/Views/PomodoroOptions.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Weather/WeatherStore.h"

#include <gtest/gtest.h>

namespace harbex {
namespace pomodorooptionstests {

using namespace ui;

// A clock in the Pomodoro style shows the "Pomodoro" section in its settings.
TEST(PomodoroOptionsTest, APomodoroClockShowsItsSectionInTheSettings) {
    ClockViews::registerAll({ClockEventsStore::shared(), RemindersStore::shared(), TimerStore::timer(),
                             TimerStore::pomodoro(), weather::WeatherStore::shared()});
    const KindOptions::Context context{
        DockWidgetKind::clock, false, WidgetStyle::pomodoro, KindOptions::Part::specific, {}};
    const auto sections = KindOptions::shared().sections(context);
    // Asserted, not just expected, because front() on an empty list is undefined.
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections.front().header, "Pomodoro");
    EXPECT_EQ(sections.front().rows.size(), 5u);
    // Differs from the first context only in its style, so the style alone makes the list empty.
    const KindOptions::Context timer{DockWidgetKind::clock, false, WidgetStyle::timer, KindOptions::Part::specific, {}};
    EXPECT_TRUE(KindOptions::shared().sections(timer).empty()) << "the Timer style has no options";
}

// Its steppers write the store's settings, in range, and an idle timer takes the new length at once.
TEST(PomodoroOptionsTest, TheSteppersChangeTheLengthsWithinTheirRanges) {
    ManualClock clock;
    // Declared before the store, which is given its address, so it is destroyed after it.
    SystemSounds sounds;
    TimerStore pomodoro(TimerStore::Mode::pomodoro, {UserDefaults::inMemory("PomodoroOptionsTest"), &sounds});
    // The scene gets a function, not a finished view, so it can build the form again from the
    // store's current values.
    Scene scene([&] { return groupedForm({PomodoroOptions{pomodoro}.body()}); }, {460, 400});
    scene.update();
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("25 min"));
    EXPECT_TRUE(inspector.find("5 min"));
    EXPECT_TRUE(inspector.find("15 min"));
    EXPECT_TRUE(inspector.find("Sessions per round"));
    EXPECT_TRUE(inspector.find("4")) << "the sessions are a bare number";

    // Writing the setting directly changes the text in the form but not the idle timer, which
    // stays at 25 * 60 = 1500 seconds.
    pomodoro.setMinutes(TimerStore::focusMinutesSetting, 120);
    scene.update();
    EXPECT_TRUE(inspector.find("120 min"));
    EXPECT_DOUBLE_EQ(pomodoro.remaining(clock.now()), 25 * 60) << "set elsewhere, without settingsChanged";
    // The timer still holds 25 minutes when the click comes. A click that only added a minute to
    // it would give 26; 31 * 60 = 1860 shows that it takes the whole new setting.
    pomodoro.setMinutes(TimerStore::focusMinutesSetting, 30);
    // The stepper's increment: through the view, as a click would.
    const auto stepper = inspector.find(TestId{std::string("options.pomodoro.") + TimerStore::focusMinutesSetting.key});
    ASSERT_TRUE(stepper);
    const Rect frame = inspector.frame(*stepper);
    // The plus button at the stepper's trailing end.
    const Point plus{frame.maxX() - 5, frame.midY()};
    scene.pointerMoved(plus);
    scene.pointerDown(plus);
    scene.pointerUp(plus);
    scene.update();
    EXPECT_EQ(pomodoro.focusMinutes(), 31);
    EXPECT_DOUBLE_EQ(pomodoro.remaining(clock.now()), 31 * 60) << "an idle timer takes the new length at once";

    inspector.tap(inspector.get("Start next phase automatically"));
    EXPECT_FALSE(pomodoro.autoStart());
}

} // namespace pomodorooptionstests
} // namespace harbex
