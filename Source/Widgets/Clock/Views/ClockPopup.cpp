/*
 * Builds the clock popup: a column of world clocks beside a panel that lists alarms, countdowns or
 * reminders and adds new ones. The views are made anew from a given moment, and what must last
 * between builds sits in the user defaults, the events store, or UI state found again by its
 * string key. Button and field handlers hold copies of the small view structs, which still lead to
 * the same defaults, store and state. A change goes out through those handlers and comes back as a
 * new build, because scheduledBody observes the cities setting and the store's signal. The store
 * is held by plain pointer, so it must outlive the popup and its handlers.
 */
#include "Widgets/Clock/Views/ClockPopup.h"

#include "UI/DatePicker.h"
#include "UI/Services.h"
#include "UI/Timeline.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/ClockLayout.h"
#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Framework/FormSection.h"
#include "Widgets/Framework/StoreObservation.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Framework/WorldClockZones.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

namespace {

// Shared by add() and the remove button, so a row comes and goes with the same motion.
const Animation listSpring = Animation::spring(0.5, 0.85);

// Strips ASCII white space from both ends and keeps it inside: "  Tea \n" has its first kept
// character at 2 and its last at 4, which gives "Tea". Text of white space alone becomes empty,
// and the panel then treats it as no title.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    // Without this return an all-blank text would reach substr with npos as its start, which
    // throws std::out_of_range.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    // Both positions are inclusive, hence the + 1 in the length.
    return text.substr(first, last - first + 1);
}

// Both columns scroll only their rows through this, so the heading, the local time, the kind
// picker and the add form stay in place.
View scrollList(View content) {
    return softScrollEdges(ScrollView(Axis::vertical, std::move(content)), Axis::vertical, {});
}

} // namespace

// ---- World clock --------------------------------------------------------------

WorldClockView::WorldClockView(std::shared_ptr<UserDefaults> defaults, TimeZone local)
    : defaults(std::move(defaults)), local(std::move(local)),
      hoveredZone(State<std::optional<std::string>>::at("worldClock.hoveredZone", std::nullopt)) {}

// Reads the setting at each call and keeps no copy, so add and remove start from what is stored at
// that moment. With nothing stored, the default list stands in.
std::vector<std::string> WorldClockView::zones() const {
    return WorldClockZones::zones(
        WidgetSettings::worldClockZones.string(*defaults).value_or(WorldClockZones::defaultValue));
}

std::vector<MenuItem> WorldClockView::addMenuItems() const {
    std::vector<MenuItem> items;
    // The menu actions run after this function has returned, so they hold a copy of the view
    // instead of this. The copy shares the defaults pointer and writes to the same setting.
    const WorldClockView view = *this;
    for (const auto& identifier : WorldClockZones::addableSuggestions(zones()))
        items.push_back(MenuItem{WorldClockZones::cityName(identifier), [view, identifier] { view.add(identifier); }});
    return items;
}

// Reads the whole list, extends it and writes the whole list back. If nothing was stored yet, the
// first added city therefore stores the default cities along with it.
void WorldClockView::add(const std::string& identifier) const {
    WidgetSettings::worldClockZones.set(*defaults, WorldClockZones::adding(zones(), identifier));
}

// Works by identifier and not by row position, so it cannot tell two entries of the same city
// apart.
void WorldClockView::remove(const std::string& identifier) const {
    WidgetSettings::worldClockZones.set(*defaults, WorldClockZones::removing(zones(), identifier));
}

void WorldClockView::hover(const std::string& identifier, bool inside) const {
    // When the pointer goes from row A to row B and B's enter arrives first, the state already
    // holds B. A's leave then finds a different identifier and changes nothing, so B keeps its
    // remove button.
    if (inside)
        hoveredZone.set(identifier);
    else if (*hoveredZone == identifier)
        hoveredZone.set(std::nullopt);
}

bool WorldClockView::isDay(const TimeZone& zone, Date now) {
    const int hour = Calendar(zone).components(now).hour;
    // Only the whole hour in that zone counts, whatever the season or the real sunrise: 05:59
    // gives 5 and is night, 17:59 gives 17 and is still day, 18:00 is night.
    return hour >= 6 && hour < 18;
}

// The time keeps its full width through fixedSize, so in a narrow column it is the city name that
// gives way, on its single line. The "jmm" skeleton leaves the choice of a 12 or 24 hour form to
// the locale.
View WorldClockView::localRow(Date now) const {
    return HStack(
        Alignment::firstTextBaseline, 8,
        {VStack(
             Alignment::leading, 2,
             {Text(WorldClockZones::cityName(local.identifier())).font(Font::system(13, Weight::semibold)).lineLimit(1),
              Text("Local time").font(Font::caption()).foregroundStyle(Style::secondary)}),
         Spacer(),
         Text(ClockTime::skeletonText(now, local, "jmm"))
             .font(Font::rounded(30, Weight::medium).monospacedDigits())
             .lineLimit(1)
             .fixedSize()});
}

View WorldClockView::row(const std::string& identifier, Date now) const {
    // An identifier that names no zone gets an empty view, since there is no time to show for it.
    // The dereferences of zone below rely on this return.
    const auto zone = TimeZone::named(identifier);
    if (!zone)
        return EmptyView();
    const bool day = isDay(*zone, now);
    const std::string symbol = day ? "sun.max.fill" : "moon.fill";
    const std::string city = WorldClockZones::cityName(identifier);
    // The symbol has a fixed width, so the city names line up although the sun and the moon differ
    // in size.
    std::vector<View> items{weatherSymbolStyle(Symbol(symbol), false, ColorScheme::dark)
                                .foregroundStyle(day ? Color::yellow : Color::indigo)
                                .frameWidth(18),
                            VStack(Alignment::leading, 1,
                                   {Text(city).font(Font::system(13, Weight::medium)).lineLimit(1),
                                    Text(ClockLayout::relativeDescription(*zone, now, local))
                                        .font(Font::caption())
                                        .foregroundStyle(Style::secondary)
                                        .lineLimit(1)}),
                            Spacer()};
    // Only the hovered row carries the remove button. It goes in between the spacer and the time,
    // so the spacer gives up the room and the time stays at the row's right edge.
    if (*hoveredZone == identifier) {
        const WorldClockView view = *this;
        items.push_back(Button(Symbol("minus.circle.fill").foregroundStyle(Style::secondary),
                               [view, identifier] { view.remove(identifier); })
                            .help("Remove " + city)
                            .testId("worldClock.remove." + identifier));
    }
    items.push_back(Text(ClockTime::shortTime(now, *zone))
                        .font(Font::rounded(20, Weight::medium).monospacedDigits())
                        .lineLimit(1)
                        .fixedSize());
    const WorldClockView view = *this;
    return HStack(Alignment::center, 10, std::move(items))
        .background(Color::clear)
        .onHover([view, identifier](bool inside) { view.hover(identifier, inside); })
        .testId("worldClock.row." + identifier);
}

View WorldClockView::body(Date now) const {
    // Read once, so that the empty hint and the rows below are decided from the same list.
    const auto list = zones();
    const WorldClockView view = *this;
    // A click and a context click offer the same cities. The items are made inside the handlers,
    // when the menu opens, so they leave out cities added since this view was built.
    View add =
        Button(
            Symbol("plus"),
            [view] { Services::shared().menus().popUp(view.addMenuItems(), Services::shared().pointer().location()); },
            ButtonStyle::borderless)
            .contextMenu([view] { return view.addMenuItems(); })
            .help("Add City")
            .testId("worldClock.add")
            .fixedSize();
    std::vector<View> stack{
        HStack(Alignment::center, 8,
               {Text("World Clock").font(Font::headline()).lineLimit(1).fixedSize(), Spacer(), add}),
        localRow(now), Divider()};
    if (list.empty())
        stack.push_back(Text("Add a city with +").font(Font::callout()).foregroundStyle(Style::secondary));
    // A zone listed twice keeps one row per entry; the second gets its own key.
    std::vector<View> rows;
    std::vector<std::string> seen;
    for (const auto& identifier : list) {
        // Counted before the identifier is added to seen, so a first entry finds 0 and keeps its
        // plain key. For Asia/Tokyo, Europe/Paris, Asia/Tokyo the keys are "Asia/Tokyo",
        // "Europe/Paris" and "Asia/Tokyo#1". Rows with equal keys could not be told apart.
        const auto repeats = std::count(seen.begin(), seen.end(), identifier);
        seen.push_back(identifier);
        rows.push_back(row(identifier, now).id(repeats ? identifier + "#" + std::to_string(repeats) : identifier));
    }
    stack.push_back(scrollList(VStack(Alignment::leading, 10, std::move(rows))));
    return VStack(Alignment::leading, 10, std::move(stack));
}

// ---- Events panel --------------------------------------------------------------

namespace {

// Takes the year, month and day that `now` has in the zone and sets the clock to 07:00. The result
// may lie in the past: at 09:00 it is two hours ago. If the calendar cannot form the date, `now`
// is used.
Date sevenToday(Date now, const TimeZone& zone) {
    const Calendar calendar(zone);
    const DateComponents parts = calendar.components(now);
    return calendar.date({parts.year, parts.month, parts.day, 7, 0, 0}).value_or(now);
}

} // namespace

// The start time is computed from this->zone because the parameter has already been moved from.
// That works only while the class declares zone before alarmTime, since members are initialized in
// the order of declaration. The reminder starts 3600 seconds, one hour, after `now`. The values
// given to the states are first values; the keys are what lets a later build claim the same state
// again.
ClockEventsPanel::ClockEventsPanel(ClockEventsStore& store, Date now, TimeZone zone)
    : store(&store), zone(std::move(zone)),
      kind(State<ClockEvent::Kind>::at("clockEvents.kind", ClockEvent::Kind::alarm)),
      alarmTime(State<Date>::at("clockEvents.alarmTime", sevenToday(now, this->zone))),
      alarmDaily(State<bool>::at("clockEvents.alarmDaily", true)),
      countdownMinutes(State<int>::at("clockEvents.countdownMinutes", 10)),
      reminderDate(State<Date>::at("clockEvents.reminderDate", Date(now.secondsSince1970 + 3600))),
      title(State<std::string>::at("clockEvents.title", std::string())) {}

// Here and in the lookups below, the last branch takes any kind not tested before it. A kind added
// to the enum would silently get that branch's text or symbol until it has a branch of its own.
const char* ClockEventsPanel::segmentTitle(ClockEvent::Kind kind) {
    return kind == ClockEvent::Kind::alarm       ? "Alarms"
           : kind == ClockEvent::Kind::countdown ? "Countdowns"
                                                 : "Reminders";
}
const char* ClockEventsPanel::symbolName(ClockEvent::Kind kind) {
    return kind == ClockEvent::Kind::alarm       ? "alarm.fill"
           : kind == ClockEvent::Kind::countdown ? "hourglass"
                                                 : "bell.fill";
}
const char* ClockEventsPanel::emptyText(ClockEvent::Kind kind) {
    return kind == ClockEvent::Kind::alarm       ? "No alarms. Add one below."
           : kind == ClockEvent::Kind::countdown ? "No countdowns running."
                                                 : "No reminders. Add one below.";
}
// A name may be left out because secondaryText shows the kind's display name in place of an empty
// title.
const char* ClockEventsPanel::titlePrompt(ClockEvent::Kind kind) {
    return kind == ClockEvent::Kind::alarm       ? "Alarm name (optional)"
           : kind == ClockEvent::Kind::countdown ? "Countdown name (optional)"
                                                 : "Remind me to…";
}
const char* ClockEventsPanel::addTitle(ClockEvent::Kind kind) {
    return kind == ClockEvent::Kind::countdown ? "Start" : "Add";
}
const char* ClockEventsPanel::removeTitle(ClockEvent::Kind kind) {
    return kind == ClockEvent::Kind::countdown ? "Cancel" : "Delete";
}
// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<int>& ClockEventsPanel::presets() {
    static const std::vector<int> minutes{1, 5, 10, 25, 60};
    return minutes;
}
// Only exactly 60 is written in hours; another preset of an hour or more, such as 90, would read
// "90m".
std::string ClockEventsPanel::presetTitle(int minutes) { return minutes == 60 ? "1 h" : std::to_string(minutes) + "m"; }

double ClockEventsPanel::ringFraction(const ClockEvent& event, Date now) {
    // Without a positive duration there is no share to work out, and a zero would be divided by
    // below; the ring then counts as full.
    if (!event.duration || *event.duration <= 0)
        return 1;
    // The share of the time still left. With a duration of 600 seconds and 150 to go, p is 0.25
    // and the ring is 0.75 full. Once the countdown is due, p is 0 or less and the result is 1; a
    // p above 1 is cut to 1, so the ring never goes below empty.
    const double p = (event.date.secondsSince1970 - now.secondsSince1970) / *event.duration;
    return p <= 0 ? 1 : 1 - std::min(p, 1.0);
}

std::string ClockEventsPanel::primaryText(const ClockEvent& event, Date now) const {
    switch (event.kind) {
    case ClockEvent::Kind::alarm: return ClockTime::shortTime(event.date, zone);
    case ClockEvent::Kind::countdown: return ClockTime::remaining(event.date, now);
    case ClockEvent::Kind::reminder:
        // The day is compared in the panel's zone, the same zone the time is written in. A
        // reminder due today shows its time alone, one on another day its weekday and date as
        // well.
        if (Calendar(zone).isSameDay(event.date, now))
            return ClockTime::shortTime(event.date, zone);
        return ClockTime::skeletonText(event.date, zone, "EEEdMMMjmm");
    }
    // The three cases above all return, so this is reached only by a value outside the enum's
    // named kinds.
    return {};
}

std::string ClockEventsPanel::secondaryText(const ClockEvent& event, Date now) const {
    const std::string name = event.title.empty() ? std::string(ClockEvent::displayName(event.kind)) : event.title;
    const std::string dot = " \u00B7 ";
    switch (event.kind) {
    case ClockEvent::Kind::alarm:
        // Tested before the day, so a switched-off alarm reads "Off" even when it repeats daily.
        if (!event.isEnabled)
            return name + dot + "Off";
        // A one-time alarm on any day but today reads "Tomorrow", so the wording relies on such
        // alarms being dated no later than the next day.
        return name + dot +
               (event.repeatsDaily                          ? "Every day"
                : Calendar(zone).isSameDay(event.date, now) ? "Today"
                                                            : "Tomorrow");
    case ClockEvent::Kind::countdown: return name + dot + "ends " + ClockTime::shortTime(event.date, zone);
    case ClockEvent::Kind::reminder: return event.isEnabled ? name : name + dot + "Done";
    }
    return name;
}

// Hands the form's values for the shown kind to the store, which is the only place the event is
// kept. The form's button and its title field both end here.
void ClockEventsPanel::add() const {
    withAnimation(listSpring, [this] {
        const std::string t = trimmed(*title);
        switch (*kind) {
        case ClockEvent::Kind::alarm: store->addAlarm(*alarmTime, t, *alarmDaily); break;
        case ClockEvent::Kind::countdown: store->addCountdown(*countdownMinutes, t); break;
        case ClockEvent::Kind::reminder: store->addReminder(*reminderDate, t); break;
        }
    });
    // Cleared last, because the block above reads it. The chosen time, minutes and daily switch
    // are left as they are for the next entry.
    title.set(std::string());
}

// Uses the chip's own minutes and leaves the stepper's countdownMinutes untouched. A name already
// typed goes with the countdown and is then cleared, as in add().
void ClockEventsPanel::addPreset(int minutes) const {
    store->addCountdown(minutes, trimmed(*title));
    title.set(std::string());
}

View ClockEventsPanel::emptyState() const {
    return VStack(Alignment::center, 6,
                  {Symbol(symbolName(*kind)).font(Font::system(26)).foregroundStyle(Style::tertiary),
                   Text(emptyText(*kind))
                       .font(Font::callout())
                       .foregroundStyle(Style::secondary)
                       .multilineTextAlignment(TextAlignment::center)})
        .maxWidth()
        .padding(Edge::top, 34);
}

View ClockEventsPanel::row(const ClockEvent& event, Date now) const {
    // Only a countdown with a duration gets the ring; one without falls back to its symbol. At a
    // fraction of 0.75 the arc spans 270 degrees. The padding of 1.5 is half the stroke of 3,
    // which keeps the line inside the 26 point frame, and the symbol has the same width so that
    // the texts line up.
    View mark = event.kind == ClockEvent::Kind::countdown && event.duration
                    ? ZStack({Circle().stroke(Paint(Style::primary).opacity(0.12), 3).padding(1.5),
                              Arc(0, 360 * ringFraction(event, now)).stroke(Color::orange, 3).padding(1.5)})
                          .frame(26, 26)
                    : Symbol(symbolName(event.kind))
                          .font(Font::system(15))
                          .foregroundStyle(event.isEnabled ? Paint(Color::orange) : Paint(Style::secondary))
                          .frameWidth(26);
    std::vector<View> items{
        mark,
        VStack(Alignment::leading, 1,
               {Text(primaryText(event, now))
                    .font(Font::rounded(20, Weight::medium).monospacedDigits())
                    .foregroundStyle(event.isEnabled ? Style::primary : Style::secondary)
                    .lineLimit(1),
                Text(secondaryText(event, now)).font(Font::caption()).foregroundStyle(Style::secondary).lineLimit(1)}),
        Spacer(4)};
    // The handlers may run after the event this reference names is gone, so they take the store
    // pointer and the id by value.
    ClockEventsStore* events = store;
    const UUID id = event.id;
    // A countdown has no switch: it can only be cancelled with the button below.
    if (event.kind != ClockEvent::Kind::countdown)
        items.push_back(Toggle("", event.isEnabled, [events, id](bool on) { events->setEnabled(on, id); })
                            .scaleEffect(0.7)
                            .fixedSize()
                            .testId("clockEvents.switch." + id.uuidString()));
    items.push_back(Button(Symbol("xmark.circle.fill").foregroundStyle(Style::tertiary),
                           [events, id] { withAnimation(listSpring, [events, id] { events->remove(id); }); })
                        .help(removeTitle(event.kind))
                        .testId("clockEvents.remove." + id.uuidString()));
    return HStack(Alignment::center, 10, std::move(items))
        .padding(EdgeInsets{7, 10, 7, 10})
        .background(RoundedRectangle(10, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.05)));
}

namespace {

// The preset chips in a row, the minutes' stepper under them: the column is too narrow
// for the chips and the stepper side by side. Each chip keeps its title on one line.
View countdownChoice(const ClockEventsPanel& panel) {
    // A chip starts its countdown at once, while the stepper only sets the minutes that the Start
    // button will use. The stepper holds them between 1 and 600: minus at 1 gives max(1, 0) = 1,
    // and plus at 600 gives min(600, 601) = 600.
    std::vector<View> chips;
    for (int minutes : ClockEventsPanel::presets())
        chips.push_back(Button(
                            Text(ClockEventsPanel::presetTitle(minutes)).lineLimit(1),
                            [panel, minutes] { panel.addPreset(minutes); }, GlassChipButtonStyle())
                            .fixedSize()
                            .testId("clockEvents.preset." + std::to_string(minutes)));
    chips.push_back(Spacer(0));
    // The stepper as two glass chips, which read on the popup's dark glass.
    View stepper = HStack(
        Alignment::center, 6,
        {Text(std::to_string(*panel.countdownMinutes) + " min").font(Font::system(11).monospacedDigits()).fixedSize(),
         HStack(
             Alignment::center, 4,
             {Button(
                  Symbol("minus"), [panel] { panel.countdownMinutes.set(std::max(1, *panel.countdownMinutes - 1)); },
                  GlassChipButtonStyle())
                  .testId("clockEvents.minutes.down"),
              Button(
                  Symbol("plus"), [panel] { panel.countdownMinutes.set(std::min(600, *panel.countdownMinutes + 1)); },
                  GlassChipButtonStyle())
                  .testId("clockEvents.minutes.up")})
             .fixedSize(),
         Spacer(0)});
    return VStack(Alignment::leading, 6, {HStack(Alignment::center, 6, std::move(chips)), stepper});
}

} // namespace

View ClockEventsPanel::addForm(Date now) const {
    // The handlers below outlive this call, so they hold a copy of the panel. They read the state
    // when they run, and so submit what the form holds then, not what it held when it was built.
    const ClockEventsPanel panel = *this;
    View first = EmptyView();
    switch (*kind) {
    case ClockEvent::Kind::alarm:
        // The picker offers only the hour and the minute; the day within alarmTime is not shown
        // here.
        first = HStack(Alignment::center, 8,
                       {GlassFieldBackground(GlassDatePicker(
                                                 "clockEvents.alarmPicker", *alarmTime,
                                                 [panel](Date date) { panel.alarmTime.set(date); },
                                                 DatePickerElements::hourAndMinute))
                            .fixedSize(),
                        Toggle("Every day", *alarmDaily, [panel](bool on) { panel.alarmDaily.set(on); }), Spacer()});
        break;
    case ClockEvent::Kind::countdown: first = countdownChoice(panel); break;
    case ClockEvent::Kind::reminder:
        first = GlassFieldBackground(GlassDatePicker(
                                         "clockEvents.reminderPicker", *reminderDate,
                                         [panel](Date date) { panel.reminderDate.set(date); },
                                         DatePickerElements::dateAndTime, now))
                    .fixedSize();
        break;
    }
    // The three kinds share one title state, so a text typed under one segment is still there
    // after switching to another.
    View titleRow = HStack(Alignment::center, 8,
                           {GlassTextField(
                                titlePrompt(*kind), *title, [panel](const std::string& text) { panel.title.set(text); },
                                [panel] { panel.add(); })
                                .maxWidth(),
                            Button(
                                Text(addTitle(*kind)), [panel] { panel.add(); }, GlassChipButtonStyle(Color::orange))
                                .testId("clockEvents.add")});
    return VStack(Alignment::leading, 8, {first, titleRow}).font(Font::system(11));
}

// The choice is made when scheduledBody is built, from the kind shown and its list at that time.
// Starting the first countdown signals the store's change, and the build that follows moves the
// panel from the minute to the second.
TimelineSchedule ClockEventsPanel::schedule() const {
    // A countdown's time and ring move by the second; alarms and reminders
    // change only with the day, and the day changes on a minute.
    const bool countdownsListed = *kind == ClockEvent::Kind::countdown && !store->events(*kind).empty();
    return countdownsListed ? TimelineSchedule::every(1) : TimelineSchedule::everyMinute();
}

View ClockEventsPanel::body(Date now) const {
    std::vector<std::string> segments;
    for (auto k : ClockEvent::allKinds)
        segments.push_back(segmentTitle(k));
    const auto kindState = kind;
    // The segments are made in the order of allKinds, so a position in that list is also the index
    // of the segment, and the handler below can turn the index back into a kind.
    const int selected = static_cast<int>(std::find(ClockEvent::allKinds.begin(), ClockEvent::allKinds.end(), *kind) -
                                          ClockEvent::allKinds.begin());
    View picker = segmentedChoice(
        segments, selected,
        [kindState](int index) {
            // The bounds are written out for three kinds and must change together with allKinds,
            // or a further segment would select the third kind.
            kindState.set(ClockEvent::allKinds[static_cast<std::size_t>(std::clamp(index, 0, 2))]);
        },
        "clockEvents.kind");
    const auto events = store->events(*kind);
    std::vector<View> rows;
    if (events.empty())
        rows.push_back(emptyState());
    // Keyed by the event's own id and not by its position, so a row keeps its identity when others
    // are added or removed above it.
    for (const auto& event : events)
        rows.push_back(row(event, now).id(event.id.uuidString()));
    // The list takes all the height that is left, which keeps the form at the bottom of the column
    // even when there are few rows; those stay at the top.
    View list = scrollList(VStack(Alignment::center, 6, std::move(rows)))
                    .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top});
    return VStack(Alignment::leading, 10, {picker, list, Divider(), addForm(now)});
}

// ---- Popup -----------------------------------------------------------------------

ClockPopup::ClockPopup(std::shared_ptr<UserDefaults> defaults, ClockEventsStore& store, Date now, TimeZone zone)
    : world(std::move(defaults), zone), panel(store, now, zone) {}

namespace {

// The world clock has a fixed width and the events column takes the rest. Both builds of the popup
// below go through these two helpers, so their columns match.
View worldColumn(View world) {
    return world.frame(Frame{.width = 236, .maxHeight = infinity, .alignment = Alignment::top});
}
View eventsColumn(View panel) {
    return panel.frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top});
}

} // namespace

// The popup at one given moment: both columns get the same `now`, and nothing is observed or
// scheduled here.
View ClockPopup::body(Date now) const {
    return HStack(Alignment::top, 16, {worldColumn(world.body(now)), Divider(), eventsColumn(panel.body(now))});
}

View ClockPopup::scheduledBody() const {
    // The two observations are what brings a changed city list or event list back into the popup
    // at once; without them a change would have to wait for the next date of a timeline.
    observeSetting(world.defaults, WidgetSettings::worldClockZones);
    observeSignal(panel.store->didChange);
    // The timelines call their builders later, when this popup may be gone: the registered content
    // calls scheduledBody on a temporary. The builders therefore own copies.
    const WorldClockView cities = world;
    const ClockEventsPanel events = panel;
    // Two separate timelines, so a running countdown rebuilds the events column each second while
    // the cities are still built once a minute.
    return HStack(
        Alignment::top, 16,
        {worldColumn(
             TimelineView(TimelineSchedule::everyMinute(), [cities](double now) { return cities.body(Date(now)); })),
         Divider(),
         eventsColumn(TimelineView(events.schedule(), [events](double now) { return events.body(Date(now)); }))});
}

} // namespace harbex
