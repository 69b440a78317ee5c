/*
 * Checks the rules that turn a limit reading into a gauge: its used fraction, title, reset text
 * and stale note, and which gauges a provider gets. The tests build readings around one fixed
 * moment and hand that same moment to LimitGauges, so ages and resets come out the same on every
 * run. The last test adds ChangeWatch, which, while in scope, collects the next moment at which a
 * gauge will read differently.
 */
#include "Widgets/AIUsage/Store/LimitGauges.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace harbex;

namespace limitgaugestests {

const Date now(1797811200.0);

// The percentage is on a scale of 100, though some tests pass values outside it. observedAgo
// counts seconds back from now, so 3601 is a reading just over an hour old.
ClaudeAccountLimits::Reading reading(double percentage, double observedAgo, UsageResetState reset) {
    ClaudeAccountLimits::Reading result;
    result.percentage = percentage;
    result.observedAt = now + -observedAgo;
    result.length = ClaudeAccountLimits::fiveHourLength;
    result.resetState = reset;
    return result;
}

LiveModelWindow model(const std::string& name, double length) {
    CodexLimitReading limit;
    limit.percentage = 20;
    limit.observedAt = now;
    limit.length = length;
    limit.resetState = UsageResetState::exact(now + 60); // later today
    return {name, limit};
}

TEST(LimitGaugeRules, UsedFractionIsClampedAndZeroOnceReset) {
    const UsageResetState later = UsageResetState::exact(now + 3600);
    struct Row {
        const char* name;
        ClaudeAccountLimits::Reading reading;
        double used;
    };
    // 130 percent would be 1.3 and is cut to 1, while -5 and NaN both give 0. The last two rows
    // carry 90 percent and still give 0, because a window that has reset or not begun counts as
    // unused whatever was last read.
    const Row rows[] = {
        {"over the limit", reading(130, 0, later), 1.0},
        {"not a number", reading(std::numeric_limits<double>::quiet_NaN(), 0, later), 0},
        {"negative", reading(-5, 0, later), 0},
        {"half", reading(50, 0, later), 0.5},
        {"reset passed", reading(90, 0, UsageResetState::exact(now + -1)), 0},
        {"not started", reading(90, 0, UsageResetState::notStarted()), 0},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(LimitGauges::gauge("id", "t", row.reading, false, now).used, row.used) << row.name;
}

TEST(LimitGaugeRules, AReadingOlderThanAnHourCarriesANoteUnlessItHasReset) {
    const UsageResetState later = UsageResetState::exact(now + 7200);
    // The limit is strict: a reading exactly 3600 s old has no note, and one second more brings
    // it.
    EXPECT_EQ(LimitGauges::gauge("id", "t", reading(10, 3600, later), false, now).staleNote, std::nullopt);
    EXPECT_EQ(LimitGauges::gauge("id", "t", reading(10, 3601, later), false, now).staleNote, "Last read 1 h ago");
    // This reading is 25 hours old, but its reset passed a minute ago. The old percentage no
    // longer applies, so the gauge shows zero and needs no note about its age.
    const auto passed =
        LimitGauges::gauge("id", "t", reading(90, 90000, UsageResetState::exact(now + -60)), false, now);
    EXPECT_EQ(passed.staleNote, std::nullopt);
    EXPECT_EQ(passed.used, 0);
    EXPECT_EQ(passed.reset, "Reset · starts with your next request");
}

TEST(LimitGaugeRules, ClaudeModelWindowsOfADayOrMoreAreWeeklyAndShowOnlyInDetail) {
    ClaudeAccountLimits limits;
    limits.fiveHour = reading(40, 0, UsageResetState::exact(now + 3600));
    limits.weekly = reading(60, 0, UsageResetState::exact(now + 3 * 86400));
    // The two lengths sit one second apart around a day: 86400 s counts as weekly and gets the id
    // ending in wk, 86399 s counts as five-hour and ends in 5h.
    const std::vector<LiveModelWindow> models{model("Opus", 86400), model("Sonnet", 86399)};

    std::vector<std::string> ids;
    for (const auto& gauge : LimitGauges::claude(limits, models, true, now))
        ids.push_back(gauge.id + "|" + gauge.title);
    EXPECT_EQ(ids,
              (std::vector<std::string>{"claude.5h|5-Hour Limit", "claude.wk|Weekly Limit",
                                        "claude.Opus.wk|Opus Weekly Limit", "claude.Sonnet.5h|Sonnet 5-Hour Limit"}));
    // Without detail the model windows are left out and the two account limits remain.
    EXPECT_EQ(LimitGauges::claude(limits, models, false, now).size(), 2u);
    // The weekly text names the day; the five-hour one does not.
    const auto gauges = LimitGauges::claude(limits, models, true, now);
    EXPECT_NE(gauges[2].reset->find(" · "), std::string::npos);
    EXPECT_EQ(gauges[3].reset->find("Today"), std::string::npos);
}

TEST(LimitGaugeRules, CodexSecondaryIsTitledByItsLength) {
    struct Row {
        double days;
        std::string title;
    };
    // Days are rounded to the nearest whole number for the title, so 10.4 gives 10 and 10.5 gives
    // 11. A window of 6 days still counts as weekly, while 8.01 days is already named by its
    // length.
    const Row rows[] = {{7, "Weekly Limit"},    {30, "Monthly Limit"}, {10.4, "10-Day Limit"},
                        {10.5, "11-Day Limit"}, {6, "Weekly Limit"},   {8.01, "8-Day Limit"}};
    for (const Row& row : rows)
        EXPECT_EQ(CodexLimitReading::longLimitName(row.days * 86400), row.title) << row.days;
}

TEST(LimitGaugeRules, AntigravityPoolsKeepTheirWindowsAndAWindowWithoutLengthIsFiveHours) {
    ProviderSnapshot quota;
    quota.provider = AIProviderID::antigravity;
    quota.fetchedAt = now + -7200;
    // The last window names no pool and makes none of its own, so three windows give two pools.
    // The first has neither reset nor length, which leads to the waiting text and the assumed five
    // hours below.
    quota.windows = {ProviderWindow(ProviderWindow::Kind::session(), 30, std::nullopt, std::nullopt, "Gemini"),
                     ProviderWindow(ProviderWindow::Kind::model("Claude Sonnet"), 50, now + -10, 18000, "Claude"),
                     ProviderWindow(ProviderWindow::Kind::weekly(), 10, std::nullopt, 604800, std::nullopt)};
    const auto pools = LimitGauges::antigravity(quota, now);
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[0].name, "Gemini");
    EXPECT_EQ(pools[0].gauges[0].id, "antigravity.Gemini.0");
    EXPECT_EQ(pools[0].gauges[0].reset, "Waiting for reset data");
    EXPECT_EQ(pools[0].gauges[0].staleNote, "Last read 2 h ago");
    EXPECT_EQ(pools[1].gauges[0].title, "Claude Sonnet");
    EXPECT_EQ(pools[1].gauges[0].used, 0); // its reset has passed
    EXPECT_EQ(pools[1].gauges[0].staleNote, std::nullopt);
    EXPECT_EQ(CodexLimitReading::from(quota.windows[0], quota.fetchedAt).length, 18000);
}

} // namespace limitgaugestests

namespace limitgaugestests {

// A card showing the gauges is drawn again only at the moment the watch gives:
// until then every gauge must read the same.
TEST(LimitGaugeRules, AGaugeHoldsUntilTheChangeItsWatchGives) {
    // Each case puts a different change close by: a minute of the countdown, the reset itself, the
    // reading turning an hour old, the minutes of its age, or the end of a window whose reset is
    // unknown.
    const struct {
        const char* name;
        double observedAgo;
        UsageResetState reset;
    } cases[] = {
        {"reset in 3 h 20 min 30 s", 10, UsageResetState::exact(now + 12030.5)},
        {"reset in 40 s", 20, UsageResetState::exact(now + 40)},
        {"estimated reset", 300, UsageResetState::estimated(now + 7205)},
        {"seen almost an hour ago", 3599.5, UsageResetState::exact(now + 9000)},
        {"stale, minutes count up", 3700.25, UsageResetState::exact(now + 9000)},
        {"reset unknown, window ending", ClaudeAccountLimits::fiveHourLength - 30, UsageResetState::unknown()},
        {"not started", 50, UsageResetState::notStarted()},
    };
    for (const auto& c : cases)
        for (double step : {0.0, 17.0, 59.9, 61.3, 3600.0}) {
            // The later steps carry some cases over their change. The reset 40 s away, for
            // example, is still ahead at 17 s and has passed at 59.9 s.
            const Date at = now + step;
            const ClaudeAccountLimits::Reading r = reading(40, c.observedAgo, c.reset);
            std::optional<double> next;
            LimitGaugeData shown;
            {
                // The inner braces end the watch before the comparison below makes its own gauge,
                // so that second call cannot affect the moment being tested.
                LimitGauges::ChangeWatch watch;
                shown = LimitGauges::gauge("claude.5h", "5-Hour Limit", r, false, at);
                next = watch.earliest();
            }
            ASSERT_TRUE(next) << c.name;
            EXPECT_GT(*next, at.secondsSince1970) << c.name;
            // Even a gauge without a countdown must name a moment, and that moment must lie ahead
            // but no more than a minute away.
            EXPECT_LE(*next, at.secondsSince1970 + 60) << c.name;
            // One millisecond before the given moment the gauge must still equal the one shown, in
            // all its fields. A watch that answered too late would leave an outdated card on
            // screen and fail here.
            EXPECT_EQ(LimitGauges::gauge("claude.5h", "5-Hour Limit", r, false, Date(*next - 1e-3)), shown)
                << c.name << ", " << step << " s on";
        }
    // Without a watch nothing is noted, and a watch inside another hands on what it saw.
    LimitGauges::ChangeWatch outer;
    {
        LimitGauges::ChangeWatch inner;
        // With 90 s to go, the countdown comes to exactly 60 s left at now + 30, so that minute
        // boundary is the earliest change, ahead of the reset at now + 90.
        LimitGauges::gauge("claude.5h", "5-Hour Limit", reading(40, 0, UsageResetState::exact(now + 90)), false, now);
        EXPECT_EQ(inner.earliest(), (now + 30).secondsSince1970);
    }
    EXPECT_EQ(outer.earliest(), (now + 30).secondsSince1970);
}

} // namespace limitgaugestests
