/*
 * Turns one set of store values into the widget's pages, in the fixed order Claude, Codex,
 * Antigravity. A provider gets a page only when its setting is on and its values are present.
 * Gauges come from LimitGauges; when none result, the page carries a waiting text instead, and for
 * Claude and Codex also today's token count.
 */
#include "Widgets/AIUsage/Store/AIUsageWidgetPages.h"

#include "Widgets/AIUsage/Store/ClaudeUsageText.h"

namespace harbex::AIUsageWidgetPages {

namespace {

std::string titledWithPlan(const std::string& name, const std::optional<std::string>& plan) {
    return plan ? name + " · " + *plan : name;
}

std::optional<std::string> todayText(const AIUsageValues& values, AIProviderID provider) {
    const LocalUsage* local = values.local(provider);
    // No history and a day without tokens both give nothing, so a page never says "0 tokens
    // today".
    if (!local || local->today.tokens <= 0)
        return std::nullopt;
    return ClaudeUsageText::tokens(local->today.tokens) + " tokens today";
}

} // namespace

std::vector<Page> pages(const AIUsageValues& values, const Settings& settings, Date now) {
    std::vector<Page> result;
    if (settings.showClaude && values.claude) {
        Page page{
            AIProviderID::claude, titledWithPlan("Claude", values.plan(AIProviderID::claude)), "asterisk", {}, {}};
        page.gauges = LimitGauges::claude(values.claude->limits, {}, false, now);
        if (page.gauges.empty()) {
            page.waiting = "Waiting for Claude usage";
            page.history = todayText(values, AIProviderID::claude);
        }
        result.push_back(std::move(page));
    }
    if (settings.showCodex && values.codex) {
        std::optional<std::string> plan = values.plan(AIProviderID::codex);
        // The store's plan wins; the raw name kept with the Codex usage is only a fallback and
        // goes through planName() first, so "max_20x" would read "Max 20x".
        if (!plan && values.codex->plan)
            plan = ClaudeUsageText::planName(*values.codex->plan);
        Page page{AIProviderID::codex, titledWithPlan("Codex", plan), "terminal.fill", {}, {}};
        page.gauges = LimitGauges::codex(values.codexLimits, {}, now);
        if (page.gauges.empty()) {
            page.waiting = "Waiting for Codex limits";
            page.history = todayText(values, AIProviderID::codex);
        }
        result.push_back(std::move(page));
    }
    if (settings.showAntigravity && (values.antigravity || values.antigravityQuota)) {
        Page page{AIProviderID::antigravity,
                  titledWithPlan("Antigravity", values.plan(AIProviderID::antigravity)),
                  "sparkle",
                  {},
                  {}};
        // The quota alone supplies gauges. With only the local activity present, the page still
        // appears, with its waiting text.
        if (values.antigravityQuota)
            for (const auto& pool : LimitGauges::antigravity(*values.antigravityQuota, now))
                for (auto gauge : pool.gauges) {
                    // These two titles can occur in several pools, so the pool's name goes in
                    // front to tell them apart; other titles stay as they are.
                    if (gauge.title == "5-Hour Limit" || gauge.title == "Weekly Limit")
                        gauge.title = pool.name + " · " + gauge.title;
                    page.gauges.push_back(std::move(gauge));
                }
        if (page.gauges.empty())
            page.waiting = "Open Antigravity to read its limits.";
        result.push_back(std::move(page));
    }
    return result;
}

} // namespace harbex::AIUsageWidgetPages
