/*
 * Checks when a countdown must be drawn again: at the start, at whole minutes and at each coming
 * reset, and which resets of the usage values the popup hands to that schedule.
 */
#include "Widgets/AIUsage/Store/CountdownSchedule.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

const Date start(1797811230.0); // 30 s past a minute

TEST(CountdownSchedule, MinuteBoundariesAndResetMomentsInOrder) {
    // From 30 s past a minute the boundaries fall at +30, +90 and +150. The reset at -10 has
    // passed and is dropped, and the doubled +45 gives one entry.
    const CountdownSchedule schedule({start + 100, start + 45, start + -10, start + 45});
    const std::vector<Date> expected{start, start + 30, start + 45, start + 90, start + 100, start + 150};
    EXPECT_EQ(schedule.entries(start, 6), expected);
    EXPECT_EQ(CountdownSchedule({}).next(start), start + 30);
}

TEST(CountdownSchedule, ThePopupTakesOnlyKnownResetsCodexFirst) {
    AIUsageValues values;
    CodexLimits limits;
    limits.primary = CodexLimitReading{10, start, 18000, UsageResetState::estimated(start + 20), false};
    limits.secondary = CodexLimitReading{10, start, 604800, UsageResetState::unknown(), false};
    values.codexLimits = limits;
    ClaudeUsage claude;
    claude.limits.fiveHour = ClaudeAccountLimits::Reading{};
    claude.limits.fiveHour->resetState = UsageResetState::exact(start + 5);
    claude.limits.weekly = ClaudeAccountLimits::Reading{};
    claude.limits.weekly->resetState = UsageResetState::notStarted();
    values.claude = claude;
    EXPECT_EQ(CountdownSchedule::forPopup(values).resets, (std::vector<Date>{start + 5, start + 20}));
}

} // namespace
