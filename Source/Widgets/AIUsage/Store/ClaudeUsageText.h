#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Usage/Providers/UsageResetState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// The short texts of every AI-usage view: relative times, amounts of money,
// reset clock times and reset texts, token counts and shares. Pure; the
// locale and calendar are the user's unless a caller (a test) names others.
namespace ClaudeUsageText {

// The user's locale as ICU names it ("en_US").
std::string currentLocale();

// "just now", "12 min ago", "3 h ago", or from 24 hours on the date itself
// (abbreviated date, short time). Dates in the future are "just now".
std::string ago(Date date, Date now, std::string_view locale = currentLocale(),
                const Calendar& calendar = Calendar::current());

// "<$0.01" for an amount above 0 and below a cent, else US dollars with two
// fraction digits in the locale's form (0 is the locale's zero amount).
std::string cost(double dollars, std::string_view locale = currentLocale());

// An amount in a currency with exactly `fractionDigits` digits after the separator.
std::string money(double amount, const std::string& currency, int fractionDigits,
                  std::string_view locale = currentLocale());

// The reset's clock time; with the day ("Today at …", "Tomorrow at …",
// "Friday at …") when asked or when it is not today.
std::string clockTime(Date date, Date now, bool showDay, std::string_view locale = currentLocale(),
                      const Calendar& calendar = Calendar::current());

// "Resets in 2h 05m\n15:30", "≈ " before both lines of an estimated reset,
// "Starts with your next request", "Waiting for reset data", or
// "Reset · starts with your next request" once the moment has passed.
std::string resetText(const UsageResetState& state, Date now, bool showDay, std::string_view locale = currentLocale(),
                      const Calendar& calendar = Calendar::current());

// 999, "2K", "12.3M", "250M", "1.2B". The unit is chosen after rounding, so a
// count that rounds up to the next unit is written in that unit ("1.0M").
std::string tokens(std::int64_t count);

// "<1%" for a share above 0 and below one percent, else the whole percent,
// halves away from zero.
std::string percent(double fraction);

// The line break of a two-line text replaced by " · ".
std::string oneLine(const std::string& text);

} // namespace ClaudeUsageText

} // namespace harbex

namespace harbex::ClaudeUsageText {

// A plan as the service names it ("max_20x", "PRO") in words: trimmed,
// underscores as spaces, each word capitalised ("Max 20x", "Pro"); nothing when empty.
std::optional<std::string> planName(const std::string& raw);

} // namespace harbex::ClaudeUsageText

namespace harbex::ClaudeUsageText {

// The long date and short time of the locale ("17 December 2026 at 14:30").
std::string longDateTime(Date date, std::string_view locale = currentLocale(),
                         const Calendar& calendar = Calendar::current());

} // namespace harbex::ClaudeUsageText
