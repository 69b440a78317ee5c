#pragma once

#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Framework/FormSection.h"

#include <string>

namespace harbex {

// The "Pomodoro" section of a Pomodoro widget's settings: the phases' lengths,
// the sessions of a round and whether the next phase starts by itself, all on
// the Pomodoro store, which keeps them in the user defaults.
struct PomodoroOptions {
    TimerStore& timer;

    FormSection body() const;
    ui::View stepperRow(const std::string& label, const TimerStore::MinuteSetting& setting,
                        const std::string& unit) const;
};

} // namespace harbex
