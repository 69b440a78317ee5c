/*
 * Checks two small pieces against fixed inputs: that a posted signal reaches the bus it is given,
 * and that Codex token totals fall into the right time windows. The second test runs the same five
 * requests through the computation twice, first without limits and then with them, so that only
 * the source of the window bounds differs.
 */
#include "Platform/DarwinNotifications.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/AIUsageSignal.h"
#include "Usage/Engine/CodexUsageTotals.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

TEST(AIUsageSignal, PostsThroughTheBus) {
    InProcessDarwinNotifications bus;
    AIUsageSignal::post(AIUsageSignal::refresh, &bus);
    EXPECT_EQ(bus.posted, std::vector<std::string>{"QZ.Harbex.ai-usage.refresh"});
}

TEST(CodexUsageTotals, WindowsFromTheLimitsOrTheLastHoursAndDays) {
    harbex::testing::TemporaryHome home;
    auto opened = ClaudeUsageDatabase::open(home.path + "/db.sqlite");
    ASSERT_TRUE(opened);
    auto database = std::move(*opened);
    const Calendar calendar(TimeZone::utc());
    const Date now(1'772'528'707); // 2026-03-03 09:05:07 UTC
    const auto request = [](const char* id, Date at, std::int64_t tokens) {
        return ClaudeUsageDatabase::CodexRequest{id, at, "gpt-5", tokens, 0, tokens, 0, "s"};
    };
    // Each amount is a different power of ten and is passed twice, so a total shows which requests
    // it took in: 22 is a and b, 2 × (1 + 10).
    ASSERT_TRUE(database->insert({request("a", now - 60, 1), request("b", now - 4 * 3600, 10),
                                  request("c", now - 10 * 3600, 100), request("d", now - 6 * 86400 - 60, 1000),
                                  request("e", now - 8 * 86400, 10000)}));

    // c lies ten hours back, at 23:05 the day before, so only the widest total takes it. That
    // total also reaches d, just over six days old, but not e at eight: 2 × 1111 = 2222.
    EXPECT_EQ(*CodexUsageTotals::compute(*database, std::nullopt, now, calendar), (CodexUsageTotals{22, 22, 2222}));

    ProviderSnapshot limits;
    limits.provider = AIProviderID::codex;
    // A window starts at its reset time less its length: 1800 − 18000 is 16200 seconds ago, which
    // still covers b. The week starts exactly six days ago, 60 seconds after d, so 2222 drops to
    // 222.
    limits.windows = {ProviderWindow(ProviderWindow::Kind::session(), 5, now + 1800, 18000),
                      ProviderWindow(ProviderWindow::Kind::weekly(), 5, now + 86400, 604800)};
    // The session began 4.5 hours ago; the week 6 days ago.
    EXPECT_EQ(*CodexUsageTotals::compute(*database, limits, now, calendar), (CodexUsageTotals{22, 22, 222}));
}

} // namespace
