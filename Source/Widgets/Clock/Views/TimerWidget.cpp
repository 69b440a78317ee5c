/*
 * Draws the timer tile in a tall or a wide arrangement and provides the timeline that the popup
 * shares. The card listens to the store's change signal; the body passes a copy of the tile to
 * timerTimeline, which calls it back with a date, and the tile's shape picks the arrangement.
 * Nothing is kept here between passes: ring, digits, status and controls are read from the store
 * each time, and the buttons call the store. Since timerTimeline sets its wakes from the current
 * frame, it has to be called while a view is being drawn.
 */
#include "Widgets/Clock/Views/TimerWidget.h"

#include "Foundation/MainQueue.h"
#include "UI/Animation.h"
#include "UI/Timeline.h"
#include "Widgets/Framework/StoreObservation.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace harbex {

using namespace ui;

namespace {

// Seconds from 1970 to 2001-01-01 UTC, where the blink counts its seconds from.
constexpr double referenceDate = 978307200;

// Two presets stack at the end of the medium tile and four share a row in the large one. The
// handlers multiply by 60, as the store starts runs in seconds: 5 becomes 300.
constexpr std::array<int, 2> mediumPresets{5, 25}; // minutes
constexpr std::array<int, 4> largePresets{1, 5, 10, 25};

Paint faint(double opacity) { return Paint(Style::primary).opacity(opacity); }

std::string presetHelp(int minutes) { return "Start a " + std::to_string(minutes) + "-minute timer"; }

} // namespace

Color timerTintColor(TimerStore::Tint tint) {
    switch (tint) {
    case TimerStore::Tint::orange: return Color::orange;
    case TimerStore::Tint::red: return Color::red;
    case TimerStore::Tint::green: return Color::green;
    case TimerStore::Tint::teal: return Color::teal;
    }
    return Color::orange;
}

const char* TimerWidget::phaseName(TimerStore::Phase phase) {
    switch (phase) {
    case TimerStore::Phase::focus: return "Focus";
    case TimerStore::Phase::shortBreak: return "Short Break";
    case TimerStore::Phase::longBreak: return "Long Break";
    }
    return "Focus";
}

double TimerWidget::blink(const TimerStore& timer, Date now) {
    if (!std::holds_alternative<TimerStore::Finished>(timer.state()))
        return 1;
    const auto whole = static_cast<long long>(std::floor(now.secondsSince1970 - referenceDate));
    return whole % 2 != 0 ? 1.0 : 0.55;
}

// Sessions behind the current one are solid and those ahead are faint. The current one is faint
// with a red rim during focus and solid once its break begins. With four sessions and the second
// current, focus shows one solid dot and one rimmed, and the break shows two solid. A total below
// 1 still draws one dot.
View SessionDots::body() const {
    std::vector<View> dots;
    for (int i = 1; i <= std::max(total, 1); ++i) {
        const bool faintDot = i > current || (i == current && inFocus);
        View dot = Circle().fill(faintDot ? faint(0.15) : Paint(Color::red));
        if (i == current && inFocus)
            dot = dot.overlay(Circle().strokeBorder(Color::red, 0.2 * size));
        dots.push_back(dot.frame(size, size).testId("timer.dot." + std::to_string(i)));
    }
    return HStack(Alignment::center, 0.6 * size, std::move(dots));
}

View TimerWidget::ring(Date now, double lineWidth, double side, double centreSize, bool minutesInside) const {
    const auto& state = timer.state();
    const bool finished = std::holds_alternative<TimerStore::Finished>(state);
    const bool running = std::holds_alternative<TimerStore::Running>(state);
    const bool timerMode = timer.mode() == TimerStore::Mode::timer;
    const Color tint = timerTintColor(timer.tint());
    // The store reports how much has passed while the ring shows what is left, so progress is
    // turned round here, and clamped first so that the arc never exceeds a full turn.
    const double left = 1 - std::clamp(timer.progress(now), 0.0, 1.0);
    std::vector<View> layers{Circle().stroke(faint(0.22), lineWidth).padding(lineWidth / 2)};
    // The arc of the time left, as the popup's dial draws it: full at the start, gone at the end.
    if (left > 0)
        layers.push_back(Arc(0, 360 * left)
                             .stroke(finished && timerMode ? Paint(Color::red) : Paint(tint), lineWidth)
                             .padding(lineWidth / 2)
                             .testId("timer.ring.left"));
    if (minutesInside) {
        // Minutes are rounded up, so the ring shows 2 with 61 seconds left, 1 from 60 down, and 0
        // only when nothing remains.
        const auto minutes = static_cast<long long>(std::ceil(timer.remaining(now) / 60));
        layers.push_back(
            Text(std::to_string(minutes)).font(Font::rounded(centreSize, Weight::semibold).monospacedDigits()));
    } else {
        // Running is tested first and finished second; idle and paused share the play symbol. The
        // name also becomes part of the test id, so changing a symbol changes that id.
        const char* image = running ? "pause.fill" : finished ? "bell.fill" : "play.fill";
        layers.push_back(Symbol(image)
                             .font(Font::system(centreSize))
                             .foregroundStyle(finished ? Paint(tint) : Paint(Style::primary))
                             .testId(std::string("timer.ring.") + image));
    }
    TimerStore& store = timer;
    return Button(ZStack(std::move(layers)).frame(side, side).background(Circle().fill(Color::clear)),
                  [&store] { store.toggle(); })
        .testId("timer.ring");
}

// "Done" replaces the digits in timer mode alone. A finished Pomodoro phase keeps its digits,
// though they take the tint in both modes.
View TimerWidget::timeText(Date now, double points) const {
    const bool finished = std::holds_alternative<TimerStore::Finished>(timer.state());
    const std::string text =
        finished && timer.mode() == TimerStore::Mode::timer ? "Done" : TimerStore::format(timer.remaining(now));
    return Text(text)
        .font(Font::rounded(points, Weight::semibold).monospacedDigits())
        .foregroundStyle(finished ? Paint(timerTintColor(timer.tint())) : Paint(Style::primary))
        .lineLimit(1)
        .testId("timer.time");
}

// In Pomodoro mode the phase name in its tint stands in for the store's status line, which serves
// the plain timer.
View TimerWidget::statusText(double points) const {
    const Font font = Font::system(points, Weight::medium);
    if (timer.mode() == TimerStore::Mode::pomodoro)
        return Text(phaseName(timer.phase())).font(font).foregroundStyle(timerTintColor(timer.tint())).lineLimit(1);
    return Text(timer.statusText()).font(font).foregroundStyle(Style::secondary).lineLimit(1);
}

// The title wins when both are given, and with neither the chip is an empty capsule. Callers pass
// one and leave the other empty.
View TimerWidget::chip(const std::optional<std::string>& title, const std::optional<std::string>& symbol, double u,
                       std::function<void()> action) {
    View label = title ? Text(*title) : symbol ? Symbol(*symbol) : EmptyView();
    return Button(label.font(Font::rounded(8.5 * u, Weight::semibold).monospacedDigits())
                      .padding(EdgeInsets{2 * u, 4 * u, 2 * u, 4 * u})
                      .background(Capsule().fill(faint(0.22))),
                  std::move(action));
}

// Every length is a fraction of the width, the tight side here: at 50 points wide the ring is 36
// across and the digits 12 high. Below the large class the column stops after ring and time.
View TimerWidget::tall(Date now) const {
    const double w = size.width;
    const bool large = ClockLayout::layoutClass(size) == WidgetLayoutClass::large;
    TimerStore& store = timer;
    std::vector<View> column{ring(now, 0.08 * w, 0.72 * w, 0.22 * w, false), timeText(now, 0.24 * w)};
    if (large) {
        column.push_back(statusText(0.15 * w));
        if (timer.mode() == TimerStore::Mode::pomodoro) {
            column.push_back(SessionDots{timer.sessionsPerRound(), timer.session(),
                                         timer.phase() == TimerStore::Phase::focus, 0.1 * w}
                                 .body());
            column.push_back(Button(Symbol("forward.end.fill"), [&store] { store.skip(); }).testId("timer.skip"));
        } else {
            // Reset stays in its place while idle, merely disabled, so the column does not change
            // height when a run starts.
            column.push_back(Button(Symbol("arrow.counterclockwise"), [&store] { store.reset(); })
                                 .disabled(std::holds_alternative<TimerStore::Idle>(timer.state()))
                                 .testId("timer.reset"));
        }
    }
    // The opacity lies on the whole column, so a finished timer blinks as one piece, buttons
    // included.
    return VStack(Alignment::center, 0.1 * w, std::move(column))
        .font(Font::system(0.2 * w, Weight::medium))
        .opacity(blink(timer, now))
        .testId("timer.tile");
}

// The end column has three forms: session dots and the day's count in Pomodoro mode, one more
// minute and reset during a run or a pause, and presets when the timer is idle or finished.
View TimerWidget::mediumEnd(bool pomodoro, Date now, double u) const {
    TimerStore& store = timer;
    std::vector<View> parts;
    if (pomodoro) {
        parts.push_back(
            SessionDots{timer.sessionsPerRound(), timer.session(), timer.phase() == TimerStore::Phase::focus, 4.5 * u}
                .body());
        parts.push_back(Text(std::to_string(timer.completedToday()) + " done")
                            .font(Font::system(8 * u, Weight::medium))
                            .foregroundStyle(faint(0.82))
                            .lineLimit(1));
    } else if (std::holds_alternative<TimerStore::Running>(timer.state()) ||
               std::holds_alternative<TimerStore::Paused>(timer.state())) {
        // One more minute is a new start with a longer time, not a change to the present run: with
        // 90 seconds left the chip starts 150. The sum is fixed when the tile is drawn and
        // captured by value, so a running tile relies on its redraw each second to keep it
        // current.
        const double more = timer.remaining(now) + 60;
        parts.push_back(chip("+1m", std::nullopt, u, [&store, more] { store.start(more); }).help("One more minute"));
        parts.push_back(chip(std::nullopt, "arrow.counterclockwise", u, [&store] { store.reset(); })
                            .help("Reset")
                            .testId("timer.reset"));
    } else {
        for (const int minutes : mediumPresets)
            parts.push_back(chip(std::to_string(minutes) + "m", std::nullopt, u, [&store, minutes] {
                                store.start(minutes * 60.0);
                            }).help(presetHelp(minutes)));
    }
    return VStack(Alignment::trailing, 3 * u, std::move(parts)).fixedSize();
}

// In Pomodoro mode this previews the phase to come. In timer mode it offers presets, but gives way
// during a run or a pause, when wide puts its controls at the end of the row instead.
View TimerWidget::largeMiddle(bool pomodoro, double u) const {
    TimerStore& store = timer;
    if (pomodoro) {
        using Phase = TimerStore::Phase;
        // Any break leads back to focus. After focus the session number decides: session 2 of 4 is
        // followed by a short break, session 4 of 4 by a long one.
        const Phase next = timer.phase() != Phase::focus                ? Phase::focus
                           : timer.session() < timer.sessionsPerRound() ? Phase::shortBreak
                                                                        : Phase::longBreak;
        const char* name = next == Phase::shortBreak ? "Break" : phaseName(next);
        // The colour belongs to the next phase, so it cannot come from the store's tint, which the
        // rest of the tile uses for the present one.
        const Color colour = next == Phase::focus ? Color::red : next == Phase::shortBreak ? Color::green : Color::teal;
        // The phase length is in seconds and part minutes are dropped: 300 gives "5m".
        const auto minutes = static_cast<long long>(timer.phaseLength(next) / 60);
        return VStack(Alignment::leading, 0,
                      {Text("Next").font(Font::system(8 * u, Weight::medium)).foregroundStyle(faint(0.82)),
                       Text(std::string(name) + " \u00B7 " + std::to_string(minutes) + "m")
                           .font(Font::rounded(10 * u, Weight::semibold).monospacedDigits())
                           .foregroundStyle(colour),
                       Text(std::to_string(timer.completedToday()) + " done today")
                           .font(Font::system(8 * u, Weight::medium))
                           .foregroundStyle(faint(0.82))})
            .lineLimit(1)
            .fixedSize();
    }
    const auto& state = timer.state();
    if (std::holds_alternative<TimerStore::Running>(state) || std::holds_alternative<TimerStore::Paused>(state))
        return EmptyView();
    std::vector<View> presets;
    for (const int minutes : largePresets)
        presets.push_back(Button(Text(std::to_string(minutes) + "m")
                                     .font(Font::rounded(8.5 * u, Weight::semibold).monospacedDigits())
                                     .padding(EdgeInsets{2 * u, 3 * u, 2 * u, 3 * u})
                                     .background(RoundedRectangle(100, CornerStyle::continuous).fill(faint(0.22))),
                                 [&store, minutes] { store.start(minutes * 60.0); })
                              .help(presetHelp(minutes)));
    return HStack(Alignment::center, 2.5 * u, std::move(presets)).fixedSize();
}

// The ring and the row's own text are sized by the height; the unit serves the pieces built by
// mediumEnd and largeMiddle. At 60 points high the ring is 37.2 across and the time 16.8.
View TimerWidget::wide(Date now) const {
    const double h = size.height;
    const double u = ClockLayout::unit(size);
    const WidgetLayoutClass layout = ClockLayout::layoutClass(size);
    const bool pomodoro = timer.mode() == TimerStore::Mode::pomodoro;
    const auto& state = timer.state();
    const bool idle = std::holds_alternative<TimerStore::Idle>(state);
    TimerStore& store = timer;
    // The small tile has no time text, so during a Pomodoro the ring's centre shows minutes
    // instead of a symbol. Idle keeps the play symbol, as there is no countdown to show yet.
    std::vector<View> row{
        ring(now, 0.07 * h, 0.62 * h, 0.2 * h, layout == WidgetLayoutClass::small && pomodoro && !idle)};
    if (layout != WidgetLayoutClass::small)
        row.push_back(VStack(Alignment::leading, 0,
                             {timeText(now, 0.28 * h), HStack(Alignment::center, 0.06 * h, {statusText(0.14 * h)})})
                          .layoutPriority(1));
    if (layout == WidgetLayoutClass::medium) {
        row.push_back(Spacer(0));
        row.push_back(mediumEnd(pomodoro, now, u));
    }
    if (layout == WidgetLayoutClass::large) {
        // Equal spacers on both sides of the middle part keep it between the time and the end
        // controls; when that part is empty they still push the controls to the edge.
        row.push_back(Spacer(0));
        row.push_back(largeMiddle(pomodoro, u));
        row.push_back(Spacer(0));
        if (pomodoro) {
            row.push_back(Button(HStack(Alignment::center, 0.04 * h, {Symbol("forward.end.fill"), Text("Skip")}),
                                 [&store] { store.skip(); })
                              .help("Session " + std::to_string(timer.session()) + " of " +
                                    std::to_string(timer.sessionsPerRound()))
                              .testId("timer.skip"));
        } else if (std::holds_alternative<TimerStore::Running>(state) ||
                   std::holds_alternative<TimerStore::Paused>(state)) {
            // The same restart with a minute added as in mediumEnd. Idle and finished timers get
            // nothing here, because their presets already fill the middle.
            const double more = timer.remaining(now) + 60;
            row.push_back(HStack(Alignment::center, 0.1 * h,
                                 {Button(Text("+1 min"), [&store, more] { store.start(more); }),
                                  Button(Symbol("arrow.counterclockwise"), [&store] { store.reset(); })
                                      .disabled(idle)
                                      .testId("timer.reset")}));
        }
    }
    const double sidePadding = layout == WidgetLayoutClass::large ? 0.12 * h : 0;
    return HStack(Alignment::center, 0.12 * h, std::move(row))
        .font(Font::system(0.15 * h, Weight::medium))
        .foregroundStyle(Style::primary)
        .paddingHorizontal(sidePadding)
        .opacity(blink(timer, now))
        .testId("timer.tile");
}

// Both arrangements end in the tile's exact size, so contents that change with the state never
// change the space the tile takes.
View TimerWidget::at(Date now) const {
    return (ClockLayout::isTall(size) ? tall(now) : wide(now)).frame(Frame{.width = size.width, .height = size.height});
}

View TimerWidget::body() const {
    // The callback holds a copy of the tile, not a pointer to it, so it does not depend on this
    // object's lifetime.
    const TimerWidget tile = *this;
    return timerTimeline(timer, [tile](Date now) { return tile.at(now); });
}

// Draws the content for the present moment and requests a single wake for the next change the
// clock alone will bring. Each pass has to request the one after it, so the chain ends by itself
// when the state no longer needs it.
View timerTimeline(const TimerStore& timer, const std::function<View(Date now)>& content) {
    const double now = MainQueue::shared().now().secondsSince1970;
    // Idle and paused leave this empty and request no wake, as their digits stand still; the
    // store's signal brings the next pass.
    std::optional<double> next;
    // The ticks are counted back from the end of the run. For a run ending at 1000.4 and a clock
    // at 995.6 the next one is 996.41, so the wait added to the frame's date is 0.81 seconds.
    if (const auto* running = std::get_if<TimerStore::Running>(&timer.state()))
        next = TimelineSchedule::every(1, running->endsAt.secondsSince1970 + timerDigitsLag).next(now);
    else if (std::holds_alternative<TimerStore::Finished>(timer.state()))
        next = TimelineSchedule::every(1).next(now); // the blink's whole seconds
    // The scene wakes by its own date; the wait from the queue's clock is what counts.
    if (next)
        TimelineWakes::request(currentFrame().date + (*next - now));
    // An empty function is accepted and draws nothing; calling it unchecked would throw.
    return content ? content(Date(now)) : EmptyView();
}

// The signal covers starts, pauses and resets, and the timeline inside the body covers passing
// time; without the signal an idle tile would not notice a start. The store is taken as mutable
// because the tile's buttons change it.
View timerCard(Size size, TimerStore& store) {
    observeSignal(store.didChange);
    return TimerWidget{store, size}.body();
}

} // namespace harbex
