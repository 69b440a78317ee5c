/*
 * Drives the timer store through whole countdowns on a manual clock, in its two modes: a plain
 * timer and a pomodoro cycle of focus periods and breaks. A run is kept as the moment it will end
 * and a pause as the seconds left, and a wait on the clock turns the one into a finished state,
 * with sounds. In the pomodoro mode the end of a phase also counts focus periods and may start the
 * next phase. Phase lengths, sessions per round and automatic starting come from the shared
 * settings, which the tests change between steps.
 */
#include "ClockTestSupport.h"
#include "Foundation/MainQueue.h"
#include "Platform/SystemSounds.h"
#include "Widgets/Clock/TimerStore.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace testing_clock;
using State = TimerStore::State;
using Phase = TimerStore::Phase;

// Stores made by one test share the settings and the sound recorder, so what a test writes to the
// settings also reaches the stores it makes later. The recorder is passed by address and must
// outlive them.
class TimerStoreTests : public ::testing::Test {
protected:
    std::unique_ptr<TimerStore> timer() { return std::make_unique<TimerStore>(TimerStore::Mode::timer, environment()); }
    std::unique_ptr<TimerStore> pomodoro() {
        return std::make_unique<TimerStore>(TimerStore::Mode::pomodoro, environment());
    }
    TimerStore::Environment environment() {
        return {defaults, &sounds, [] { return newYork(); }};
    }

    ManualClock clock{at(newYork(), 2027, 1, 10, 9, 0)};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("TimerStoreTests");
    SystemSounds sounds;
};

// Rounding has to come before the split into hours, minutes and seconds: 3599.5 becomes 3600 and
// then 1:00:00, where rounding the seconds last would give 59:60. Rounding up also keeps 0:00 for
// a run that is really over.
TEST(TimerFormatTests, RoundsUpToTheNextWholeSecondFirst) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},         {0.4, "0:01"},     {59.01, "1:00"},     {1500, "25:00"},
        {3599.5, "1:00:00"}, {3661, "1:01:01"}, {36000, "10:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TimerStore::format(seconds), text) << seconds;
}

TEST_F(TimerStoreTests, PausingAtThreeTwentyAndResumingEndsThreeTwentyLater) {
    auto engine = timer();
    engine->start(600);
    clock.advance(400);
    engine->toggle();
    // 600 - 400 leaves 200 seconds, which is the 3:20 of the test's name.
    EXPECT_EQ(engine->state(), State(TimerStore::Paused{200}));
    EXPECT_DOUBLE_EQ(engine->progress(clock.now()), 400.0 / 600);
    EXPECT_EQ(engine->statusText(), "Paused");

    clock.advance(1000);
    engine->toggle();
    const Date resumed = clock.now();
    // The 1000 seconds spent paused don't count: the new end is the moment of resuming plus the
    // 200 left. Progress still measures against the full 600, so it goes on from two thirds
    // instead of starting at zero.
    EXPECT_EQ(engine->state(), State(TimerStore::Running{resumed + 200}));
    EXPECT_DOUBLE_EQ(engine->progress(resumed), 400.0 / 600);
    clock.advance(199.5);
    EXPECT_EQ(engine->statusText(), "Timer");
    clock.advance(0.5);
    EXPECT_EQ(engine->state(), State(TimerStore::Finished{resumed + 200}));
    EXPECT_EQ(engine->statusText(), "Done");
    EXPECT_DOUBLE_EQ(engine->progress(clock.now()), 1.0);
}

TEST_F(TimerStoreTests, ACancelledWaitNeverFinishesARun) {
    auto engine = timer();
    engine->start(60);
    clock.advance(30);
    engine->pause();
    clock.advance(600);
    EXPECT_EQ(engine->state(), State(TimerStore::Paused{30}));

    engine->start(60);
    clock.advance(30);
    engine->start(60); // a new run replaces the old wait
    // 75 seconds after the first start, the replaced wait would have ended 15 seconds ago, while
    // the new run has 15 left.
    clock.advance(45);
    EXPECT_TRUE(std::holds_alternative<TimerStore::Running>(engine->state()));

    engine->reset();
    clock.advance(600);
    EXPECT_EQ(engine->state(), State(TimerStore::Idle{}));
    EXPECT_TRUE(sounds.played().empty());
}

TEST_F(TimerStoreTests, TheTimerChimesThreeTimesEvenWhenRestarted) {
    auto engine = timer();
    engine->start(0); // a zero run ends through the same path as any other
    // The end arrives as queued work even for a length of zero, so it has to be run before the
    // state can be read as finished.
    clock.runDue();
    EXPECT_TRUE(std::holds_alternative<TimerStore::Finished>(engine->state()));
    engine->start(300);
    // The first chime belongs to the end of the run, and the others follow on the clock: two by
    // 0.7 seconds, three by 1.4. The new run started in between must not cut them off.
    clock.advance(0.7);
    EXPECT_EQ(sounds.played().size(), 2u);
    clock.advance(0.7);
    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Glass", "Glass", "Glass"}));
    clock.advance(10);
    EXPECT_EQ(sounds.played().size(), 3u);
}

TEST_F(TimerStoreTests, ResetOffersTheLastLengthAgain) {
    auto engine = timer();
    EXPECT_DOUBLE_EQ(engine->duration(), 300);
    EXPECT_EQ(engine->statusText(), "Set timer");
    engine->start(600);
    clock.advance(600);
    engine->reset();
    EXPECT_DOUBLE_EQ(engine->duration(), 600);
    EXPECT_DOUBLE_EQ(engine->remaining(clock.now()), 600);
    // Starting from idle uses the length on offer, so the timer runs for 600 seconds again and not
    // for the initial 300.
    engine->toggle();
    EXPECT_EQ(engine->state(), State(TimerStore::Running{clock.now() + 600}));
}

TEST_F(TimerStoreTests, TheDefaultCycleRunsFourFocusPeriodsThenALongBreak) {
    auto engine = pomodoro();
    EXPECT_DOUBLE_EQ(engine->duration(), 1500);
    std::vector<std::string> seen;
    engine->toggle();
    // Four focus periods, three short breaks and a long one make eight phases; the ninth shows
    // that the next round begins at 1 again.
    for (int i = 0; i < 9; ++i) {
        seen.push_back(engine->statusText());
        engine->skip(); // while running: the next phase starts at once
        EXPECT_TRUE(std::holds_alternative<TimerStore::Running>(engine->state()));
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Focus 1 of 4", "Short Break", "Focus 2 of 4", "Short Break", "Focus 3 of 4",
                                        "Short Break", "Focus 4 of 4", "Long Break", "Focus 1 of 4"}));
    EXPECT_EQ(engine->completedToday(), 0); // skipped periods do not count
}

TEST_F(TimerStoreTests, OneOrFewerSessionsPerRoundAlwaysGiveTheLongBreak) {
    // Zero and negative counts must behave like one session, so that every focus period is the
    // last of its round.
    for (std::int64_t sessions : {1, 0, -3}) {
        defaults->set(TimerStore::sessionsSetting.key, PlistValue(sessions));
        defaults->set(WidgetSettings::pomodoroAutoStart.name, PlistValue(false));
        auto engine = pomodoro();
        for (int round = 0; round < 2; ++round) {
            engine->toggle();
            clock.advance(1500);
            // Without automatic starting, the finished phase stays current until the user toggles;
            // only then does the store move to the break and start it.
            EXPECT_EQ(engine->phase(), Phase::focus) << sessions;
            EXPECT_TRUE(std::holds_alternative<TimerStore::Finished>(engine->state()));
            engine->toggle();
            EXPECT_EQ(engine->phase(), Phase::longBreak) << sessions;
            EXPECT_EQ(engine->session(), 1);
            EXPECT_DOUBLE_EQ(engine->duration(), 900);
            clock.advance(900);
            engine->toggle();
            EXPECT_EQ(engine->phase(), Phase::focus);
            // Brings the store back to an idle focus phase, so that the second round starts with a
            // full 1500 seconds.
            engine->pause();
            engine->reset();
        }
    }
}

TEST_F(TimerStoreTests, PhaseEndsSoundAndAutoStartTheNextPhase) {
    defaults->set(TimerStore::focusMinutesSetting.key, PlistValue(std::int64_t(2)));
    defaults->set(TimerStore::shortBreakMinutesSetting.key, PlistValue(std::int64_t(1)));
    auto engine = pomodoro();
    engine->toggle();
    clock.advance(120);
    EXPECT_EQ(engine->phase(), Phase::shortBreak);
    // The break starts at the moment the focus period ends, so its end lies exactly 60 seconds
    // ahead.
    EXPECT_EQ(engine->state(), State(TimerStore::Running{clock.now() + 60}));
    EXPECT_EQ(engine->tint(), TimerStore::Tint::green);
    EXPECT_EQ(engine->completedToday(), 1);
    clock.advance(60);
    EXPECT_EQ(engine->phase(), Phase::focus);
    EXPECT_EQ(engine->session(), 2);
    // A phase end plays one sound, unlike the three chimes of the plain timer, and the end of a
    // focus period sounds different from the end of a break.
    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Glass", "Hero"}));
}

TEST_F(TimerStoreTests, SkipWhileIdleStartsOnlyWithAutoStart) {
    for (bool autoStart : {true, false}) {
        defaults->set(WidgetSettings::pomodoroAutoStart.name, PlistValue(autoStart));
        auto engine = pomodoro();
        engine->skip();
        EXPECT_EQ(engine->phase(), Phase::shortBreak);
        // Skipping moves to the next phase either way; from idle, the setting decides whether that
        // phase also runs.
        EXPECT_EQ(std::holds_alternative<TimerStore::Running>(engine->state()), autoStart);
    }
}

TEST_F(TimerStoreTests, ASettingChangeReachesOnlyAnIdlePhase) {
    auto engine = pomodoro();
    engine->toggle();
    defaults->set(TimerStore::focusMinutesSetting.key, PlistValue(std::int64_t(50)));
    engine->settingsChanged();
    // The running phase keeps the length it started with. Reset takes up the stored 50 minutes,
    // and once idle, a change arrives through settingsChanged alone.
    EXPECT_DOUBLE_EQ(engine->duration(), 1500);
    engine->reset();
    EXPECT_DOUBLE_EQ(engine->duration(), 3000);
    defaults->set(TimerStore::focusMinutesSetting.key, PlistValue(std::int64_t(40)));
    engine->settingsChanged();
    EXPECT_DOUBLE_EQ(engine->duration(), 2400);
}

TEST_F(TimerStoreTests, HandEditedMinuteSettingsStayInsideTheStepperRanges) {
    struct Case {
        TimerStore::MinuteSetting setting;
        std::int64_t stored;
        double expectedSeconds;
    };
    // The value must be brought into range before it is multiplied or narrowed: 40,000,000 minutes
    // are 2,400,000,000 seconds, more than a signed 32-bit integer holds, and could otherwise turn
    // up as a negative length.
    const Case cases[] = {
        {TimerStore::focusMinutesSetting, 1'000'000'000'000, 120 * 60},
        {TimerStore::focusMinutesSetting, 40'000'000, 120 * 60},
        {TimerStore::focusMinutesSetting, 0, 60},
        {TimerStore::focusMinutesSetting, -7, 60},
        {TimerStore::shortBreakMinutesSetting, 500, 60 * 60},
        {TimerStore::longBreakMinutesSetting, 500, 90 * 60},
    };
    auto engine = pomodoro();
    for (const auto& c : cases) {
        defaults->set(c.setting.key, PlistValue(c.stored));
        const Phase phase = c.setting.key == TimerStore::focusMinutesSetting.key        ? Phase::focus
                            : c.setting.key == TimerStore::shortBreakMinutesSetting.key ? Phase::shortBreak
                                                                                        : Phase::longBreak;
        // The length follows the stored value without a call to settingsChanged, so it is read
        // from the settings when asked for.
        EXPECT_DOUBLE_EQ(engine->phaseLength(phase), c.expectedSeconds) << c.setting.key << " " << c.stored;
        defaults->remove(c.setting.key);
    }
    defaults->set(TimerStore::sessionsSetting.key, PlistValue(std::int64_t(100)));
    EXPECT_EQ(engine->statusText(), "Focus 1 of 12");
}

TEST_F(TimerStoreTests, FocusSessionsTodayStartAtZeroWhenTheDayChanges) {
    clock.advance(14 * 3600 - 5 * 60); // 22:55 in New York
    defaults->set(TimerStore::focusMinutesSetting.key, PlistValue(std::int64_t(1)));
    auto engine = pomodoro();
    engine->toggle();
    clock.advance(60);
    EXPECT_EQ(engine->completedToday(), 1);
    engine->reset();
    clock.advance(2 * 3600); // 00:56, nothing completed yet today
    // Nothing has run since midnight, so the count has to be checked against the current day in
    // the store's zone when it is read, not only when a period ends.
    EXPECT_EQ(engine->completedToday(), 0);
    // The finished focus period had already started a break, so reset must also return to focus;
    // otherwise the next 60 seconds would pass in a break and count nothing.
    engine->toggle();
    clock.advance(60);
    EXPECT_EQ(engine->completedToday(), 1);
}

} // namespace
} // namespace harbex
