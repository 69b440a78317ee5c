#pragma once

#include "UI/State.h"
#include "UI/View.h"
#include "Widgets/Clock/TimerStore.h"

#include <string>

namespace harbex {

// The timer and Pomodoro popup: a large dial with the time left and its
// controls, beside the timer's presets and custom length or the Pomodoro
// settings. Only the custom length being edited is its own; the rest is the store's.
struct TimerPopup {
    TimerStore& timer;
    ui::State<double> customMinutes; // 20 whenever the content is created anew

    explicit TimerPopup(TimerStore& timer);

    ui::View body() const;
    ui::View dial(Date now) const;
    // The dial's ring of the time left, from 12 o'clock to `endDegrees` clockwise. It looks
    // like one arc; as its end moves each second, only a small window around the end changes.
    static ui::View ring(double endDegrees, Color tint);
    ui::View timerSide() const;
    ui::View pomodoroSide() const;
    ui::View stepperRow(const std::string& label, const TimerStore::MinuteSetting& setting,
                        const std::string& unit) const;

    // "Pause" while running, "Start" while idle, "Resume" when paused or finished.
    static std::string mainButtonTitle(const TimerStore::State& state);
    // "25 min", "1 h".
    static std::string presetTitle(double seconds);
    // "1 focus session today", "3 focus sessions today".
    static std::string completedText(int count);
};

} // namespace harbex
