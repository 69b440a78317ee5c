/*
 * Words the time between two dates in short English through ICU. clipHeaderAge answers for the
 * first half minute itself and passes longer ages to clipRelativeAge, which picks the unit and the
 * count.
 */
#include "Widgets/Clipboard/ClipAge.h"

#include <cmath>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace harbex {

std::string clipRelativeAge(Date date, Date now) {
    // A date later than now counts as age zero.
    double age = std::max(0.0, now - date);
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static const Step steps[] = {
        {365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH}, {7 * 86400.0, UDAT_REL_UNIT_WEEK},
        {86400.0, UDAT_REL_UNIT_DAY},        {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE},
    };
    double count = std::floor(age);
    auto unit = UDAT_REL_UNIT_SECOND;
    // Largest unit first, so the first fit wins: 5400 seconds skip the day, reach the hour and
    // round down to 1.
    for (const auto& step : steps) {
        if (age >= step.seconds) {
            count = std::floor(age / step.seconds);
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale("en_US"), nullptr, UDAT_STYLE_SHORT,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    // ICU reads a negative number as the past.
    formatter.formatNumeric(-count, unit, text, status);
    if (U_FAILURE(status))
        return {};
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::string clipHeaderAge(Date date, Date now) {
    return now - date < 30 ? std::string("now") : clipRelativeAge(date, now);
}

} // namespace harbex
