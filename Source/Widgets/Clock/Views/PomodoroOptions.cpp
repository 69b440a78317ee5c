/*
 * Builds the form section that edits the Pomodoro lengths and the automatic start. Rows read their
 * values from the store while being built and write back through it, and body observes the store's
 * signal so that the section is drawn again with fresh values.
 */
#include "Widgets/Clock/Views/PomodoroOptions.h"

#include "Widgets/Framework/StoreObservation.h"

namespace harbex {

using namespace ui;

// The buttons step from the value read when the row was built. The closures keep references to the
// store and the setting, so both must outlive the row.
View PomodoroOptions::stepperRow(const std::string& label, const TimerStore::MinuteSetting& setting,
                                 const std::string& unit) const {
    TimerStore& store = timer;
    const int value = store.minuteSetting(setting);
    // The store applies a new length at once to an idle timer's current phase.
    const auto change = [&store, &setting](int next) {
        // A step past either end is dropped: at the maximum, value + 1 changes nothing and sends
        // no settingsChanged.
        if (next < setting.minimum || next > setting.maximum)
            return;
        store.setMinutes(setting, next);
        store.settingsChanged();
    };
    // An empty unit leaves the bare number, without a trailing space.
    const std::string shown = unit.empty() ? std::to_string(value) : std::to_string(value) + " " + unit;
    return HStack(Alignment::center, 8,
                  {Text(label).lineLimit(1).layoutPriority(1), Spacer(),
                   Text(shown).font(Font::body().monospacedDigits()).foregroundStyle(Style::secondary).lineLimit(1),
                   Stepper(
                       "", [change, value] { change(value + 1); }, [change, value] { change(value - 1); })
                       .testId(std::string("options.pomodoro.") + setting.key)});
}

FormSection PomodoroOptions::body() const {
    observeSignal(timer.didChange);
    TimerStore& store = timer;
    FormSection section{"Pomodoro"};
    section.testId = "options.pomodoro";
    section.rows = {
        stepperRow("Focus", TimerStore::focusMinutesSetting, "min"),
        stepperRow("Short break", TimerStore::shortBreakMinutesSetting, "min"),
        stepperRow("Long break", TimerStore::longBreakMinutesSetting, "min"),
        stepperRow("Sessions per round", TimerStore::sessionsSetting, ""),
        // The switch takes effect when a phase ends: nothing to apply now.
        Toggle("Start next phase automatically", store.autoStart(), [&store](bool on) { store.setAutoStart(on); }),
    };
    return section;
}

} // namespace harbex
