#pragma once

#include "Foundation/Color.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Clock/TimerStore.h"

namespace harbex {

// The timer tile: a ring of the run's progress in the mode's tint, the time
// left and the status line.
struct TimerTile {
    Size size;
    Date now;
    const TimerStore& store;

    ui::View body() const;
};

Color timerTintColor(TimerStore::Tint tint);

} // namespace harbex
