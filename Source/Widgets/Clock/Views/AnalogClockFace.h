#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"

namespace harbex {

// A small analog clock: a faint dial, twelve ticks, hour and minute hands, an
// optional seconds hand and an orange centre dot. Line widths are absolute, so
// a tiny world-clock face has hands as wide as the main face.
struct AnalogClockFace {
    Date date;
    TimeZone timeZone;
    bool showsSeconds = true;

    // The angles of the hands in radians, clockwise from twelve o'clock.
    struct Angles {
        double hour = 0, minute = 0, second = 0;
    };
    Angles angles() const;

    // The face filling `frame`; ticks and hands use the radius of the shorter side.
    ui::View body(Size frame) const;
};

} // namespace harbex
