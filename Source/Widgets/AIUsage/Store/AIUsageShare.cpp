/*
 * Builds the content of the shared usage image in two stages. makeContent() turns the current
 * values into one section per provider that has something to show, with titles, reset texts and
 * stats already formatted. sections(), windows() and stats() then return filtered copies according
 * to a selection and leave the content as it was, so a changed selection needs no new content. The
 * ids given by options() and kept by enabledOptions() are the strings the selection's constructor
 * looks up, so both places must agree.
 */
#include "Widgets/AIUsage/Store/AIUsageShare.h"

#include "Dock/Widgets/WidgetSettings.h"
#include "Widgets/AIUsage/Store/ClaudeUsageText.h"
#include "Widgets/AIUsage/Store/LimitGauges.h"

#include <algorithm>

namespace harbex {

using Window = AIUsageShareContent::Window;
using Stat = AIUsageShareContent::Stat;
using Section = AIUsageShareContent::Section;

// Any stored text other than the two known words falls back to the setting's declared value, and a
// declared value other than "gauges" means bars.
AIVisualization storedVisualization(const UserDefaults& defaults, const Setting<std::string>& setting) {
    const auto text = setting.string(defaults);
    if (text == "gauges")
        return AIVisualization::gauges;
    if (text == "bars")
        return AIVisualization::bars;
    return setting.fallback == "gauges" ? AIVisualization::gauges : AIVisualization::bars;
}

// Walks allAIProviders rather than the set, so the providers follow that list's order and not the
// alphabetical order of the ids. Ids it doesn't look up are ignored.
AIUsageShareSelection::AIUsageShareSelection(const std::set<std::string>& enabled) {
    for (AIProviderID provider : allAIProviders)
        if (enabled.count("provider." + rawValue(provider)))
            providers.push_back(provider);
    auto on = [&](const char* id) { return enabled.count(id) > 0; };
    percentages = on("percentages");
    resetTimes = on("resets");
    tokens = on("tokens");
    cost = on("cost");
    today = on("today");
    yesterday = on("yesterday");
    last30 = on("last30");
    weekly = on("weekly");
    generatedAt = on("generated");
    footer = on("footer");
}

bool AIUsageShareSelection::includes(AIProviderID provider) const {
    return std::find(providers.begin(), providers.end(), provider) != providers.end();
}

namespace AIUsageShareImage {

namespace {

// Takes any reading type with hasReset(), percentage, resetState and observedAt, which lets the
// providers' readings share one path. Whether the window has reset is worked out once, so the used
// fraction and the stale mark rest on the same answer.
template <class Reading>
Window window(Window::Kind kind, std::string title, const Reading& reading, bool showDay, Date now) {
    const bool reset = reading.hasReset(now);
    Window result;
    result.kind = kind;
    result.title = std::move(title);
    result.used = LimitGauges::usedFraction(reading.percentage, reset);
    result.reset = ClaudeUsageText::oneLine(ClaudeUsageText::resetText(reading.resetState, now, showDay));
    result.isStale = LimitGauges::isStale(reading.observedAt, reset, now);
    return result;
}

// Null usage gives no stats. A period with zero tokens is left out whole, its cost included. The
// order is by period, with the tokens before the cost.
std::vector<Stat> localStats(const LocalUsage* usage, bool withCosts) {
    std::vector<Stat> stats;
    if (!usage)
        return stats;
    // The pointers refer into the caller's usage and are used only within this call.
    const std::pair<Stat::Period, const LocalUsagePeriod*> periods[] = {
        {Stat::Period::today, &usage->today},
        {Stat::Period::yesterday, &usage->yesterday},
        {Stat::Period::last30, &usage->last30Days},
    };
    for (const auto& [period, values] : periods) {
        if (values->tokens == 0)
            continue;
        stats.push_back({Stat::Kind::tokens, period, "tokens", ClaudeUsageText::tokens(values->tokens)});
        // With costs on, 1000 tokens today without a known cost and none in the other periods give
        // a single stat.
        if (withCosts && values->cost)
            stats.push_back({Stat::Kind::cost, period, "est. cost", ClaudeUsageText::cost(*values->cost)});
    }
    return stats;
}

std::string titled(const std::string& name, const std::optional<std::string>& plan) {
    return plan ? name + " · " + *plan : name;
}

// Account limits may be empty as long as local usage exists; the section then carries the stats
// and, if no model window was added either, the waiting note.
std::optional<Section> claudeSection(const AIUsageValues& values, Date now) {
    if (!values.claude)
        return std::nullopt;
    const ClaudeAccountLimits& limits = values.claude->limits;
    const LocalUsage* local = values.local(AIProviderID::claude);
    if (limits.isEmpty() && !local)
        return std::nullopt;
    Section section;
    section.provider = AIProviderID::claude;
    section.name = titled("Claude", values.plan(AIProviderID::claude));
    section.symbol = "asterisk";
    if (limits.fiveHour)
        section.windows.push_back(window(Window::Kind::session, "5-Hour Limit", *limits.fiveHour, false, now));
    if (limits.weekly)
        section.windows.push_back(window(Window::Kind::weekly, "Weekly Limit", *limits.weekly, true, now));
    // A model's window shorter than a day is a five-hour one, as the popup's Claude card counts it.
    for (const LiveModelWindow& model : values.models(AIProviderID::claude)) {
        // A length exactly equal to weeklyFrom counts as weekly.
        if (model.reading.length < LimitGauges::weeklyFrom)
            section.windows.push_back(
                window(Window::Kind::session, model.name + " 5-Hour Limit", model.reading, false, now));
        else
            section.windows.push_back(
                window(Window::Kind::weekly, model.name + " Weekly Limit", model.reading, true, now));
    }
    section.stats = localStats(local, true);
    if (section.windows.empty())
        section.note = "Waiting for Claude usage";
    return section;
}

// Values for Codex are enough for a section, even when it ends up with no windows or stats.
std::optional<Section> codexSection(const AIUsageValues& values, Date now) {
    if (!values.codex)
        return std::nullopt;
    Section section;
    section.provider = AIProviderID::codex;
    std::optional<std::string> plan = values.plan(AIProviderID::codex);
    // The plan from the shared lookup wins; the one in the Codex values only fills in, and goes
    // through planName() first.
    if (!plan && values.codex->plan)
        plan = ClaudeUsageText::planName(*values.codex->plan);
    section.name = titled("Codex", plan);
    section.symbol = "terminal.fill";
    if (values.codexLimits && values.codexLimits->primary)
        section.windows.push_back(
            window(Window::Kind::session, "5-Hour Limit", *values.codexLimits->primary, false, now));
    // Unlike the primary window, whose title is fixed, this one is named after its actual length.
    if (values.codexLimits && values.codexLimits->secondary)
        section.windows.push_back(window(Window::Kind::weekly,
                                         CodexLimitReading::longLimitName(values.codexLimits->secondary->length),
                                         *values.codexLimits->secondary, true, now));
    // Model windows are of kind other here, so switching off the weekly option doesn't remove
    // them.
    for (const LiveModelWindow& model : values.models(AIProviderID::codex))
        section.windows.push_back(window(Window::Kind::other, model.name + " Limit", model.reading, false, now));
    // Costs are turned off for Codex, so its section holds token stats only.
    section.stats = localStats(values.local(AIProviderID::codex), false);
    return section;
}

// Quota and activity are independent: either one is enough for a section, quota giving the windows
// and activity the stats.
std::optional<Section> antigravitySection(const AIUsageValues& values, Date now) {
    using Case = ProviderWindow::Kind::Case;
    if (!values.antigravity && !values.antigravityQuota)
        return std::nullopt;
    Section section;
    section.provider = AIProviderID::antigravity;
    section.name = titled("Antigravity", values.plan(AIProviderID::antigravity));
    section.symbol = "sparkle";
    if (const auto& quota = values.antigravityQuota) {
        const std::vector<std::string> pools = quota->pools();
        for (const std::string& pool : pools) {
            for (const ProviderWindow& live : quota->windowsInPool(pool)) {
                // Converted to the Codex reading type so that window() can take it, with the
                // quota's fetch time passed along.
                const CodexLimitReading reading = CodexLimitReading::from(live, quota->fetchedAt);
                const Case kind = live.kind.kind;
                std::string title = kind == Case::session  ? "5-Hour Limit"
                                    : kind == Case::weekly ? "Weekly Limit"
                                                           : live.kind.name;
                // With pools A and B the title becomes "A · Weekly Limit"; with one pool it stays
                // "Weekly Limit". A title equal to its pool's name isn't doubled.
                if (pools.size() >= 2 && title != pool)
                    title = pool + " · " + title;
                const Window::Kind windowKind = kind == Case::session  ? Window::Kind::session
                                                : kind == Case::weekly ? Window::Kind::weekly
                                                                       : Window::Kind::other;
                section.windows.push_back(window(windowKind, title, reading, kind == Case::weekly, now));
            }
        }
    }
    if (const auto& activity = values.antigravity) {
        section.stats.push_back(
            {Stat::Kind::activity, Stat::Period::today, "conversations", std::to_string(activity->conversationsToday)});
        section.stats.push_back({Stat::Kind::activity, Stat::Period::week, "conversations",
                                 std::to_string(activity->conversationsThisWeek)});
    }
    return section;
}

} // namespace

bool shown(const UserDefaults& defaults, const Setting<bool>& setting) { return setting.storedOrDeclared(defaults); }

// The ids are also what gets stored. Renaming one makes enabledOptions() drop the earlier choice,
// and the selection's constructor must be changed with it.
std::vector<Option> options(const UserDefaults& defaults) {
    return {
        {"provider.claude", "Claude", "Providers", shown(defaults, WidgetSettings::showClaudeUsage)},
        {"provider.codex", "Codex", "Providers", shown(defaults, WidgetSettings::showCodexUsage)},
        {"provider.antigravity", "Antigravity", "Providers", shown(defaults, WidgetSettings::showAntigravityUsage)},
        {"percentages", "Usage percentages", "Show", true},
        {"resets", "Reset times", "Show", true},
        {"weekly", "Weekly Limit", "Show", true},
        {"today", "Today", "Show", true},
        {"yesterday", "Yesterday", "Show", true},
        {"last30", "Last 30 Days", "Show", true},
        {"tokens", "Token totals", "Show", true},
        {"cost", "Estimated cost", "Show", true},
        {"generated", "Date and time", "Show", true},
        {"footer", "Footer note", "Show", true},
    };
}

// A stored list replaces the defaults entirely, even when it is empty, so an option added later
// stays off for someone who already has a stored list. The defaults apply only when no list can be
// read.
std::set<std::string> enabledOptions(const UserDefaults& defaults) {
    const std::vector<Option> offered = options(defaults);
    std::set<std::string> enabled;
    if (const auto stored = WidgetSettings::shareOptionsAIUsage.stringArray(defaults)) {
        // Ids no longer offered are dropped, so they don't reach the selection.
        for (const std::string& id : *stored)
            if (std::any_of(offered.begin(), offered.end(), [&](const Option& option) { return option.id == id; }))
                enabled.insert(id);
        return enabled;
    }
    for (const Option& option : offered)
        if (option.isOnByDefault)
            enabled.insert(option.id);
    return enabled;
}

// The name has only the day, so two images from the same day get the same name.
std::string fileName(Date date, const Calendar& calendar) {
    return "Harbex AI Usage " + calendar.format(date, "yyyy-MM-dd") + ".png";
}

AIUsageShareContent makeContent(Date now, const AIUsageValues& values, const UserDefaults& defaults) {
    AIUsageShareContent content;
    content.date = now;
    content.showsRemaining = WidgetSettings::aiUsageShowsRemaining.get(defaults);
    content.visualization = storedVisualization(defaults, WidgetSettings::aiUsagePopupStyle);
    // The elements of an initializer list are const, so the loop variable is a copy; the move
    // takes the section out of that copy.
    for (auto section : {claudeSection(values, now), codexSection(values, now), antigravitySection(values, now)})
        if (section)
            content.sections.push_back(std::move(*section));
    return content;
}

// Windows exist to show percentages, so without those none are kept; the weekly option then
// removes only windows of kind weekly.
std::vector<Window> windows(const Section& section, const AIUsageShareSelection& selection) {
    std::vector<Window> kept;
    if (!selection.percentages)
        return kept;
    for (const Window& window : section.windows)
        if (selection.weekly || window.kind != Window::Kind::weekly)
            kept.push_back(window);
    return kept;
}

std::vector<Stat> stats(const Section& section, const AIUsageShareSelection& selection) {
    std::vector<Stat> kept;
    for (const Stat& stat : section.stats) {
        // Activity has no option of its own: the today option decides for both of its stats, the
        // weekly one included, and the token and cost options don't matter.
        if (stat.kind == Stat::Kind::activity) {
            if (selection.today)
                kept.push_back(stat);
            continue;
        }
        // A stat needs both its period and its kind switched on. With today on and cost off,
        // today's tokens stay and today's cost goes.
        const bool period = (stat.period == Stat::Period::today && selection.today) ||
                            (stat.period == Stat::Period::yesterday && selection.yesterday) ||
                            (stat.period == Stat::Period::last30 && selection.last30);
        // Activity was handled above, so whatever isn't tokens here is a cost.
        const bool kind = stat.kind == Stat::Kind::tokens ? selection.tokens : selection.cost;
        if (period && kind)
            kept.push_back(stat);
    }
    return kept;
}

std::vector<Section> sections(const AIUsageShareContent& content, const AIUsageShareSelection& selection) {
    std::vector<Section> kept;
    for (const Section& section : content.sections)
        if (selection.includes(section.provider))
            kept.push_back(section);
    return kept;
}

// Runs the same filters as the other functions, so it is false when nothing survives them, for
// example when the chosen providers have only weekly windows and the weekly option is off.
bool showsPercentages(const AIUsageShareContent& content, const AIUsageShareSelection& selection) {
    for (const Section& section : sections(content, selection))
        if (!windows(section, selection).empty())
            return true;
    return false;
}

} // namespace AIUsageShareImage

} // namespace harbex
