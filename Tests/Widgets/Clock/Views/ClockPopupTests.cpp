/*
 * Tests the clock popup: its world clock list, its panel of alarms, countdowns and reminders, and
 * the two drawn together. A manual clock sets the time, and the store and the views work on
 * in-memory defaults, so a test can change a setting, move the clock and compare exact texts. Most
 * of the logic is called directly on the views, without drawing them. The rendering tests then
 * build the body for a given moment and search it, and the scene tests tap the segments and count
 * how often the popup is built as seconds pass.
 */
#include "Foundation/MainQueue.h"
#include "Platform/SystemSounds.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Services.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/ClockTestSupport.h"
#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Clock/Views/ClockPopup.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WorldClockZones.h"
#include "Widgets/Weather/WeatherStore.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace clockpopuptests {

using namespace ui;
using namespace testing_clock;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

const TimeZone london = *TimeZone::named("Europe/London");

struct ClockPopupTest : ::testing::Test {
    // Thursday 13 May 2027, 08:00 in London.
    ManualClock clock{at(london, 2027, 5, 13, 8, 0)};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("ClockPopupTest");
    RecordingNotificationCenter notifications;
    SystemSounds sounds;
    // Declared after the defaults, notifications and sounds because it is handed pointers to them.
    // Members are destroyed in reverse order, so the store goes before the things it points to.
    // The function at the end gives it London, whatever zone the machine is in.
    ClockEventsStore store{ClockEventsStore::Environment{defaults, &notifications, &sounds, [] { return london; }}};

    // Follows the manual clock, so a test that has advanced the clock must call this again and not
    // keep an earlier value.
    Date now() const { return MainQueue::shared().now(); }
    // The fallback text tells a setting that was never written from one that was written with no
    // zones in it.
    std::string stored() const { return defaults->string(WidgetSettings::worldClockZones.name).value_or("(unset)"); }
    static std::vector<std::string> titles(const std::vector<MenuItem>& items) {
        std::vector<std::string> result;
        for (const auto& item : items)
            result.push_back(item.title);
        return result;
    }
    static View sheet(const View& popup) {
        // With the padding of 16 on each side this makes 752 by 432, the size the scenes below are
        // given.
        return popup.frame(Frame{.width = 720, .height = 400, .alignment = Alignment::topLeading})
            .padding(16)
            .background(RoundedRectangle(14).fill(Color(0.14, 0.15, 0.19)))
            .colorScheme(ColorScheme::dark);
    }
};

TEST_F(ClockPopupTest, AFreshWorldClockShowsTheFourDefaultCitiesAndOffersTheOther27) {
    WorldClockView world(defaults, london);
    EXPECT_EQ(world.zones(),
              (std::vector<std::string>{"Europe/London", "America/New_York", "Asia/Tokyo", "Asia/Dubai"}));
    const auto offered = titles(world.addMenuItems());
    ASSERT_EQ(offered.size(), 27u);
    EXPECT_EQ(offered.front(), "Los Angeles");
    EXPECT_EQ(offered[4], "Mexico City"); // New York and London are not offered again
    EXPECT_EQ(offered.back(), "Auckland");
    // The setting has not been written yet, so adding a city has to write out the four default
    // zones as well, with Seoul at the end. Storing Seoul alone would make the other four vanish.
    // If no item had this title, nothing would be stored and the check below would fail.
    for (const auto& item : world.addMenuItems())
        if (item.title == "Seoul")
            item.action();
    EXPECT_EQ(stored(), std::string(WorldClockZones::defaultValue) + ",Asia/Seoul");
}

TEST_F(ClockPopupTest, EditsRewriteTheSettingFromTheKnownZonesOnly) {
    WorldClockView world(defaults, london);
    // The space after the comma belongs to the second entry, which therefore matches no known
    // zone. Tokyo is not listed and is offered again, and the next edit drops the bad entry when
    // it writes the list anew.
    defaults->set(WidgetSettings::worldClockZones.name, std::string("Europe/London, Asia/Tokyo"));
    EXPECT_EQ(world.zones(), (std::vector<std::string>{"Europe/London"}));
    const auto offered = titles(world.addMenuItems());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Tokyo"), offered.end());
    world.add("Europe/Paris");
    EXPECT_EQ(stored(), "Europe/London,Europe/Paris");

    // Tokyo stands in the list twice, and one removal takes out both.
    defaults->set(WidgetSettings::worldClockZones.name, std::string("Asia/Tokyo,Europe/Paris,Asia/Tokyo"));
    world.remove("Asia/Tokyo");
    EXPECT_EQ(stored(), "Europe/Paris");
    world.remove("Europe/Paris");
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(world.zones().empty()); // the default list does not come back

    const View view = sheet(world.body(now()));
    Inspector inspector(view, sizeThatFits(view, Proposal{}));
    EXPECT_TRUE(inspector.find("Add a city with +"));
}

TEST_F(ClockPopupTest, DayRunsFromSixToSixInTheZone) {
    const struct {
        int hour, minute;
        bool day;
    } cases[] = {{5, 59, false}, {6, 0, true}, {17, 59, true}, {18, 0, false}};
    // The times are made in Tokyo's zone and judged in it. Six in the morning there is 22:00 of
    // the day before in London, so judging by the local zone would give night where day is
    // expected.
    const TimeZone tokyo = *TimeZone::named("Asia/Tokyo");
    for (const auto& c : cases)
        EXPECT_EQ(WorldClockView::isDay(tokyo, at(tokyo, 2027, 5, 13, c.hour, c.minute)), c.day)
            << c.hour << ":" << c.minute;
}

TEST_F(ClockPopupTest, TheRemoveButtonFollowsThePointerWhateverTheOrderOfEnterAndLeave) {
    WorldClockView world(defaults, london);
    // The pointer moves from London to Tokyo, but Tokyo's enter is reported first. A leave may
    // clear the hovered zone only if it names that same zone; otherwise London's late leave would
    // hide Tokyo's button under the pointer.
    world.hover("Europe/London", true);
    world.hover("Asia/Tokyo", true);
    world.hover("Europe/London", false); // London's leave arrives late
    EXPECT_EQ(*world.hoveredZone, std::optional<std::string>("Asia/Tokyo"));
    world.hover("Asia/Tokyo", false);
    EXPECT_EQ(*world.hoveredZone, std::nullopt);

    world.hover("Asia/Tokyo", true);
    const View view = sheet(world.body(now()));
    Inspector inspector(view, sizeThatFits(view, Proposal{}));
    EXPECT_TRUE(inspector.find(TestId{"worldClock.remove.Asia/Tokyo"}));
    EXPECT_FALSE(inspector.find(TestId{"worldClock.remove.Europe/London"}));
}

TEST_F(ClockPopupTest, TheFormStartsAtSevenEveryDayTenMinutesAndAnHourFromNow) {
    ClockEventsPanel panel(store, now(), london);
    EXPECT_EQ(*panel.kind, ClockEvent::Kind::alarm);
    // Seven has already passed at eight, yet the form keeps today's date. The move to the next day
    // happens when the alarm is added, as the next test shows.
    EXPECT_EQ(*panel.alarmTime, at(london, 2027, 5, 13, 7, 0));
    EXPECT_TRUE(*panel.alarmDaily);
    EXPECT_EQ(*panel.countdownMinutes, 10);
    EXPECT_EQ(panel.reminderDate->secondsSince1970, now().secondsSince1970 + 3600);
}

TEST_F(ClockPopupTest, AnAlarmForSevenAddedAtEightIsTomorrowsAndNamedByItsRepeat) {
    ClockEventsPanel panel(store, now(), london);
    // A title of nothing but spaces counts as no title, so the row falls back to the word for its
    // kind. The spaces round the second title are trimmed away.
    panel.title.set("   ");
    panel.add();
    panel.alarmDaily.set(false);
    panel.title.set(" Wake up ");
    panel.add();
    const auto alarms = store.events(ClockEvent::Kind::alarm);
    // Fatal, since the lines below index both alarms.
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].date, at(london, 2027, 5, 14, 7, 0));
    EXPECT_EQ(panel.secondaryText(alarms[0], now()), "Alarm \u00B7 Every day");
    EXPECT_EQ(panel.secondaryText(alarms[1], now()), "Wake up \u00B7 Tomorrow");
    EXPECT_EQ(*panel.title, "");
    // For an alarm that is switched off, the state takes the place of the repeat or the day.
    store.setEnabled(false, alarms[0].id);
    EXPECT_EQ(panel.secondaryText(store.events(ClockEvent::Kind::alarm)[0], now()), "Alarm \u00B7 Off");
}

TEST_F(ClockPopupTest, APresetChipStartsAtOnceAndKeepsTheStepper) {
    ClockEventsPanel panel(store, now(), london);
    panel.title.set("Tea");
    // The chip takes its own 25 minutes, 25 * 60 = 1500 seconds, and uses the typed title, which
    // is then cleared. The stepper's 10 minutes must not change, or a chip would alter what the
    // next plain add does.
    panel.addPreset(25);
    const auto countdowns = store.events(ClockEvent::Kind::countdown);
    ASSERT_EQ(countdowns.size(), 1u);
    EXPECT_EQ(countdowns[0].title, "Tea");
    EXPECT_EQ(countdowns[0].duration, 1500.0);
    EXPECT_EQ(*panel.title, "");
    EXPECT_EQ(*panel.countdownMinutes, 10);
    EXPECT_EQ(panel.secondaryText(countdowns[0], now()),
              "Tea \u00B7 ends " + ClockTime::shortTime(countdowns[0].date, london));

    panel.kind.set(ClockEvent::Kind::countdown);
    panel.countdownMinutes.set(600);
    panel.add();
    // The last one in the list both by time of adding and by end: it ends at 18:00, the tea at
    // 08:25.
    const auto ten = store.events(ClockEvent::Kind::countdown).back();
    // 600 minutes are 36000 seconds, shown with hours. One second later 35999 are left, and the
    // hour loses its second digit without a leading zero.
    EXPECT_EQ(panel.primaryText(ten, now()), "10:00:00");
    EXPECT_EQ(panel.primaryText(ten, Date(now().secondsSince1970 + 1)), "9:59:59");
}

TEST_F(ClockPopupTest, TheRingFillsFromEmptyToFull) {
    ClockEvent countdown;
    countdown.kind = ClockEvent::Kind::countdown;
    // The start is not stored in the event's date, which is the end; the ring needs the duration
    // to work back to it. After 300 of 600 seconds the fraction is 0.5, and 900 seconds, past the
    // end, is held at 1.
    countdown.duration = 600;
    countdown.date = Date(now().secondsSince1970 + 600);
    EXPECT_DOUBLE_EQ(ClockEventsPanel::ringFraction(countdown, now()), 0);
    EXPECT_DOUBLE_EQ(ClockEventsPanel::ringFraction(countdown, Date(now().secondsSince1970 + 300)), 0.5);
    EXPECT_DOUBLE_EQ(ClockEventsPanel::ringFraction(countdown, Date(now().secondsSince1970 + 600)), 1);
    EXPECT_DOUBLE_EQ(ClockEventsPanel::ringFraction(countdown, Date(now().secondsSince1970 + 900)), 1);
}

TEST_F(ClockPopupTest, RemindersShowTheTimeTodayAndTheDayOtherwise) {
    ClockEventsPanel panel(store, now(), london);
    ClockEvent reminder;
    reminder.kind = ClockEvent::Kind::reminder;
    reminder.title = "Call back";
    reminder.date = at(london, 2027, 5, 13, 16, 30);
    EXPECT_EQ(panel.primaryText(reminder, now()), ClockTime::shortTime(reminder.date, london));
    reminder.date = at(london, 2027, 5, 17, 16, 30);
    const std::string other = panel.primaryText(reminder, now());
    // The order of the parts in a date depends on the locale, so the day number and the weekday
    // are looked for separately. 17 May 2027 is a Monday.
    EXPECT_NE(other.find("17"), std::string::npos) << other;
    EXPECT_NE(other.find("Mon"), std::string::npos) << other;
    EXPECT_EQ(panel.secondaryText(reminder, now()), "Call back");
    reminder.isEnabled = false;
    EXPECT_EQ(panel.secondaryText(reminder, now()), "Call back \u00B7 Done");
}

TEST_F(ClockPopupTest, PopupRendersEachKindWithItsEvents) {
    store.addAlarm(at(london, 2027, 5, 13, 7, 0), "", true);
    store.addAlarm(at(london, 2027, 5, 13, 9, 30), "Stand-up", false);
    store.addCountdown(25, "Tea");
    store.addReminder(at(london, 2027, 5, 15, 10, 0), "Call the garage");
    // Moves the time to 08:06:40. Of the countdown's 1500 seconds 1100 are left, which is the
    // 18:20 looked for below, while the alarm at 09:30 is still today's.
    clock.advance(400);
    const struct {
        ClockEvent::Kind kind;
        const char* png;
        std::vector<std::string> texts;
    } cases[] = {
        {ClockEvent::Kind::alarm,
         "ClockPopupAlarms",
         {"World Clock", "Tokyo", "Local time", "Stand-up \u00B7 Today", "Every day"}},
        {ClockEvent::Kind::countdown, "ClockPopupCountdowns", {"18:20", "10 min", "25m", "1 h", "Start"}},
        {ClockEvent::Kind::reminder, "ClockPopupReminders", {"Call the garage", "Remind me to…"}},
    };
    for (const auto& c : cases) {
        ClockPopup popup(defaults, store, now(), london);
        // All the events are in the store for each case; the kind alone decides which list and
        // which form the popup shows.
        popup.panel.kind.set(c.kind);
        const View view = sheet(popup.body(now()));
        const Size size = sizeThatFits(view, Proposal{});
        ASSERT_TRUE(writePng(view, size, 2, pngPath(c.png)));
        Inspector inspector(view, size);
        for (const auto& text : c.texts)
            EXPECT_TRUE(inspector.find(text)) << c.png << ": " << text;
    }
}

TEST_F(ClockPopupTest, TheSegmentsSwitchTheListAndKeepTheTypedTitle) {
    // The builder makes a new ClockPopup on each build, so the chosen segment cannot live in that
    // object alone: it has to outlast it for the tap to show a different list.
    Scene scene([this] { return sheet(ClockPopup(defaults, store, now(), london).body(now())); }, {752, 432});
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("No alarms. Add one below."));
    EXPECT_TRUE(inspector.find("Alarm name (optional)"));
    inspector.tap(inspector.get("Reminders"));
    EXPECT_TRUE(inspector.find("No reminders. Add one below."));
    EXPECT_TRUE(inspector.find("Remind me to…"));
    // A second popup with its kind set directly, for the picture of the empty list; the scene
    // above is not used for it.
    ClockPopup popup(defaults, store, now(), london);
    popup.panel.kind.set(ClockEvent::Kind::reminder);
    const View view = sheet(popup.body(now()));
    ASSERT_TRUE(writePng(view, sizeThatFits(view, Proposal{}), 2, pngPath("ClockPopupEmptyReminders")));
}

TEST_F(ClockPopupTest, TheOpenPopupIsBuiltEachSecondOnlyWhileItListsACountdown) {
    // 08:00:00 sharp: the next minute, when the world clock and a still list are built again, is a minute away.
    const struct {
        const char* segment;
        bool countdownRunning;
        int buildsInTenSeconds;
    } cases[] = {
        {"Alarms", false, 0}, {"Countdowns", false, 0}, {"Reminders", false, 0},
        {"Alarms", true, 0},  {"Countdowns", true, 10}, {"Reminders", true, 0},
    };
    for (const auto& c : cases) {
        // The store is shared by the cases, so those without a countdown must come first. Once
        // added, the countdown stays for the rest, and the check for an empty list prevents a
        // second one. Each case takes one minute, so the 25 minutes do not run out.
        if (c.countdownRunning && store.events(ClockEvent::Kind::countdown).empty())
            store.addCountdown(25, "Tea");
        int builds = 0;
        Scene scene(
            [&] {
                ++builds;
                return sheet(ClockPopup(defaults, store, now(), london).scheduledBody());
            },
            {752, 432});
        Inspector inspector(scene);
        inspector.tap(inspector.get(c.segment));
        scene.update();
        // Taken after the tap and an update, so builds caused by switching the segment are not
        // counted as builds caused by time.
        const int shown = builds;
        // Kept to fill the case up to a whole minute at its end: after ten seconds, 60 - 10 = 50
        // more are added.
        const Date start = now();
        for (int second = 0; second < 10; ++second) {
            clock.advance(1);
            scene.update();
        }
        EXPECT_EQ(builds - shown, c.buildsInTenSeconds) << c.segment << (c.countdownRunning ? " with" : " without");
        // Back to the same second of the minute for the next case.
        clock.advance(60 - (now() - start));
    }
}

TEST_F(ClockPopupTest, RegisteredForTheClockKind) {
    ClockViews::registerAll({ClockEventsStore::shared(), RemindersStore::shared(), TimerStore::timer(),
                             TimerStore::pomodoro(), weather::WeatherStore::shared()});
    EXPECT_TRUE(WidgetPopupContent::shared().hasContent(WidgetPopupContent::Popup::clock));
}

} // namespace clockpopuptests
} // namespace harbex
