/*
 * Checks three small services: the wording of provider states, the signal that asks for a refresh,
 * and the Codex token totals. The totals run against a real database in a temporary home, with a
 * fixed time and a UTC calendar, so the sums don't depend on the machine.
 */
#include "Platform/DarwinNotifications.h"
#include "Widgets/AIUsage/Claude/TemporaryHome.h"
#include "Widgets/AIUsage/Core/AIUsageSignal.h"
#include "Widgets/AIUsage/Core/CodexUsageTotals.h"
#include "Widgets/AIUsage/Core/Providers/AIProviderHub.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// The reasons for denied and failed are put in brackets after a fixed text, while the one for
// unavailable is the whole text.
TEST(AIProviderHub, Describe) {
    const std::pair<AIProviderState, const char*> cases[] = {
        {AIProviderState::accessDenied("user refused"), "access denied (user refused)"},
        {AIProviderState::failed("HTTP 500"), "couldn't be asked (HTTP 500)"},
        {AIProviderState::unavailable("Antigravity isn't running"), "Antigravity isn't running"},
        {AIProviderState::idle(), "not checked yet"},
        {AIProviderState::needsPermission(), "needs your permission to read the login"},
        {AIProviderState::notSignedIn(), "no login found on this Mac"},
        {AIProviderState::loginExpired(), "login expired (the tool that owns it renews it as it starts)"},
        {AIProviderState::live(), "live"},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(AIProviderHub::describe(state), text);
}

TEST(AIUsageSignal, PostsThroughTheBus) {
    InProcessDarwinNotifications bus;
    AIUsageSignal::post(AIUsageSignal::refresh, &bus);
    EXPECT_EQ(bus.posted, std::vector<std::string>{"QZ.Harbex.ai-usage.refresh"});
}

TEST(CodexUsageTotals, WindowsFromTheLimitsOrTheLastHoursAndDays) {
    // Declared before the database, so it is destroyed after it and the folder goes last.
    TemporaryHome home;
    auto opened = ClaudeUsageDatabase::open(home.path + "/db.sqlite");
    ASSERT_TRUE(opened);
    auto database = std::move(*opened);
    const Calendar calendar(TimeZone::utc());
    const Date now(1'772'528'707); // 2026-03-03 09:05:07 UTC
    // Tokens are given as input and as output, so each request counts double. Powers of ten show
    // in the sum which requests were counted.
    const auto request = [](const char* id, Date at, std::int64_t tokens) {
        return ClaudeUsageDatabase::CodexRequest{id, at, "gpt-5", tokens, 0, tokens, 0, "s"};
    };
    ASSERT_TRUE(database->insert({request("a", now - 60, 1), request("b", now - 4 * 3600, 10),
                                  request("c", now - 10 * 3600, 100), request("d", now - 6 * 86400 - 60, 1000),
                                  request("e", now - 8 * 86400, 10000)}));

    // Request c was at 23:05 the day before, so 22 is a and b. The longest window still holds d,
    // at 6 days and a minute, but not e at 8 days.
    EXPECT_EQ(*CodexUsageTotals::compute(*database, std::nullopt, now, calendar), (CodexUsageTotals{22, 22, 2222}));

    ProviderSnapshot limits;
    limits.provider = AIProviderID::codex;
    // A window begins at its reset minus its length: 1800 - 18000 is 16200 seconds ago. The week
    // begins exactly 6 days ago, a minute after d, so the total falls from 2222 to 222.
    limits.windows = {ProviderWindow(ProviderWindow::Kind::session(), 5, now + 1800, 18000),
                      ProviderWindow(ProviderWindow::Kind::weekly(), 5, now + 86400, 604800)};
    // The session began 4.5 hours ago; the week 6 days ago.
    EXPECT_EQ(*CodexUsageTotals::compute(*database, limits, now, calendar), (CodexUsageTotals{22, 22, 222}));
}

} // namespace
