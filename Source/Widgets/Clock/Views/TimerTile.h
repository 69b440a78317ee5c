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

// How long after a whole second of the remaining time a running timer is drawn:
// a wake a hair early would otherwise still show the second before.
inline constexpr double timerDigitsLag = 0.01; // seconds

// The timer's card on the dock: drawn again at once when the store announces a
// change, and while it runs just after each whole second left begins, as its
// popup's dial is, so that the two never show different seconds.
ui::View timerCard(Size size, const TimerStore& store);

} // namespace harbex
