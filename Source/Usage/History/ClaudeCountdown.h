#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// The short texts shown next to a plan-limit window.
struct ClaudeCountdown {
    // "45m", "3h 05m", "2d", "2d 3h"; nothing once the time has come.
    static std::optional<std::string> remaining(Date until, Date from);

    // "today at 14:30", "tomorrow at 9:00 AM", "Friday at …", "Friday 19 Dec at …",
    // in the calendar's time zone and the locale's conventions.
    static std::string resetDay(Date date, Date from, const Calendar& calendar, std::string_view locale);
};

} // namespace harbex
