/*
 * Draws the timer popup: a dial with its ring, time and buttons beside a column of presets or
 * Pomodoro steppers. The body listens to the store's change signal and hands its content to
 * timerTimeline, which calls it with the date to draw and asks for the next wake. Each pass reads
 * mode, phase and time left from the store again, and the buttons act on that same store, so a
 * press reaches the screen through the signal. The views and handlers hold the store by reference,
 * so it must outlive them.
 */
#include "Widgets/Clock/Views/TimerPopup.h"

#include "Foundation/MainQueue.h"
#include "UI/Timeline.h"
#include "Widgets/Clock/Views/TimerWidget.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Framework/StoreObservation.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

namespace {

// Both kinds of break share the cup; the phase name beside it in the dial tells them apart.
const char* phaseSymbol(TimerStore::Phase phase) {
    return phase == TimerStore::Phase::focus ? "brain.head.profile" : "cup.and.saucer.fill";
}

// A stepper as two small glass chips, minus and plus, which reads on the
// popup's dark glass.
View chipStepper(std::function<void()> increment, std::function<void()> decrement) {
    // The minus chip stands first on screen although the increment handler is the first parameter,
    // so callers pass plus before minus.
    return HStack(Alignment::center, 4,
                  {Button(Symbol("minus"), std::move(decrement), GlassChipButtonStyle()),
                   Button(Symbol("plus"), std::move(increment), GlassChipButtonStyle())})
        .fixedSize();
}

// The ring's drawing, the window computed around its end and the frame the body gives the dial all
// rely on this one side; a dial framed at another size would no longer match the window's
// coordinates.
constexpr double dialSide = 260; // points
constexpr double ringLine = 12;  // points
constexpr double ringInset = 6;  // points, from the dial's edge to the ring's
// The ring's whole arc is drawn again only when its end passes a step; between
// steps only a small window around the end is.
constexpr double ringStep = 15;   // degrees
// Half the line is 6 points, which at a radius of 118 points spans just under 3 degrees, so 4
// leaves a little to spare. A thicker line or a smaller dial needs this worked out again.
constexpr double ringOverlap = 4; // degrees, more than the line's half width along the ring

// The part of the dial (points) that the ring's arc between `from` and `to`
// degrees may touch, its round cap and antialiasing included.
Rect ringWindow(double from, double to) {
    // With the constants above this gives a radius of (260 - 12 - 12) / 2 = 118 around a centre of
    // 130.
    const double radius = (dialSide - 2 * ringInset - ringLine) / 2, centre = dialSide / 2;
    const auto at = [&](double degrees) {
        // Zero degrees is at 12 o'clock and angles grow clockwise, while y grows downwards, hence
        // sine for x and minus cosine for y: 0 degrees gives (130, 12) and 90 degrees gives (248,
        // 130).
        const double radians = degrees * M_PI / 180;
        return Point{centre + radius * std::sin(radians), centre - radius * std::cos(radians)};
    };
    double minX = at(from).x, maxX = minX, minY = at(from).y, maxY = minY;
    const auto add = [&](Point p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    // The two ends alone can miss the widest point. From 86 to 95 degrees both have an x a little
    // under 248, and the loop below adds 90 degrees, where x is exactly that. A start that is
    // itself a quarter is added twice, which changes nothing.
    add(at(to));
    // The arc bulges past its ends where it crosses a quarter.
    for (double quarter = std::ceil(from / 90) * 90; quarter < to; quarter += 90)
        add(at(quarter));
    const double reach = ringLine / 2 + 2; // the round caps and the antialiasing
    // Rounding outwards to whole points never cuts into the reach, and the limits keep the window
    // within the dial.
    minX = std::max(0.0, std::floor(minX - reach));
    minY = std::max(0.0, std::floor(minY - reach));
    maxX = std::min(dialSide, std::ceil(maxX + reach));
    maxY = std::min(dialSide, std::ceil(maxY + reach));
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace

// Draws the arc in two layers: a settled part from 12 o'clock to the last full step, and an end
// piece clipped to its window. At 100 degrees the settled part stops at 90 and the end piece runs
// from 86 to 100, so until the end crosses a step the settled layer stays the same from second to
// second.
View TimerPopup::ring(double endDegrees, Color tint) {
    const auto arc = [&](double end) { return Arc(0, end).stroke(tint, ringLine).padding(ringInset); };
    const double settled = std::floor(endDegrees / ringStep) * ringStep;
    // The end from a little before the settled part's end, its round start hidden under that part.
    const double from = std::max(0.0, settled - ringOverlap);
    const Rect window = ringWindow(from, endDegrees);
    // The end piece is laid out at full dial size, shifted so that the window's corner meets the
    // origin, clipped to the window's size, then shifted back by the same amount. The two offsets
    // must stay opposite, or the end would part from the settled arc.
    View end = Arc(from, endDegrees)
                   .stroke(tint, ringLine)
                   .padding(ringInset)
                   .frame(dialSide, dialSide)
                   .offset(-window.minX(), -window.minY())
                   .frame(window.width(), window.height(), Alignment::topLeading)
                   .clipped()
                   .frame(dialSide, dialSide, Alignment::topLeading)
                   .offset(window.minX(), window.minY());
    // Both layers keep their ids on every pass. Below 15 degrees the settled part is empty but
    // still holds its id, and the end piece, starting at 0, draws the whole arc. The end comes
    // last so that it lies on top.
    return ZStack({settled > 0 ? arc(settled).id("settled") : EmptyView().id("settled"), end.id("end")})
        .frame(dialSide, dialSide);
}

TimerPopup::TimerPopup(TimerStore& timer)
    : timer(timer), customMinutes(State<double>::at("timerPopup.customMinutes", 20.0)) {}

std::string TimerPopup::mainButtonTitle(const TimerStore::State& state) {
    if (std::holds_alternative<TimerStore::Running>(state))
        return "Pause";
    if (std::holds_alternative<TimerStore::Idle>(state))
        return "Start";
    return "Resume";
}

// Fractions are dropped, so 5400 seconds reads "1 h" and 90 seconds "1 min"; exactly 3600 already
// counts as an hour.
std::string TimerPopup::presetTitle(double seconds) {
    if (seconds >= 3600)
        return std::to_string(static_cast<long long>(seconds / 3600)) + " h";
    return std::to_string(static_cast<long long>(seconds / 60)) + " min";
}

// Zero takes the plural: "0 focus sessions today".
std::string TimerPopup::completedText(int count) {
    return std::to_string(count) + " focus session" + (count == 1 ? "" : "s") + " today";
}

View TimerPopup::dial(Date now) const {
    const bool pomodoro = timer.mode() == TimerStore::Mode::pomodoro;
    const Color tint = timerTintColor(timer.tint());
    // The clamp keeps the arc between nothing and a full turn, whatever progress the store
    // reports.
    const double p = std::clamp(timer.progress(now), 0.0, 1.0);
    // The handlers capture the store rather than this popup, which is a small value copied into
    // the timeline's closure and need not live until a button is pressed.
    TimerStore& store = timer;
    std::vector<View> centre;
    if (pomodoro)
        centre.push_back(HStack(Alignment::center, 5,
                                {Symbol(phaseSymbol(timer.phase())), Text(TimerWidget::phaseName(timer.phase()))})
                             .font(Font::headline())
                             .foregroundStyle(tint));
    centre.push_back(Text(TimerStore::format(timer.remaining(now)))
                         .font(Font::rounded(46, Weight::light).monospacedDigits())
                         .lineLimit(1));
    if (pomodoro)
        centre.push_back(
            SessionDots{timer.sessionsPerRound(), timer.session(), timer.phase() == TimerStore::Phase::focus, 8}
                .body());
    std::vector<View> buttons{
        Button(
            mainButtonTitle(timer.state()), [&store] { store.toggle(); }, GlassChipButtonStyle(tint))
            .keyboardShortcut(KeyboardShortcut{"space", KeyModifier::none})};
    if (pomodoro)
        buttons.push_back(Button(
                              Symbol("forward.end.fill"), [&store] { store.skip(); }, GlassChipButtonStyle())
                              .help("Skip to next phase"));
    buttons.push_back(Button(
                          Symbol("arrow.counterclockwise"), [&store] { store.reset(); }, GlassChipButtonStyle())
                          .help("Reset"));
    centre.push_back(HStack(Alignment::center, 10, std::move(buttons)));
    std::vector<View> layers{Circle().stroke(Paint(Style::primary).opacity(0.1), ringLine).padding(ringInset)};
    // A quarter of the way through, the arc ends at 360 * 0.75 = 270 degrees. At the end no arc is
    // added and the faint track alone remains.
    if (p < 1)
        layers.push_back(ring(360 * (1 - p), tint));
    layers.push_back(VStack(Alignment::center, 8, std::move(centre)));
    return ZStack(std::move(layers));
}

View TimerPopup::timerSide() const {
    TimerStore& store = timer;
    std::vector<View> presets;
    // The length is captured by value, since the loop variable is gone by the time a preset is
    // pressed. Presets are in seconds, as start expects.
    for (double seconds : TimerStore::presets)
        presets.push_back(Button(
            presetTitle(seconds), [&store, seconds] { store.start(seconds); }, GlassChipButtonStyle()));
    // The handlers read the state when pressed, not the number drawn. The steps are whole minutes
    // held between 1 and 240, so dropping the fraction for the label loses nothing, and plus at
    // 240 leaves it at 240. Start converts to seconds: 20 minutes becomes 1200.
    const State<double> minutes = customMinutes;
    const int whole = static_cast<int>(*minutes);
    return VStack(Alignment::leading, 10,
                  {Text("Presets").font(Font::headline()), Grid({GridColumn::adaptive(64)}, 8, std::move(presets)),
                   Divider(),
                   HStack(Alignment::center, 8,
                          {Text(std::to_string(whole) + " min").font(Font::body().monospacedDigits()),
                           chipStepper([minutes] { minutes.set(std::min(240.0, *minutes + 1)); },
                                       [minutes] { minutes.set(std::max(1.0, *minutes - 1)); }),
                           Spacer(),
                           Button(
                               "Start", [&store, minutes] { store.start(*minutes * 60); },
                               GlassChipButtonStyle(timerTintColor(store.tint())))}),
                   Text("Plays a sound when it finishes. Click the dock timer\u2019s ring to pause or resume.")
                       .font(Font::caption())
                       .foregroundStyle(Style::secondary)
                       .maxWidth(Alignment::leading)
                       .fixedSize(false, true)});
}

// The setting is captured by reference and used on a later press, so it must outlive the row; the
// callers pass the store's static settings, never a temporary.
View TimerPopup::stepperRow(const std::string& label, const TimerStore::MinuteSetting& setting,
                            const std::string& unit) const {
    TimerStore& store = timer;
    const int value = store.minuteSetting(setting);
    // Steps beyond the setting's limits are dropped without touching the store. Otherwise the new
    // value is written first, so that settingsChanged already finds it in place.
    const auto change = [&store, &setting](int next) {
        if (next < setting.minimum || next > setting.maximum)
            return;
        store.setMinutes(setting, next);
        store.settingsChanged();
    };
    return HStack(Alignment::center, 6,
                  {Text(label)
                       .foregroundStyle(Style::secondary)
                       .lineLimit(1)
                       .minimumScaleFactor(0.8)
                       .frameWidth(72, Alignment::leading),
                   Text(std::to_string(value) + " " + unit)
                       .font(Font::body().monospacedDigits())
                       .lineLimit(1)
                       .minimumScaleFactor(0.8)
                       .frameWidth(78, Alignment::leading),
                   chipStepper([change, value] { change(value + 1); }, [change, value] { change(value - 1); })});
}

// The rows differ in label, setting and unit alone; limits and saving are left to stepperRow. The
// switch writes to the store directly.
View TimerPopup::pomodoroSide() const {
    TimerStore& store = timer;
    return VStack(
        Alignment::leading, 10,
        {Text("Pomodoro").font(Font::headline()),
         VStack(Alignment::leading, 8,
                {stepperRow("Focus", TimerStore::focusMinutesSetting, "min"),
                 stepperRow("Short break", TimerStore::shortBreakMinutesSetting, "min"),
                 stepperRow("Long break", TimerStore::longBreakMinutesSetting, "min"),
                 stepperRow("Sessions", TimerStore::sessionsSetting, "per round")}),
         Toggle("Start next phase automatically", store.autoStart(), [&store](bool on) { store.setAutoStart(on); }),
         Divider(),
         HStack(
             Alignment::center, 8,
             {HStack(Alignment::center, 5, {Symbol("checkmark.circle"), Text(completedText(store.completedToday()))}),
              Spacer()})
             .font(Font::callout())
             .foregroundStyle(Style::secondary),
         Text("A long break follows the last session of each round. Changes apply from the next phase.")
             .font(Font::caption())
             .foregroundStyle(Style::secondary)
             .maxWidth(Alignment::leading)
             .fixedSize(false, true)});
}

View TimerPopup::body() const {
    // Every change the store announces (a start, a pause, a phase that ends)
    // draws the popup again; while the timer runs, the dial moves once a second,
    // just after each whole second left begins, when its digits change.
    observeSignal(timer.didChange);
    // The closure takes a copy because it may run after this object is gone; the copy's reference
    // still leads to the same store.
    const TimerPopup popup = *this;
    return VStack(
        Alignment::center, 14, {timerTimeline(timer, [popup](Date now) {
            // The mode is read inside the closure, so the right-hand column follows a change of
            // mode on the next pass.
            return HStack(Alignment::center, 28,
                          {popup.dial(now).frame(dialSide, dialSide),
                           popup.timer.mode() == TimerStore::Mode::pomodoro ? popup.pomodoroSide() : popup.timerSide()})
                .frame(Frame{.maxHeight = infinity});
        })});
}

} // namespace harbex
