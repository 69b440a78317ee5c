/*
 * Builds one set of usage values step by step and checks the widget pages that come out of it:
 * none for empty values, then Claude, Codex and Antigravity in that order. The same values object
 * is changed as the test goes on, so each later expectation rests on the assignments above it.
 */
#include "Widgets/AIUsage/Store/AIUsageWidgetPages.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace aiusagewidgetpagestests {

const Date now(1797811200.0);

TEST(AIUsageWidgetPages, OnePagePerShownProviderWithItsMainLimitsFirst) {
    AIUsageValues values;
    EXPECT_TRUE(AIUsageWidgetPages::pages(values, {}, now).empty());

    ClaudeUsage claude;
    ClaudeAccountLimits::Reading five;
    five.percentage = 30;
    five.observedAt = now;
    five.resetState = UsageResetState::exact(now + 600);
    claude.limits.fiveHour = five;
    values.claude = claude;
    values.codex = CodexUsage{"free", now, 3};
    values.antigravity = AgentActivity{};
    values.plans[AIProviderID::claude] = "Max";

    auto pages = AIUsageWidgetPages::pages(values, {}, now);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].title, "Claude · Max");
    ASSERT_EQ(pages[0].gauges.size(), 1u);
    EXPECT_EQ(pages[0].gauges[0].id, "claude.5h");
    EXPECT_EQ(pages[1].title, "Codex · Free"); // the stored plan in words
    EXPECT_EQ(pages[1].waiting, "Waiting for Codex limits");
    EXPECT_EQ(pages[2].waiting, "Open Antigravity to read its limits.");

    EXPECT_FALSE(pages[1].history) << "nothing counted today";

    // Before its limits are known a page shows what the history counted today.
    LocalUsage codexToday;
    codexToday.today.tokens = 46'600'000;
    values.localUsage[AIProviderID::codex] = codexToday;
    EXPECT_EQ(AIUsageWidgetPages::pages(values, {}, now)[1].history, "46.6M tokens today");

    // The flags follow the order of the pages. All three providers still hold values here, so only
    // the two false flags take Codex and Antigravity away.
    pages = AIUsageWidgetPages::pages(values, {true, false, false}, now);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].provider, AIProviderID::claude);
}

} // namespace aiusagewidgetpagestests
