/*
 * Checks how stored requests are summed into today, five-hour and weekly periods, and how they are
 * priced. Each test fills a fresh database if it needs rows, then computes totals against a fixed
 * clock, a UTC calendar and the default prices. An optional limit snapshot moves the five-hour and
 * weekly starts, while today always begins at midnight.
 */
#include "Support/TemporaryFolder.h"
#include "Usage/History/ClaudePaths.h"
#include "Usage/History/ClaudePricing.h"
#include "Usage/History/ClaudeUsageTotals.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace claudeusagetotalstests {

// Fixed at noon so that midnight is exactly 43,200 seconds earlier, whenever the tests run.
const Date now(1748779200); // 2025-06-01 12:00:00 UTC

ClaudeRequest request(const std::string& id, Date at, const std::string& model = "claude-sonnet-4-20250514") {
    ClaudeRequest request;
    request.messageID = id;
    request.timestamp = at;
    request.model = model;
    request.inputTokens = 1'000'000;
    request.cacheWriteTokens = 1'000'000;
    // Part of the 1,000,000 cache write tokens, not an addition to them; it is only priced
    // differently.
    request.cacheWrite1hTokens = 400'000;
    request.cacheReadTokens = 2'000'000;
    return request;
}

// An absent reset leaves that window out of the snapshot altogether.
ClaudeLimitSnapshot snapshot(std::optional<Date> fiveHourReset, std::optional<Date> weeklyReset) {
    ClaudeLimitSnapshot snapshot;
    if (fiveHourReset)
        snapshot.fiveHour = ClaudeLimitWindow{40, *fiveHourReset, now};
    if (weeklyReset)
        snapshot.weekly = ClaudeLimitWindow{60, *weeklyReset, now};
    return snapshot;
}

class ClaudeUsageTotalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = ClaudeUsageDatabase::open(ClaudePaths(home.path).database());
        ASSERT_TRUE(opened) << opened.error().message;
        database = std::move(*opened);
    }

    void store(const std::vector<ClaudeRequest>& requests) {
        ASSERT_TRUE(database->insert(requests, std::nullopt, now));
    }

    ClaudeUsageTotals compute(const std::optional<ClaudeLimitSnapshot>& limits) {
        auto totals = ClaudeUsageTotals::compute(*database, pricing, limits, now, Calendar(TimeZone::utc()));
        EXPECT_TRUE(totals);
        return totals ? *totals : ClaudeUsageTotals{};
    }

    harbex::testing::TemporaryHome home;
    std::unique_ptr<ClaudeUsageDatabase> database;
    ClaudePricing pricing{ClaudePricing::defaults()};
};

// Both requests fall inside all three periods. The unknown model adds its tokens but no cost:
// cache writes are 600,000 at 3.75 plus 400,000 at 6 per million, giving 2.25 + 2.40 = 4.65, and
// the total is 3 + 4.65 + 0.6 = 8.25.
TEST_F(ClaudeUsageTotalsTest, WorkedExampleAndAnUnpricedModel) {
    store({request("priced", now - 600), request("unpriced", now - 300, "unknown")});
    const auto totals = compute(std::nullopt);

    for (const auto* period : {&totals.today, &totals.fiveHour, &totals.week}) {
        EXPECT_EQ(period->tokens.requests, 2);
        EXPECT_EQ(period->tokens.input, 2'000'000);
        EXPECT_EQ(period->tokens.cacheWrite, 2'000'000);
        EXPECT_EQ(period->tokens.total(), 8'000'000);
        EXPECT_DOUBLE_EQ(period->cost.input, 3);
        EXPECT_DOUBLE_EQ(period->cost.cacheWrite, 4.65);
        EXPECT_DOUBLE_EQ(period->cost.cacheRead, 0.6);
        EXPECT_DOUBLE_EQ(period->cost.total(), 8.25);
        EXPECT_EQ(period->cost.unpricedRequests, 1);
        EXPECT_FALSE(period->matchesLimitWindow);
    }
    // Without a snapshot, the other two periods reach back a full five hours and seven days from
    // now.
    EXPECT_EQ(totals.today.start, Date(1748736000));
    EXPECT_EQ(totals.fiveHour.start, now - 18'000);
    EXPECT_EQ(totals.week.start, now - 604'800);
    EXPECT_EQ(totals.lastActivity, now - 300);
}

TEST_F(ClaudeUsageTotalsTest, PeriodStartsFollowThePlanWindows) {
    // Running windows: their start, flagged.
    const auto running = compute(snapshot(now + 7200, now + 86400));
    // A window's start is its reset minus its length: reset in two hours, less five, is three
    // hours ago.
    EXPECT_EQ(running.fiveHour.start, now - 3 * 3600);
    EXPECT_TRUE(running.fiveHour.matchesLimitWindow);
    EXPECT_EQ(running.week.start, now + 86400 - 604'800);
    EXPECT_TRUE(running.week.matchesLimitWindow);
    EXPECT_FALSE(running.today.matchesLimitWindow);

    // Windows that have reset start at their reset, however long ago.
    const auto reset = compute(snapshot(now - 86400, now));
    EXPECT_EQ(reset.fiveHour.start, now - 86400);
    EXPECT_FALSE(reset.fiveHour.matchesLimitWindow);
    // A reset exactly at now already counts as past, so the period starts there and is not
    // flagged.
    EXPECT_EQ(reset.week.start, now);
    EXPECT_FALSE(reset.week.matchesLimitWindow);

    // A snapshot with one window estimates the other.
    const auto partial = compute(snapshot(now + 60, std::nullopt));
    EXPECT_EQ(partial.week.start, now - 604'800);
    EXPECT_FALSE(partial.week.matchesLimitWindow);
}

// A period includes its exact start, and requests slightly ahead of the clock still count: 30
// seconds is accepted, 90 is not.
TEST_F(ClaudeUsageTotalsTest, RangeEdgesAndTheNearFuture) {
    const Date fiveHourStart = now - 3 * 3600;
    store({
        request("at-start", fiveHourStart),
        request("before-start", fiveHourStart - 1),
        request("soon", now + 30),
        request("too-far", now + 90),
        request("last-week", now - 8 * 86400),
    });
    const auto totals = compute(snapshot(now + 7200, std::nullopt));
    EXPECT_EQ(totals.fiveHour.tokens.requests, 2); // at-start and soon
    // The five-hour period starts at 09:00, so the request one second earlier is left out there
    // but counts for today.
    EXPECT_EQ(totals.today.tokens.requests, 3);    // since midnight: before-start too
    EXPECT_EQ(totals.week.tokens.requests, 3);
    EXPECT_EQ(totals.lastActivity, now + 30);

    // Moving the clock back 30 days puts every stored row in its future, so the totals are empty
    // and there is no last activity.
    const auto nothing =
        ClaudeUsageTotals::compute(*database, pricing, std::nullopt, now - 30 * 86400, Calendar(TimeZone::utc()));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->week.tokens, ClaudeUsageTotals::Tokens{});
    EXPECT_EQ(nothing->today.cost, ClaudeCost{});
    EXPECT_FALSE(nothing->lastActivity);
}

} // namespace claudeusagetotalstests
