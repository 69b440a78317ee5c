#include "ProvidersFixtures.h"
#include "Usage/Engine/AIUsageSource.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Usage/Providers/ClaudeAccountLimits.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

const Date now(1797811200.0); // 00:00 UTC
constexpr double hour = 3600;

ClaudeLimitSnapshot statusLine(std::optional<ClaudeLimitWindow> fiveHour, std::optional<ClaudeLimitWindow> weekly) {
    ClaudeLimitSnapshot snapshot;
    snapshot.fiveHour = fiveHour;
    snapshot.weekly = weekly;
    return snapshot;
}

const ClaudeAccountLimits::FirstActivity noActivity = [](Date) { return std::nullopt; };

} // namespace

TEST(ClaudeAccountLimits, StatusLineReadingsCarryTheirExactResets) {
    const auto limits = ClaudeAccountLimits::current(
        statusLine(ClaudeLimitWindow{42, now + hour, now - 60}, ClaudeLimitWindow{80, now - 1, now - 2 * hour}),
        std::nullopt, {}, now, noActivity);

    ASSERT_TRUE(limits.fiveHour && limits.weekly);
    EXPECT_EQ(limits.fiveHour->percentage, 42);
    EXPECT_EQ(limits.fiveHour->length, 18000);
    EXPECT_EQ(limits.fiveHour->source, AIUsageSource::claudeStatusLine);
    EXPECT_EQ(limits.fiveHour->resetState, UsageResetState::exact(now + hour));
    EXPECT_FALSE(limits.fiveHour->windowEnded);
    EXPECT_FALSE(limits.fiveHour->hasReset(now + hour - 1));
    EXPECT_TRUE(limits.fiveHour->hasReset(now + hour));
    EXPECT_EQ(limits.weekly->length, 604800);
    EXPECT_TRUE(limits.weekly->windowEnded);
    EXPECT_EQ(limits.updatedAt(), now - 60);
    EXPECT_FALSE(limits.isEmpty());

    const auto none = ClaudeAccountLimits::current(std::nullopt, std::nullopt, {}, now, noActivity);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.updatedAt());
}

TEST(ClaudeAccountLimits, NewerObservationWinsPerWindowAndTheStatusLineWinsATie) {
    const auto line =
        statusLine(ClaudeLimitWindow{42, now + hour, now - 600}, ClaudeLimitWindow{80, now + 86400, now - 60});
    const ClaudePlanSample desktop(now - 300, 50, 70);

    const auto limits = ClaudeAccountLimits::current(line, desktop, {}, now, noActivity);
    EXPECT_EQ(limits.fiveHour->source, AIUsageSource::claudeDesktop);
    EXPECT_EQ(limits.fiveHour->percentage, 50);
    EXPECT_EQ(limits.weekly->source, AIUsageSource::claudeStatusLine);
    EXPECT_EQ(limits.updatedAt(), now - 60);

    const auto tie =
        ClaudeAccountLimits::current(line, ClaudePlanSample(now - 600, 50, std::nullopt), {}, now, noActivity);
    EXPECT_EQ(tie.fiveHour->source, AIUsageSource::claudeStatusLine);
}

TEST(ClaudeAccountLimits, DesktopResetsWithoutActivity) {
    // Nothing used and nothing done since: the window has not started.
    auto limits =
        ClaudeAccountLimits::current(std::nullopt, ClaudePlanSample(now - hour, 0, std::nullopt), {}, now, noActivity);
    EXPECT_EQ(limits.fiveHour->resetState, UsageResetState::notStarted());
    EXPECT_TRUE(limits.fiveHour->hasReset(now));
    EXPECT_FALSE(limits.weekly);

    // Used, but no activity to date it: unknown until a whole window has passed.
    limits =
        ClaudeAccountLimits::current(std::nullopt, ClaudePlanSample(now - hour, 30, std::nullopt), {}, now, noActivity);
    EXPECT_EQ(limits.fiveHour->resetState, UsageResetState::unknown());
    EXPECT_FALSE(limits.fiveHour->windowEnded);
    EXPECT_FALSE(limits.fiveHour->hasReset(now + 4 * hour - 1));
    EXPECT_TRUE(limits.fiveHour->hasReset(now + 4 * hour));

    // Activity only after a sample that already shows use dates no window.
    limits = ClaudeAccountLimits::current(std::nullopt, ClaudePlanSample(now - hour, 30, std::nullopt), {}, now,
                                          [](Date) { return std::optional<Date>(now - 60); });
    EXPECT_EQ(limits.fiveHour->resetState, UsageResetState::unknown());
    // …but after a 0 it starts the next one.
    limits = ClaudeAccountLimits::current(std::nullopt, ClaudePlanSample(now - hour, 0, std::nullopt), {}, now,
                                          [](Date) { return std::optional<Date>(now - 60); });
    EXPECT_EQ(limits.fiveHour->resetState, UsageResetState::estimated(now - 60 + 18000));
}

TEST(ClaudeAccountLimits, DesktopWindowStartsAtTheFirstActivityAfterTheLastObservedReset) {
    ProvidersHome home;
    auto opened = ClaudeUsageDatabase::open(home.path + "/AI Usage.sqlite");
    ASSERT_TRUE(opened) << opened.error().message;
    ClaudeUsageDatabase& database = **opened;
    const char* source = AIUsageSource::claudeDesktop;

    // Requests 4.5 h and 2 h ago; Desktop saw 60 % drop to 0 between them, so
    // the current window began with the later request.
    ClaudeRequest older{"m1", "", now - 4.5 * hour, "claude-opus-4", 10, 10, 0, 0, 0, std::nullopt, std::nullopt};
    ClaudeRequest newer{"m2", "", now - 2 * hour, "claude-opus-4", 10, 10, 0, 0, 0, std::nullopt, std::nullopt};
    ASSERT_TRUE(database.insert(std::vector<ClaudeRequest>{older, newer}, std::nullopt, now));
    ASSERT_TRUE(database.insert(
        std::vector<ClaudePlanSample>{{now - 3 * hour, 60, 20}, {now - 2.5 * hour, 0, 21}, {now - hour, 25, 22}},
        source));

    auto latest = database.latestPlanSample(source);
    auto fiveHourReset = database.latestResetCheckpoint("five_hour", source);
    auto weeklyReset = database.latestResetCheckpoint("weekly", source);
    ASSERT_TRUE(latest && fiveHourReset && weeklyReset);
    EXPECT_EQ(*fiveHourReset, now - 2.5 * hour); // a 0 at the top of a minute dates the reset itself

    const auto limits =
        ClaudeAccountLimits::current(std::nullopt, *latest, {*fiveHourReset, *weeklyReset}, now, [&](Date after) {
            return database.firstClaudeActivity(after, source).valueOr(std::nullopt);
        });

    ASSERT_TRUE(limits.fiveHour);
    EXPECT_EQ(limits.fiveHour->percentage, 25);
    EXPECT_EQ(limits.fiveHour->resetState, UsageResetState::estimated(now - 2 * hour + 18000));
    // The weekly window never dropped, so it reaches back a week to the first activity.
    ASSERT_TRUE(limits.weekly);
    EXPECT_EQ(limits.weekly->resetState, UsageResetState::estimated(now - 4.5 * hour + 604800));
    EXPECT_FALSE(limits.weekly->windowEnded);
}
