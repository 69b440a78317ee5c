/*
 * Checks how usage values become the content of a shared image: sections per provider with
 * windows, stats and notes, which are then filtered by the options the user has chosen. The tests
 * fill an AIUsageValues, build the content at a fixed time and compare titles, amounts and reset
 * texts. Where options matter, the same content is filtered again with an id removed, so building
 * and filtering are checked as separate steps. Settings live in an in-memory defaults store.
 */
#include "Widgets/AIUsage/Store/AIUsageShare.h"

#include <gtest/gtest.h>

using namespace harbex;
using Window = AIUsageShareContent::Window;
using Stat = AIUsageShareContent::Stat;

namespace {

// Midnight UTC at the start of 2026-12-21. The tests give their times as offsets from it, so the
// results do not depend on the day they run.
const Date now(1797811200.0);

// The length is the five-hour one even for readings that a test stores as weekly. A test that
// depends on the length has to set it itself.
ClaudeAccountLimits::Reading reading(double percentage, UsageResetState reset) {
    ClaudeAccountLimits::Reading result;
    result.percentage = percentage;
    result.observedAt = now;
    result.length = ClaudeAccountLimits::fiveHourLength;
    result.resetState = reset;
    return result;
}

// The length is what varies between model windows here. Percentage and reset are the same for all,
// so differences in title, kind and reset text come from the length and the name.
LiveModelWindow model(const std::string& name, double length) {
    CodexLimitReading limit;
    limit.percentage = 20;
    limit.observedAt = now;
    limit.length = length;
    limit.resetState = UsageResetState::exact(now + 60); // later today
    return {name, limit};
}

LocalUsagePeriod period(std::int64_t tokens, std::optional<double> cost) {
    LocalUsagePeriod result;
    result.tokens = tokens;
    result.cost = cost;
    return result;
}

class AIUsageShareTest : public ::testing::Test {
protected:
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("share");
    AIUsageValues values;
};

TEST_F(AIUsageShareTest, OptionsFollowTheProviderSettingsAndAStoredChoiceKeepsOnlyOfferedIds) {
    // Nothing is stored for the share options yet, so the enabled set comes from the provider
    // settings: 13 options are offered, and turning Codex off leaves 12.
    defaults->set("showCodexUsage", PlistValue(false));
    auto enabled = AIUsageShareImage::enabledOptions(*defaults);
    EXPECT_TRUE(enabled.count("provider.claude"));
    EXPECT_FALSE(enabled.count("provider.codex"));
    EXPECT_TRUE(enabled.count("provider.antigravity"));
    EXPECT_EQ(enabled.size(), 12u); // every "Show" option on
    EXPECT_EQ(AIUsageShareImage::options(*defaults).size(), 13u);

    // A stored choice replaces the defaults entirely. Codex is enabled although its usage setting
    // is still off, tokens are off because they are not listed, and the unknown id "gone" is
    // dropped.
    defaults->set(WidgetSettings::shareOptionsAIUsage.name,
                  PlistValue(PlistValue::Array{PlistValue(std::string("cost")), PlistValue(std::string("gone")),
                                               PlistValue(std::string("provider.codex"))}));
    enabled = AIUsageShareImage::enabledOptions(*defaults);
    EXPECT_EQ(enabled, (std::set<std::string>{"cost", "provider.codex"}));
    const AIUsageShareSelection selection(enabled);
    EXPECT_EQ(selection.providers, std::vector<AIProviderID>{AIProviderID::codex});
    EXPECT_TRUE(selection.cost);
    EXPECT_FALSE(selection.tokens);
}

TEST_F(AIUsageShareTest, ClaudeModelWindowsShorterThanADayAreSessionsWithoutTheDay) {
    ClaudeUsage claude;
    claude.limits.fiveHour = reading(40, UsageResetState::exact(now + 3600));
    claude.limits.weekly = reading(60, UsageResetState::exact(now + 3 * 86400));
    values.claude = claude;
    // 18000 seconds are five hours and 604800 are seven days. Both windows reset at the same
    // moment, so the length alone decides that one is a session whose reset omits the day and the
    // other is weekly and names it.
    values.modelWindows[AIProviderID::claude] = {model("Opus", 18000), model("Sonnet", 604800)};
    const auto content = AIUsageShareImage::makeContent(now, values, *defaults);
    ASSERT_EQ(content.sections.size(), 1u);
    // The account's five-hour and weekly windows come first, then the models in the order given,
    // so the models are at 2 and 3.
    const auto& windows = content.sections[0].windows;
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[2].title, "Opus 5-Hour Limit");
    EXPECT_EQ(windows[2].kind, Window::Kind::session);
    EXPECT_EQ(windows[2].reset->find("Today"), std::string::npos) << *windows[2].reset;
    EXPECT_EQ(windows[3].title, "Sonnet Weekly Limit");
    EXPECT_EQ(windows[3].kind, Window::Kind::weekly);
    EXPECT_NE(windows[3].reset->find("Today"), std::string::npos) << *windows[3].reset;

    // "Weekly Limit" off keeps the five-hour model window.
    std::set<std::string> ids = AIUsageShareImage::enabledOptions(*defaults);
    ids.erase("weekly");
    // Of the four windows, the account's weekly one and Sonnet's go. The filter works by kind, so
    // a model window is kept or dropped together with the account window of its kind.
    const auto kept = AIUsageShareImage::windows(content.sections[0], AIUsageShareSelection(ids));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].title, "Opus 5-Hour Limit");
}

TEST_F(AIUsageShareTest, ClaudeWithoutLimitsButWithLocalUsageWaitsAndCounts) {
    // The usage is present but has no limits. The section then exists because of the local counts,
    // and the note stands in for the windows.
    values.claude = ClaudeUsage{};
    LocalUsage local;
    // 1500 tokens round to "2K", and a cost of 0.004 is above zero but under a cent, so it reads
    // "<$0.01" instead of a misleading zero.
    local.today = period(1500, 0.004);
    local.yesterday = period(0, 3.5); // no tokens: neither stat, even with a cost
    local.last30Days = period(12'345'678, 0);
    values.localUsage[AIProviderID::claude] = local;
    const auto content = AIUsageShareImage::makeContent(now, values, *defaults);
    ASSERT_EQ(content.sections.size(), 1u);
    const auto& section = content.sections[0];
    EXPECT_EQ(section.note, "Waiting for Claude usage");
    // Yesterday is absent, so today's pair is followed directly by the 30-day pair. The last value
    // is compared with itself because the text of a zero amount depends on the locale; the check
    // after this one rules out the "<$0.01" form.
    const std::vector<Stat> expected{
        {Stat::Kind::tokens, Stat::Period::today, "tokens", "2K"},
        {Stat::Kind::cost, Stat::Period::today, "est. cost", "<$0.01"},
        {Stat::Kind::tokens, Stat::Period::last30, "tokens", "12.3M"},
        {Stat::Kind::cost, Stat::Period::last30, "est. cost", section.stats.back().value},
    };
    EXPECT_EQ(section.stats, expected);
    EXPECT_NE(section.stats.back().value, "<$0.01"); // 0 is the locale's zero amount

    values.localUsage.clear();
    // Without local counts the still-present but empty usage gives no section, so a bare waiting
    // note is not shared.
    EXPECT_TRUE(AIUsageShareImage::makeContent(now, values, *defaults).sections.empty());
}

TEST_F(AIUsageShareTest, AntigravityPoolsPrefixTitlesOnlyWhenThereAreTwo) {
    ProviderSnapshot quota;
    quota.provider = AIProviderID::antigravity;
    quota.fetchedAt = now;
    // The last argument is the pool. Two different pools make the titles ambiguous, so the pool
    // goes in front, except where the title would just repeat it.
    quota.windows = {ProviderWindow(ProviderWindow::Kind::model("Gemini Pro"), 30, now + 3600, 18000, "Gemini"),
                     ProviderWindow(ProviderWindow::Kind::model("Claude"), 50, now + 3600, 18000, "Claude")};
    values.antigravityQuota = quota;
    auto content = AIUsageShareImage::makeContent(now, values, *defaults);
    ASSERT_EQ(content.sections.size(), 1u);
    EXPECT_EQ(content.sections[0].windows[0].title, "Gemini · Gemini Pro");
    EXPECT_EQ(content.sections[0].windows[1].title, "Claude"); // the same as its pool

    // One pool is left, so the prefix has nothing to tell apart and disappears.
    quota.windows.pop_back();
    values.antigravityQuota = quota;
    content = AIUsageShareImage::makeContent(now, values, *defaults);
    EXPECT_EQ(content.sections[0].windows[0].title, "Gemini Pro");
}

TEST_F(AIUsageShareTest, ActivityWithoutQuotaGivesTwoStatsThatOnlyTodayShows) {
    // There is activity but no quota, so the section has stats and no windows.
    values.antigravity = AgentActivity{3, 11, 12345, 40, now};
    const auto content = AIUsageShareImage::makeContent(now, values, *defaults);
    ASSERT_EQ(content.sections.size(), 1u);
    const auto& section = content.sections[0];
    EXPECT_TRUE(section.windows.empty());
    ASSERT_EQ(section.stats.size(), 2u);
    EXPECT_EQ(section.stats[1].value, "11");
    EXPECT_EQ(section.stats[1].period, Stat::Period::week);

    std::set<std::string> ids = AIUsageShareImage::enabledOptions(*defaults);
    EXPECT_EQ(AIUsageShareImage::stats(section, AIUsageShareSelection(ids)).size(), 2u);
    // The second stat covers the week, yet it goes with "today" as well. Filtering strictly by
    // period would leave it behind.
    ids.erase("today");
    EXPECT_TRUE(AIUsageShareImage::stats(section, AIUsageShareSelection(ids)).empty());
}

TEST_F(AIUsageShareTest, PercentagesOffOrOnlyWeeklyWindowsHideThePercentagesFooter) {
    ClaudeUsage claude;
    claude.limits.weekly = reading(60, UsageResetState::exact(now + 3 * 86400));
    values.claude = claude;
    const auto content = AIUsageShareImage::makeContent(now, values, *defaults);
    std::set<std::string> ids = AIUsageShareImage::enabledOptions(*defaults);
    EXPECT_TRUE(AIUsageShareImage::showsPercentages(content, AIUsageShareSelection(ids)));
    // The weekly window is the sole one in this content. With it filtered out no percentage
    // remains, so the footer about percentages has to go too, even though the percentages
    // themselves are still enabled.
    ids.erase("weekly");
    EXPECT_FALSE(AIUsageShareImage::showsPercentages(content, AIUsageShareSelection(ids)));
    // The UTC calendar is passed in because the time is exactly midnight there; a zone to the west
    // would give the 20th.
    EXPECT_EQ(AIUsageShareImage::fileName(now, Calendar(TimeZone::utc())), "Harbex AI Usage 2026-12-21.png");
}

TEST_F(AIUsageShareTest, AStaleReadingThatHasNotResetIsMarked) {
    ClaudeUsage claude;
    // Read 3601 seconds ago, just over an hour, with the reset still ahead: the percentage may
    // have moved since, so it is marked stale.
    claude.limits.fiveHour = reading(40, UsageResetState::exact(now + 3600));
    claude.limits.fiveHour->observedAt = now + -3601;
    // This reading is older still, at 25 hours, but its window reset a second ago. The old
    // percentage no longer applies, so the window shows 0 used and is not stale.
    claude.limits.weekly = reading(40, UsageResetState::exact(now + -1));
    claude.limits.weekly->observedAt = now + -90000;
    values.claude = claude;
    // The windows are copied out because the content is a temporary here; a reference into it
    // would be left dangling.
    const auto windows = AIUsageShareImage::makeContent(now, values, *defaults).sections[0].windows;
    EXPECT_TRUE(windows[0].isStale);
    EXPECT_FALSE(windows[1].isStale);
    EXPECT_EQ(windows[1].used, 0);
    EXPECT_EQ(windows[1].reset, "Reset · starts with your next request");
}

} // namespace
