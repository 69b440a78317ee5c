#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/UserDefaults.h"
#include "UI/Menu.h"
#include "UI/State.h"
#include "UI/Timeline.h"
#include "UI/View.h"
#include "Widgets/Clock/ClockEvent.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class ClockEventsStore;

// The world clock: the local time over the user's cities ("worldClockZones"),
// each with its day or night, its day word and its difference from here. It
// writes the setting only as the known identifiers joined by commas.
struct WorldClockView {
    std::shared_ptr<UserDefaults> defaults;
    TimeZone local;
    ui::State<std::optional<std::string>> hoveredZone;

    explicit WorldClockView(std::shared_ptr<UserDefaults> defaults, TimeZone local = TimeZone::current());

    std::vector<std::string> zones() const;
    // The cities the add menu offers: those of the suggestion table not listed yet.
    std::vector<ui::MenuItem> addMenuItems() const;
    void add(const std::string& identifier) const;
    void remove(const std::string& identifier) const;
    // A late leave of one row never clears the row just entered.
    void hover(const std::string& identifier, bool inside) const;
    // Day from 06:00 up to 18:00 in the zone.
    static bool isDay(const TimeZone& zone, Date now);

    ui::View body(Date now) const;
    ui::View localRow(Date now) const;
    ui::View row(const std::string& identifier, Date now) const;
};

// The application's own alarms, countdowns and reminders, one kind at a time,
// with a form to add one. Every change goes through the store.
struct ClockEventsPanel {
    ClockEventsStore* store;
    TimeZone zone;
    ui::State<ClockEvent::Kind> kind;
    ui::State<Date> alarmTime;
    ui::State<bool> alarmDaily;
    ui::State<int> countdownMinutes;
    ui::State<Date> reminderDate;
    ui::State<std::string> title;

    // `now` gives the form's first values: 07:00 today and an hour from now.
    ClockEventsPanel(ClockEventsStore& store, Date now, TimeZone zone = TimeZone::current());

    static const char* segmentTitle(ClockEvent::Kind kind);
    static const char* symbolName(ClockEvent::Kind kind);
    static const char* emptyText(ClockEvent::Kind kind);
    static const char* titlePrompt(ClockEvent::Kind kind);
    static const char* addTitle(ClockEvent::Kind kind);
    static const char* removeTitle(ClockEvent::Kind kind);
    static const std::vector<int>& presets();
    static std::string presetTitle(int minutes);
    // How full a countdown's ring is: empty when it starts, full when due.
    static double ringFraction(const ClockEvent& event, Date now);

    std::string primaryText(const ClockEvent& event, Date now) const;
    std::string secondaryText(const ClockEvent& event, Date now) const;
    void add() const;
    void addPreset(int minutes) const;

    // When the shown list is built again: every second while it counts down, else on the minute.
    ui::TimelineSchedule schedule() const;

    ui::View body(Date now) const;
    ui::View emptyState() const;
    ui::View row(const ClockEvent& event, Date now) const;
    ui::View addForm(Date now) const;
};

// The clock popup: the world clock beside the events panel.
struct ClockPopup {
    WorldClockView world;
    ClockEventsPanel panel;

    ClockPopup(std::shared_ptr<UserDefaults> defaults, ClockEventsStore& store, Date now,
               TimeZone zone = TimeZone::current());
    ui::View body(Date now) const;
    // The popup as the widget popup shows it: the world clock drawn again every
    // minute, the events on their panel's schedule, and both at once when the
    // cities or the events change. Nothing in it moves between those dates, so it asks for no frames.
    ui::View scheduledBody() const;
};

} // namespace harbex
