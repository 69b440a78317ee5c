/*
 * Runs a countdown, either as a plain timer or as a cycle of focus phases and breaks. The current
 * state is one of idle, running, paused or finished; run stores the moment of the end and
 * schedules a single task for it, and the time left is worked out from that moment when asked,
 * without ticking. When the task fires, finished either stops there or lets advance choose the
 * next phase. Code that leaves the running state early must cancel the pending task first.
 */
#include "Widgets/Clock/TimerStore.h"

#include "Platform/SystemSounds.h"
#include "Widgets/Clock/ClockTime.h"

#include <algorithm>

namespace harbex {

TimerStore& TimerStore::timer() {
    static TimerStore store(Mode::timer, Environment{UserDefaults::standard(), &SystemSounds::shared()});
    return store;
}

TimerStore& TimerStore::pomodoro() {
    static TimerStore store(Mode::pomodoro, Environment{UserDefaults::standard(), &SystemSounds::shared()});
    return store;
}

// Starting with today's date makes the first finished session count from 0 without a day change.
TimerStore::TimerStore(Mode mode, Environment environment) : environment(std::move(environment)), mode_(mode) {
    completedDay = startOfToday();
    if (mode_ == Mode::pomodoro)
        duration_ = phaseLength(Phase::focus);
}

TimerStore::~TimerStore() { finishTask.cancel(); }

Date TimerStore::startOfToday() const { return Calendar(environment.timeZone()).startOfDay(now()); }

// With a range of 1 to 60, a stored 500 gives 60; a missing key gives the setting's default.
int TimerStore::minutes(const MinuteSetting& setting) const {
    // A hand-edited value could make minutes × 60 overflow; the steppers'
    // range is what the rest of the engine expects.
    const auto& defaults = *environment.defaults;
    const std::int64_t value = defaults.contains(setting.key) ? defaults.integer(setting.key) : setting.defaultValue;
    return static_cast<int>(std::clamp(value, setting.minimum, setting.maximum));
}

// Counts as on until the user has stored a choice.
bool TimerStore::autoStart() const {
    const auto& defaults = *environment.defaults;
    return WidgetSettings::pomodoroAutoStart.isStored(defaults) ? WidgetSettings::pomodoroAutoStart.boolValue(defaults)
                                                                : true;
}

// Leaves duration_ alone; settingsChanged is what applies a new length to an idle phase.
void TimerStore::setMinutes(const MinuteSetting& setting, int value) {
    environment.defaults->set(setting.key,
                              PlistValue(std::clamp<std::int64_t>(value, setting.minimum, setting.maximum)));
    changed();
}

void TimerStore::setAutoStart(bool on) {
    WidgetSettings::pomodoroAutoStart.set(*environment.defaults, PlistValue(on));
    changed();
}

// Comparing days on reading gives 0 after midnight even though completed_ is only reset when the
// next session ends.
int TimerStore::completedToday() const { return completedDay == startOfToday() ? completed_ : 0; }

double TimerStore::phaseLength(Phase phase) const {
    switch (phase) {
    case Phase::focus: return focusMinutes() * 60.0;
    case Phase::shortBreak: return shortBreakMinutes() * 60.0;
    case Phase::longBreak: return longBreakMinutes() * 60.0;
    }
    return focusMinutes() * 60.0;
}

// While running, an end at 100 asked at 70 gives 30, and any later moment than the end gives 0.
// Idle gives the full length.
double TimerStore::remaining(Date at) const {
    return std::visit(
        [&](const auto& state) -> double {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, Running>)
                return std::max(0.0, state.endsAt - at);
            else if constexpr (std::is_same_v<S, Paused>)
                return state.remaining;
            else if constexpr (std::is_same_v<S, Finished>)
                return 0.0;
            else
                return duration_;
        },
        state_);
}

// With a duration of 300 and 75 left this gives 0.75. The first test also keeps the division away
// from zero.
double TimerStore::progress(Date at) const {
    if (!(duration_ > 0))
        return 0;
    if (std::holds_alternative<Finished>(state_))
        return 1;
    if (std::holds_alternative<Idle>(state_))
        return 0;
    return 1 - remaining(at) / duration_;
}

std::string TimerStore::statusText() const {
    // A pomodoro shows its phase whatever the state, so "Paused" and "Done" appear for the plain
    // timer only.
    if (mode_ == Mode::pomodoro) {
        switch (phase_) {
        case Phase::focus: return "Focus " + std::to_string(session_) + " of " + std::to_string(sessionsPerRound());
        case Phase::shortBreak: return "Short Break";
        case Phase::longBreak: return "Long Break";
        }
    }
    if (std::holds_alternative<Running>(state_))
        return "Timer";
    if (std::holds_alternative<Paused>(state_))
        return "Paused";
    if (std::holds_alternative<Finished>(state_))
        return "Done";
    return "Set timer";
}

TimerStore::Tint TimerStore::tint() const {
    if (mode_ == Mode::timer)
        return Tint::orange;
    switch (phase_) {
    case Phase::focus: return Tint::red;
    case Phase::shortBreak: return Tint::green;
    case Phase::longBreak: return Tint::teal;
    }
    return Tint::red;
}

void TimerStore::toggle() {
    if (std::holds_alternative<Running>(state_))
        pause();
    else if (auto* paused = std::get_if<Paused>(&state_))
        run(paused->remaining);
    else if (std::holds_alternative<Finished>(state_)) {
        // phase_ still names the phase that ended, so advance moves on from it; a plain timer
        // repeats its last duration.
        if (mode_ == Mode::pomodoro)
            advance(true);
        else
            run(duration_);
    } else
        run(duration_);
}

void TimerStore::start(double seconds) {
    if (mode_ != Mode::timer)
        return;
    // Kept as the whole length that progress divides by and that a later toggle repeats.
    duration_ = seconds;
    run(seconds);
}

void TimerStore::pause() {
    auto* running = std::get_if<Running>(&state_);
    if (!running)
        return;
    // Otherwise the pending task would finish the countdown while it is paused.
    cancelWait();
    // The end may have passed before its task got to run, hence the floor of 0.
    state_ = Paused{std::max(0.0, running->endsAt - now())};
    changed();
}

// A plain timer keeps its chosen length, or gets 300 seconds if that is not positive. The count of
// completed sessions is left as it is.
void TimerStore::reset() {
    cancelWait();
    state_ = Idle{};
    if (mode_ == Mode::pomodoro) {
        phase_ = Phase::focus;
        session_ = 1;
        duration_ = phaseLength(Phase::focus);
    } else if (duration_ <= 0) {
        duration_ = 300;
    }
    changed();
}

void TimerStore::skip() {
    if (mode_ != Mode::pomodoro)
        return;
    // Read before advance replaces the state: a running cycle keeps running, while a paused or
    // idle one starts only with auto-start on. A skipped focus phase is not counted.
    const bool wasRunning = std::holds_alternative<Running>(state_);
    cancelWait();
    advance(wasRunning || autoStart());
}

void TimerStore::settingsChanged() {
    // A phase under way keeps the length it began with, so its progress doesn't jump.
    if (mode_ != Mode::pomodoro || !std::holds_alternative<Idle>(state_))
        return;
    duration_ = phaseLength(phase_);
    changed();
}

void TimerStore::cancelWait() {
    finishTask.cancel();
    finishTask = {};
}

// `seconds` is a copy because toggle passes a field of the Paused state that is replaced here. An
// earlier wait is cancelled first, or it would end the new run too soon.
void TimerStore::run(double seconds) {
    cancelWait();
    state_ = Running{now() + seconds};
    // The task goes with the engine: the destructor cancels it.
    finishTask = MainQueue::shared().postAfter(std::max(0.0, seconds), [this] { finished(); });
    changed();
}

// With two sessions per round: focus 1, short break, focus 2, long break, then focus 1 again. The
// session number rises when a short break ends, not when the focus phase does.
void TimerStore::advance(bool startNext) {
    Phase next = Phase::focus;
    switch (phase_) {
    // Testing with "less than" still leads to the long break if the setting was lowered below the
    // current session.
    case Phase::focus: next = session_ < sessionsPerRound() ? Phase::shortBreak : Phase::longBreak; break;
    case Phase::shortBreak:
        ++session_;
        next = Phase::focus;
        break;
    case Phase::longBreak:
        session_ = 1;
        next = Phase::focus;
        break;
    }
    phase_ = next;
    duration_ = phaseLength(next);
    if (startNext)
        run(duration_);
    else {
        state_ = Idle{};
        changed();
    }
}

void TimerStore::finished() {
    finishTask = {};
    if (mode_ == Mode::timer) {
        state_ = Finished{now()};
        changed();
        chime();
        return;
    }
    // Remembered now because advance changes phase_.
    const bool focusEnded = phase_ == Phase::focus;
    if (focusEnded)
        countCompletedSession();
    if (environment.sounds)
        environment.sounds->play(focusEnded ? "Glass" : "Hero");
    if (autoStart())
        advance(true);
    else {
        // Without auto-start the ended phase stays current until toggle or skip moves on.
        state_ = Finished{now()};
        changed();
    }
}

void TimerStore::chime() {
    // Three plays 0.7 s apart, on their own: a new run or a reset does not stop them.
    SystemSounds* sounds = environment.sounds;
    if (!sounds)
        return;
    // Captures only the sounds pointer, so the later plays never touch the engine, but the sounds
    // object must outlive them.
    auto play = [sounds] { sounds->play("Glass"); };
    play();
    MainQueue::shared().postAfter(0.7, play);
    MainQueue::shared().postAfter(1.4, play);
}

// After 3 sessions yesterday, the first one today resets to 0 and then counts 1; a session that
// crosses midnight belongs to the day it ends.
void TimerStore::countCompletedSession() {
    const Date today = startOfToday();
    if (today != completedDay) {
        completedDay = today;
        completed_ = 0;
    }
    ++completed_;
}

// Rounds up, so 59.2 gives "1:00" and "0:00" appears only when no time is left.
std::string TimerStore::format(double seconds) { return ClockTime::format(seconds); }

} // namespace harbex
