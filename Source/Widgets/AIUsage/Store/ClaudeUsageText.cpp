/*
 * Builds the display strings of the usage views from plain values, with ICU doing the
 * locale-dependent dates and currency. Text enters ICU through utf16() and comes back through
 * utf8(), and each ICU formatter is opened and closed within one call, so nothing is shared
 * between calls. When ICU fails, dates become empty strings and money falls back to the currency
 * code with a plain number. Token counts, percentages and plan names are formatted without the
 * locale.
 */
#include "Widgets/AIUsage/Store/ClaudeUsageText.h"

#include "Usage/History/ClaudeCountdown.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

namespace harbex::ClaudeUsageText {

namespace {

std::u16string utf16(std::string_view text) {
    // UTF-16 never needs more units than UTF-8 has bytes, so this size always suffices, with one
    // more for the terminator.
    std::u16string result(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return result;
}

std::string utf8(const UChar* text, int32_t length) {
    // One UTF-16 unit becomes at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units. The extra byte holds the terminator.
    std::string result(static_cast<std::size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &written, text, length, &status);
    result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(written) : 0);
    return result;
}

// A date in the calendar's zone with the locale's styles.
std::string formatDate(Date date, UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, std::string_view locale,
                       const Calendar& calendar) {
    // A string_view need not end in a null character, which ICU expects of a locale name, hence
    // the copy.
    const std::string localeID(locale);
    const std::u16string zone = utf16(calendar.timeZone().identifier());
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* formatter =
        udat_open(timeStyle, dateStyle, localeID.c_str(), reinterpret_cast<const UChar*>(zone.data()),
                  static_cast<int32_t>(zone.size()), nullptr, 0, &status);
    if (U_FAILURE(status) || !formatter) {
        if (formatter)
            udat_close(formatter);
        return {};
    }
    UChar buffer[256];
    // ICU counts dates in milliseconds. A text longer than the buffer sets a failure status, so it
    // gives an empty string, not a cut one.
    const int32_t length = udat_format(formatter, date.secondsSince1970 * 1000.0, buffer, 256, nullptr, &status);
    udat_close(formatter);
    return U_SUCCESS(status) ? utf8(buffer, std::min(length, 256)) : std::string();
}

std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// LANG=C (or POSIX, or none) leaves ICU on its POSIX or root locale, whose
// currency pattern reads "$ 26.80"; such a user reads amounts as in English.
std::string currencyLocale(std::string_view locale) {
    std::string id(locale);
    // The lowered copy serves only the comparison; the locale is returned as it was given.
    // tolower() takes an unsigned char because a negative value would be undefined.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (id.empty() || id == "c" || id == "posix" || id == "root" || id.starts_with("en_us_posix") ||
        id.starts_with("c.") || id.starts_with("c@"))
        return "en_US";
    return std::string(locale);
}

} // namespace

std::string currentLocale() { return uloc_getDefault(); }

std::string ago(Date date, Date now, std::string_view locale, const Calendar& calendar) {
    // Whole minutes, cut toward zero: 59 s gives 0 and so "just now", 119 s gives 1.
    const double minutes = std::trunc(now.secondsSince(date) / 60);
    // Written as a negation so that a NaN difference also ends here, before the cast to an
    // integer.
    if (!(minutes >= 1))
        return "just now";
    const auto m = static_cast<long long>(minutes);
    // 59 minutes stays in minutes, 200 gives "3 h ago" and 1439 gives "23 h ago"; 1440 moves on to
    // the date.
    if (m < 60)
        return std::to_string(m) + " min ago";
    if (m < 1440)
        return std::to_string(m / 60) + " h ago";
    return formatDate(date, UDAT_SHORT, UDAT_MEDIUM, locale, calendar);
}

std::string longDateTime(Date date, std::string_view locale, const Calendar& calendar) {
    return formatDate(date, UDAT_SHORT, UDAT_LONG, locale, calendar);
}

std::string money(double amount, const std::string& currency, int fractionDigits, std::string_view locale) {
    const std::string localeID = currencyLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* formatter = unum_open(UNUM_CURRENCY, nullptr, 0, localeID.c_str(), nullptr, &status);
    if (U_FAILURE(status) || !formatter) {
        if (formatter)
            unum_close(formatter);
        // The fallback ignores fractionDigits and the locale: 1.5 in USD reads "USD 1.50".
        return currency + " " + printed("%.2f", amount);
    }
    const std::u16string code = utf16(currency);
    // A failure here stays in status, and ICU functions do nothing once it is set, so the check
    // after formatting covers this call too.
    unum_setTextAttribute(formatter, UNUM_CURRENCY_CODE, reinterpret_cast<const UChar*>(code.data()),
                          static_cast<int32_t>(code.size()), &status);
    unum_setAttribute(formatter, UNUM_MIN_FRACTION_DIGITS, fractionDigits);
    unum_setAttribute(formatter, UNUM_MAX_FRACTION_DIGITS, fractionDigits);
    UChar buffer[128];
    const int32_t length = unum_formatDouble(formatter, amount, buffer, 128, nullptr, &status);
    unum_close(formatter);
    return U_SUCCESS(status) ? utf8(buffer, std::min(length, 128)) : currency + " " + printed("%.2f", amount);
}

std::string cost(double dollars, std::string_view locale) {
    // Without this, 0.004 would be rounded to a zero amount. Zero itself and negative amounts go
    // on to money().
    if (dollars > 0 && dollars < 0.01)
        return "<$0.01";
    return money(dollars, "USD", 2, locale);
}

std::string clockTime(Date date, Date now, bool showDay, std::string_view locale, const Calendar& calendar) {
    // The time alone is enough only for today; another day is named even when showDay is false, or
    // the time would be ambiguous.
    if (!showDay && calendar.isSameDay(date, now))
        return formatDate(date, UDAT_SHORT, UDAT_NONE, locale, calendar);
    std::string text = ClaudeCountdown::resetDay(date, now, calendar, locale);
    // Only ASCII first letters change case ("today", "tomorrow", English weekdays);
    // other scripts keep their own form.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string resetText(const UsageResetState& state, Date now, bool showDay, std::string_view locale,
                      const Calendar& calendar) {
    using Case = UsageResetState::Case;
    // These two states are answered first, so the date is read only for exact and estimated
    // resets.
    if (state.kind == Case::notStarted)
        return "Starts with your next request";
    if (state.kind == Case::unknown)
        return "Waiting for reset data";
    if (now < state.date) {
        // When no remaining time comes back, control falls through to the text for a reset that
        // has passed.
        if (const auto remaining = ClaudeCountdown::remaining(state.date, now)) {
            const std::string approximately = state.kind == Case::estimated ? "≈ " : "";
            return "Resets in " + approximately + *remaining + "\n" + approximately +
                   clockTime(state.date, now, showDay, locale, calendar);
        }
    }
    return "Reset · starts with your next request";
}

std::string tokens(std::int64_t count) {
    // Negative counts also leave here, printed as they are.
    if (count < 1000)
        return std::to_string(count);
    const double n = static_cast<double>(count);
    // Each unit is taken only when its rounded text stays below the next unit.
    if (const std::string text = printed("%.0f", n / 1e3); std::strtod(text.c_str(), nullptr) < 1000)
        return text + "K";
    // 999,500 rounds to "1000" in thousands, is refused there and becomes "1.0M" here. 99,960,000
    // would read "100.0", so the next step writes it as "100M".
    if (const std::string text = printed("%.1f", n / 1e6); std::strtod(text.c_str(), nullptr) < 100)
        return text + "M";
    if (const std::string text = printed("%.0f", n / 1e6); std::strtod(text.c_str(), nullptr) < 1000)
        return text + "M";
    // The last unit has no upper limit; 999,600,000 arrives here because it rounds to "1000"
    // millions, and reads "1.0B".
    return printed("%.1f", n / 1e9) + "B";
}

std::string percent(double fraction) {
    const double hundred = 100 * fraction;
    // 0.004 is 0.4 percent and reads "<1%", where rounding would show 0%.
    if (hundred > 0 && hundred < 1)
        return "<1%";
    // NaN fails both comparisons above and infinity the second; neither may reach the integer
    // cast, whose result would be undefined.
    if (!std::isfinite(hundred))
        return "0%";
    return std::to_string(static_cast<long long>(std::round(hundred))) + "%";
}

std::string oneLine(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += " · ";
        else
            result += c;
    }
    return result;
}

} // namespace harbex::ClaudeUsageText

namespace harbex::ClaudeUsageText {

std::optional<std::string> planName(const std::string& raw) {
    std::string words;
    std::string word;
    // Ends the current word: "max" becomes "Max", "PRO" becomes "Pro", and "20x" keeps its form
    // because a digit comes first. Only ASCII letters change, so the bytes of other UTF-8
    // characters stay intact.
    auto flush = [&] {
        // Skipping empty words makes a run of separators count as one and drops those at either
        // end.
        if (word.empty())
            return;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            if (i == 0 && c >= 'a' && c <= 'z')
                word[i] = static_cast<char>(c - 'a' + 'A');
            else if (i > 0 && c >= 'A' && c <= 'Z')
                word[i] = static_cast<char>(c - 'A' + 'a');
        }
        words += (words.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : raw) {
        if (c == ' ' || c == '_' || c == '\t' || c == '\n' || c == '\r')
            flush();
        else
            word += c;
    }
    // The last word has no separator after it, so it is added here.
    flush();
    if (words.empty())
        return std::nullopt;
    return words;
}

} // namespace harbex::ClaudeUsageText
