/*
 * Fixes the exact wording of ages, costs, clock times, reset states, token counts, percentages and
 * plan names. The texts that show a time take the moment, the locale and the calendar as
 * arguments, and the tests pass a fixed now, a named locale and UTC, so the machine's own settings
 * do not change the results.
 */
#include "Widgets/AIUsage/Store/ClaudeUsageText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace harbex;
namespace Text = ClaudeUsageText;

namespace usagetexttests {

const Date now(1797811200.0); // 2026-12-21 00:00:00 UTC, a Monday
const Calendar utc(TimeZone::utc());

TEST(UsageTexts, AgoCountsWholeMinutesAndHoursThenGivesTheDate) {
    struct Row {
        double secondsAgo;
        std::string expected;
    };
    // Units are cut down, not rounded: 3599 s is 59 min, and 86340 s, a minute short of a day, is
    // 23 h. A time in the future, as with -300, reads as just now.
    const Row rows[] = {
        {30, "just now"},     {-300, "just now"}, {59.9, "just now"},  {60, "1 min ago"},
        {3599, "59 min ago"}, {3600, "1 h ago"},  {86340, "23 h ago"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Text::ago(now + -row.secondsAgo, now, "en_GB", utc), row.expected) << row.secondsAgo;
    const std::string day = Text::ago(now + -86400, now, "en_GB", utc);
    EXPECT_NE(day.find("20 Dec 2026"), std::string::npos) << day;
    EXPECT_NE(day.find("00:00"), std::string::npos) << day;
}

TEST(UsageTexts, CostHasTwoFractionDigitsInTheLocalesFormAndAFloorBelowACent) {
    // 0.004 would round to $0.00 and look free, so it gets the floor text. A true zero keeps
    // $0.00.
    EXPECT_EQ(Text::cost(0.004, "en_US"), "<$0.01");
    EXPECT_EQ(Text::cost(0, "en_US"), "$0.00");
    EXPECT_EQ(Text::cost(0.01, "en_US"), "$0.01");
    EXPECT_EQ(Text::cost(12, "en_US"), "$12.00");
    const std::string german = Text::cost(0, "de_DE");
    // The amount must come first and use a comma. Where the sign stands after it, and with which
    // kind of space, is left open.
    EXPECT_EQ(german.find("0,00"), 0u) << german;
    EXPECT_NE(german.find("$"), std::string::npos) << german;
}

TEST(UsageTexts, MoneyUsesTheCreditsCurrencyAndExponent) {
    // The amount is already in whole units of the currency, and the exponent only sets the number
    // of decimals: 50 with exponent 2 is $50.00, not $0.50.
    EXPECT_EQ(Text::money(5, "USD", 0, "en_US"), "$5");
    EXPECT_EQ(Text::money(1.25, "EUR", 2, "en_US"), "€1.25");
    EXPECT_EQ(Text::money(50, "USD", 2, "en_US"), "$50.00");
    // LANG=C and POSIX give ICU its POSIX locale, whose currency pattern puts a space after the sign.
    for (const char* posix : {"en_US_POSIX", "c", "C", "", "root"}) {
        EXPECT_EQ(Text::money(26.8, "USD", 2, posix), "$26.80") << '"' << posix << '"';
        EXPECT_EQ(Text::cost(26.8, posix), "$26.80") << '"' << posix << '"';
    }
}

TEST(UsageTexts, ClockTimeShowsTheDayWhenAskedOrWhenItIsNotToday) {
    const Date later = now + 5400; // 01:30 today
    EXPECT_EQ(Text::clockTime(later, now, false, "en_GB", utc), "01:30");
    EXPECT_EQ(Text::clockTime(later, now, true, "en_GB", utc), "Today at 01:30");
    // The day appears although showDay is false, because 01:30 alone would be taken for today.
    EXPECT_EQ(Text::clockTime(now + 86400 + 5400, now, false, "en_GB", utc), "Tomorrow at 01:30");
    // Three days after Monday is near enough for the weekday's name; the moment ten days ahead
    // must show its date instead.
    EXPECT_EQ(Text::clockTime(now + 3 * 86400, now, true, "en_GB", utc), "Thursday at 00:00");
    const std::string far = Text::clockTime(now + 10 * 86400, now, true, "en_GB", utc);
    EXPECT_NE(far.find("31 Dec"), std::string::npos) << far;
}

TEST(UsageTexts, ResetTextForEveryResetState) {
    struct Row {
        const char* name;
        UsageResetState state;
        bool showDay;
        std::string expected;
    };
    // 5400 s after midnight is 1h 30m away and 01:30 on the clock. An estimated reset marks both
    // the duration and the time with ≈. A reset exactly at now already counts as passed.
    const Row rows[] = {
        {"not started", UsageResetState::notStarted(), false, "Starts with your next request"},
        {"unknown", UsageResetState::unknown(), false, "Waiting for reset data"},
        {"exact", UsageResetState::exact(now + 5400), false, "Resets in 1h 30m\n01:30"},
        {"exact with the day", UsageResetState::exact(now + 5400), true, "Resets in 1h 30m\nToday at 01:30"},
        {"estimated", UsageResetState::estimated(now + 5400), false, "Resets in ≈ 1h 30m\n≈ 01:30"},
        {"passed", UsageResetState::exact(now + -1), false, "Reset · starts with your next request"},
        {"at the moment", UsageResetState::estimated(now), true, "Reset · starts with your next request"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Text::resetText(row.state, now, row.showDay, "en_GB", utc), row.expected) << row.name;
}

TEST(UsageTexts, TokensChooseTheirUnitAfterRounding) {
    struct Row {
        std::int64_t count;
        std::string expected;
    };
    // One decimal is kept from 1M up to 100M and dropped above. The unit is chosen from the
    // rounded number: 99'950'000 would round to 100.0M and so moves on to the form without a
    // decimal.
    const Row rows[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1K"},
        {1500, "2K"},
        {999'499, "999K"},
        {999'500, "1.0M"}, // not "1000K"
        {999'999, "1.0M"},
        {1'234'567, "1.2M"},
        {12'345'678, "12.3M"},
        {99'949'999, "99.9M"},
        {99'950'000, "100M"}, // not "100.0M"
        {250'000'000, "250M"},
        {999'499'999, "999M"},
        {999'500'000, "1.0B"}, // not "1000M"
        {1'200'000'000, "1.2B"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Text::tokens(row.count), row.expected) << row.count;
}

TEST(UsageTexts, PercentRoundsHalvesAwayFromZeroWithAFloorForTinyShares) {
    // 0.125 is exact in binary, so 12.5 is a true half: it gives 13, where rounding halves to even
    // would give 12. As with costs, only a real zero shows 0%.
    EXPECT_EQ(Text::percent(0.004), "<1%");
    EXPECT_EQ(Text::percent(0), "0%");
    EXPECT_EQ(Text::percent(0.125), "13%");
    EXPECT_EQ(Text::percent(0.01), "1%");
    EXPECT_EQ(Text::percent(1), "100%");
    EXPECT_EQ(Text::percent(std::numeric_limits<double>::quiet_NaN()), "0%");
}

TEST(UsageTexts, PlanNamesAreWords) {
    EXPECT_EQ(Text::planName("max_20x"), "Max 20x");
    // Underscores and runs of spaces separate words, and each word gets a capital first letter
    // with the rest in lower case. Blank text gives no name at all rather than an empty one.
    EXPECT_EQ(Text::planName("  PRO  plan "), "Pro Plan");
    EXPECT_EQ(Text::planName("   "), std::nullopt);
}

} // namespace usagetexttests
