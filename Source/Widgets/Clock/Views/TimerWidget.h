#pragma once

#include "Foundation/Color.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Clock/ClockLayout.h"
#include "Widgets/Clock/TimerStore.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// The timer's and the Pomodoro's tile on the dock: a ring of the time left,
// the time and the status line, and where the tile is long enough its quick
// controls. The ring itself takes clicks and starts, pauses or resumes; every
// other control calls one operation of the store. The tile keeps nothing: all
// it shows is read from the store at the moment drawn.
struct TimerWidget {
    TimerStore& timer;
    Size size;

    // The tile, drawn again once a second from the clock the popup reads too.
    ui::View body() const;
    // The tile as it stands at `now`.
    ui::View at(Date now) const;

    ui::View tall(Date now) const;
    ui::View wide(Date now) const;
    ui::View mediumEnd(bool pomodoro, Date now, double u) const;
    ui::View largeMiddle(bool pomodoro, double u) const;
    static ui::View chip(const std::optional<std::string>& title, const std::optional<std::string>& symbol, double u,
                         std::function<void()> action);

    // The ring: the track, the arc of the time left from the top clockwise,
    // and the play, pause or bell image (or the minutes left) in its centre.
    ui::View ring(Date now, double lineWidth, double side, double centreSize, bool minutesInside) const;
    ui::View timeText(Date now, double points) const;
    ui::View statusText(double points) const;

    // 1 or 0.55 on odd and even whole seconds (since 2001) while finished, else 1.
    static double blink(const TimerStore& timer, Date now);
    // "Focus", "Short Break", "Long Break".
    static const char* phaseName(TimerStore::Phase phase);
};

// The sessions of a Pomodoro round: done ones red, the one in focus faint with
// a red ring, the rest faint.
struct SessionDots {
    int total = 4;
    int current = 1;
    bool inFocus = true;
    double size = 8; // points, one dot's diameter

    ui::View body() const;
};

Color timerTintColor(TimerStore::Tint tint);

// How long after a whole second of the remaining time a running timer is drawn:
// a wake a hair early would otherwise still show the second before.
inline constexpr double timerDigitsLag = 0.01; // seconds

// A timer's view drawn again just after each whole second left begins while it
// runs, and on each whole second while it blinks finished, at `content`'s date.
// The tile and the popup both draw through it, on the main queue's clock, so
// that the two never show different seconds whatever the scene's frame clock
// reads.
ui::View timerTimeline(const TimerStore& timer, const std::function<ui::View(Date now)>& content);

// The timer's card on the dock: drawn again at once when the store announces a
// change, and on the timeline above.
ui::View timerCard(Size size, TimerStore& store);

} // namespace harbex
