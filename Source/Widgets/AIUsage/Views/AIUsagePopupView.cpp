/*
 * Builds the AI usage popup as a view tree from a model snapshot and a set of callbacks, keeping
 * no state of its own between calls. body picks the notice, works out how much height is left for
 * the cards, and stacks notice, cards and footer. cards asks AIUsagePopupRules which cards to show
 * and hands each to a builder here, which relies on that choice for the data it dereferences. The
 * detailed setting runs through nearly everything: it adds sections and changes spacing. Clicks
 * leave through the callbacks in AIUsagePopupActions, and new state shows up at the next call with
 * a fresh model.
 */
#include "Widgets/AIUsage/Views/AIUsagePopupView.h"

#include "Widgets/AIUsage/Store/ClaudeUsageText.h"
#include "Widgets/AIUsage/Store/LimitGauges.h"
#include "Widgets/AIUsage/Views/AIUsageCardParts.h"
#include "Widgets/AIUsage/Views/LocalUsageSection.h"

#include <algorithm>
#include <cmath>

namespace harbex::AIUsagePopupView {

using namespace ui;
using Parts = std::vector<View>;
namespace CardParts = AIUsageCardParts;

namespace {

// The card parts take a compact flag while the settings hold its opposite, so the negation is kept
// in this one place.
bool compactOf(const AIUsagePopupModel& model) { return !model.settings.detailed; }

// An absent time stays absent instead of becoming a placeholder, so the header is given no
// freshness text at all.
std::optional<std::string> updatedText(std::optional<Date> at, Date now) {
    if (!at)
        return std::nullopt;
    return "Updated " + ClaudeUsageText::ago(*at, now);
}

// Shared by the Claude and Codex cards. The heading appears only in detailed mode; the compact
// card goes straight from its header to the gauges. Both callers check that gauges is not empty
// first, so the heading never stands over nothing.
View accountLimits(const AIUsagePopupModel& model, const std::vector<LimitGaugeData>& gauges,
                   const std::optional<std::string>& note) {
    return VStack(Alignment::leading, 10,
                  {when(model.settings.detailed, [] { return CardParts::cardSectionTitle("Account Limits"); }),
                   CardParts::limitDisplay(gauges, model.showsRemaining, model.style, note, compactOf(model))});
}

// The provider's local usage must be present, because it is dereferenced here without a test;
// claudeCard and codexCard both check it before calling. The costs flag is true for Claude and
// false for Codex.
View localUsage(const AIUsagePopupModel& model, const AIUsagePopupActions& actions, AIProviderID provider, bool costs) {
    LocalUsageSection section;
    section.key = rawValue(provider);
    section.usage = *model.values.local(provider);
    section.estimatesCost = costs;
    // Which rows and costs are open lives in the model, not in the section. A toggle therefore has
    // to go out through the callbacks and come back in a new model before the section looks
    // different.
    section.expanded = model.expandedRows;
    section.costsExpanded = model.costsExpanded;
    section.toggleRow = actions.toggleRow;
    section.toggleCosts = actions.toggleCosts;
    return section.body();
}

// Builds up to two independent blocks, the credits and the weekly shares, and each is left out
// when its data is missing. claudeCard calls this only when at least one of the two optionals is
// set.
View creditsAndShares(const ProviderSnapshot& snapshot) {
    Parts parts;
    if (const auto& credits = snapshot.credits) {
        // Amounts arrive in minor units, and the exponent says how many decimal places they carry.
        // With exponent 2 the scale is 100, so 1250 becomes 12.5 before money formats it. The
        // scale is a double, so the division keeps the fraction.
        const double scale = std::pow(10.0, credits->exponent);
        std::string amount = ClaudeUsageText::money(credits->usedMinor / scale, credits->currency, credits->exponent);
        // Without a limit the text is just the amount used, with no "of" part.
        if (credits->limitMinor)
            amount +=
                " of " + ClaudeUsageText::money(*credits->limitMinor / scale, credits->currency, credits->exponent);
        // The reason is consulted only when credits are off, so a reason left over on enabled
        // credits has no effect. Any reason other than out_of_credits, or none, reads as plain
        // "Off".
        const std::string status = credits->isEnabled                            ? "On"
                                   : credits->disabledReason == "out_of_credits" ? "Off · out of credits"
                                                                                 : "Off";
        Parts block{HStack(Alignment::firstTextBaseline, 6,
                           {Text(status)
                                .font(Font::system(14, Weight::semibold))
                                .foregroundStyle(credits->isEnabled ? Style::primary : Style::secondary),
                            Spacer(6), Text(amount).font(Font::rounded(15, Weight::semibold).monospacedDigits())})};
        // The bar is a faint full-width track with a filled capsule on top. A fraction of 0.005 or
        // less draws the track alone: 0.004 gives no fill, 0.02 gives a sliver.
        if (const auto fraction = credits->fraction())
            block.push_back(Capsule()
                                .fill(Paint(Style::primary).opacity(0.1))
                                .overlay(Alignment::leading, when(*fraction > 0.005,
                                                                  [&] {
                                                                      // The same fraction sets both the color and the
                                                                      // width of the fill, so the two can't disagree. It
                                                                      // is dereferenced inside the callable given to when,
                                                                      // after the enclosing if has made sure it exists.
                                                                      return Capsule()
                                                                          .fill(CardParts::usageColor(*fraction))
                                                                          .frameWidth(Fraction{*fraction});
                                                                  }))
                                .frameHeight(7));
        // Added whether credits are on or off, as it also tells the user where to turn them on.
        block.push_back(Text("Credits cover you past the plan's limits, charged per use. They are turned on and bought "
                             "in your Claude account settings on the web.")
                            .font(Font::system(12))
                            .foregroundStyle(Style::secondary)
                            .multilineTextAlignment(TextAlignment::leading)
                            .maxWidth(Alignment::leading));
        parts.push_back(CardParts::cardSectionTitle("Usage Credits"));
        parts.push_back(VStack(Alignment::leading, 6, std::move(block)));
    }
    // A list that is present but empty is treated like a missing one, so the heading never appears
    // without entries.
    if (snapshot.weeklyShares && !snapshot.weeklyShares->empty()) {
        std::string text;
        // The separator goes in only once there is text before it, so the line neither starts nor
        // ends with a dot. Percentages are rounded to whole numbers with halves going up: shares
        // of 41.5 and 8.2 read 42% and 8%. Because each is rounded alone, the shown numbers need
        // not add up to 100.
        for (const auto& share : *snapshot.weeklyShares)
            text += (text.empty() ? "" : " · ") + share.name + " " +
                    std::to_string(static_cast<long long>(std::round(share.percent))) + "%";
        parts.push_back(CardParts::cardSectionTitle("This Week, By Use"));
        parts.push_back(Text(text)
                            .font(Font::system(13).monospacedDigits())
                            .foregroundStyle(Style::secondary)
                            .fixedSize(false, true));
    }
    return VStack(Alignment::leading, 10, std::move(parts));
}

// The tokens and estimated cost counted in the plan's current windows, so that a
// limit's percentage can be read against what was spent in it.
View windowTotals(const ClaudeUsageTotals& totals) {
    using Period = ClaudeUsageTotals::Period;
    // Both windows go through one row builder, so their layout stays the same and only the test
    // id, title and period differ.
    const auto row = [](const std::string& id, const std::string& title, const Period& period) {
        return HStack(Alignment::firstTextBaseline, 8,
                      {Text(title).font(Font::system(13, Weight::medium)), Spacer(8),
                       Text(ClaudeUsageText::tokens(period.tokens.total()) + " tokens · " +
                            ClaudeUsageText::cost(period.cost.total()))
                           .font(Font::system(12).monospacedDigits())
                           .foregroundStyle(Style::secondary)
                           .lineLimit(1)})
            .testId(id);
    };
    return VStack(Alignment::leading, 6,
                  {CardParts::cardSectionTitle("Current Windows"),
                   row("claude.window.fiveHour", "5-Hour Window", totals.fiveHour),
                   row("claude.window.week", "This Week", totals.week)});
}

// One window with tokens is enough to show the section, and then both rows appear, even if the
// other one is at zero. Cost is not considered.
bool hasWindowTotals(const ClaudeUsageTotals& totals) {
    return totals.fiveHour.tokens.total() > 0 || totals.week.tokens.total() > 0;
}

// Requires model.values.claude to be set, since it is dereferenced at once. The header and the
// limits, or a waiting text in their place, are always there; the sections after them need
// detailed mode, and the last two also need showClaudeDetails.
View claudeCard(const AIUsagePopupModel& model, const AIUsagePopupActions& actions) {
    const ClaudeUsage& usage = *model.values.claude;
    const bool detailed = model.settings.detailed;
    // The detailed flag is passed along, so the set of gauges may depend on the mode and not just
    // the way they are drawn.
    const auto gauges =
        LimitGauges::claude(usage.limits, model.values.models(AIProviderID::claude), detailed, model.now);
    const ProviderSnapshot* snapshot = model.values.snapshot(AIProviderID::claude);
    // The fetched snapshot's time wins; without a snapshot, the time of the limits in the usage
    // data is used. That may be absent too, in which case the header gets no freshness text.
    const std::optional<Date> time = snapshot ? std::optional<Date>(snapshot->fetchedAt) : usage.limits.updatedAt();
    Parts parts{CardParts::providerCardHeader("Claude", model.values.plan(AIProviderID::claude), "asterisk",
                                              Color::orange, updatedText(time, model.now), compactOf(model))};
    if (!gauges.empty()) {
        parts.push_back(accountLimits(model, gauges, std::nullopt));
    } else {
        // The flag changes only this title; the hint below it is the same in both cases.
        const std::string title =
            model.claudeDesktopNotInstalled ? "Waiting for Claude Code usage" : "Waiting for Claude usage";
        parts.push_back(VStack(Alignment::leading, 3,
                               {Text(title).font(Font::system(12, Weight::medium)),
                                Text("Use Claude once, or allow Harbex to read its login, and the limits appear here.")
                                    .font(Font::caption())
                                    .foregroundStyle(Style::secondary)
                                    .fixedSize(false, true)
                                    .maxWidth(Alignment::leading)}));
    }
    // Each optional section pushes its own divider just before its content, so leaving one out
    // leaves no stray line behind.
    if (detailed && snapshot && (snapshot->credits || snapshot->weeklyShares)) {
        parts.push_back(Divider());
        parts.push_back(creditsAndShares(*snapshot));
    }
    if (detailed && model.showClaudeDetails && hasWindowTotals(usage.totals)) {
        parts.push_back(Divider());
        parts.push_back(windowTotals(usage.totals));
    }
    if (detailed && model.showClaudeDetails) {
        // Finished local usage takes precedence over the reading indicator, so a reread of the
        // history doesn't replace numbers already on screen. With neither, nothing is added.
        if (model.values.local(AIProviderID::claude)) {
            parts.push_back(Divider());
            parts.push_back(localUsage(model, actions, AIProviderID::claude, true));
        } else if (usage.isReadingHistory) {
            parts.push_back(HStack(Alignment::center, 6,
                                   {ProgressView(std::nullopt, ProgressStyle::circular).frame(12, 12),
                                    Text("Reading history…").font(Font::caption()).foregroundStyle(Style::secondary)}));
        }
    }
    return VStack(Alignment::leading, 16, std::move(parts));
}

// Requires model.values.codex to be set, as it is dereferenced at once. Unlike the Claude card it
// shows no waiting text when there are no gauges.
View codexCard(const AIUsagePopupModel& model, const AIUsagePopupActions& actions) {
    const CodexUsage& usage = *model.values.codex;
    const auto gauges =
        LimitGauges::codex(model.values.codexLimits, model.values.models(AIProviderID::codex), model.now);
    const ProviderSnapshot* snapshot = model.values.snapshot(AIProviderID::codex);
    // The fallback is a plain Date rather than an optional, so this card always has a freshness
    // text.
    const Date time = snapshot ? snapshot->fetchedAt : usage.recordedAt;
    std::optional<std::string> plan = model.values.plan(AIProviderID::codex);
    // The plan from the shared values is used as it is; only the one recorded in the usage data is
    // passed through planName for display.
    if (!plan && usage.plan)
        plan = ClaudeUsageText::planName(*usage.plan);
    // The test for the free plan works on the plan text before planName, so it doesn't depend on
    // how the name is displayed. With no plan from either source the string is empty and can't
    // match. Lowercasing makes "Free" and "FREE" count as "free".
    std::string planForTest = model.values.plan(AIProviderID::codex).value_or(usage.plan.value_or(""));
    // The parameter is unsigned char because std::tolower has undefined behavior for negative
    // values, which a plain char can hold for non-ASCII bytes.
    std::transform(planForTest.begin(), planForTest.end(), planForTest.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The note claims that the monthly limit is the only one, so it needs exactly one gauge as
    // well as the free plan. With two gauges it is dropped even on the free plan.
    const std::optional<std::string> note =
        planForTest == "free" && gauges.size() == 1
            ? std::optional<std::string>("No weekly limit on the Free plan: the monthly limit is the only one, and it "
                                         "resets on its own schedule.")
            : std::nullopt;
    Parts parts{CardParts::providerCardHeader("Codex", plan, "terminal.fill", Color::teal, updatedText(time, model.now),
                                              compactOf(model))};
    if (!gauges.empty())
        parts.push_back(accountLimits(model, gauges, note));
    if (model.settings.detailed && model.showCodexDetails && model.values.local(AIProviderID::codex)) {
        // The divider separates local usage from the limits. With no gauges there is nothing but
        // the header above, so it is left out.
        if (!gauges.empty())
            parts.push_back(Divider());
        parts.push_back(localUsage(model, actions, AIProviderID::codex, false));
    }
    return VStack(Alignment::leading, 16, std::move(parts));
}

View stat(const std::string& value, const std::string& label) {
    return VStack(Alignment::leading, 2,
                  {Text(value).font(Font::rounded(13, Weight::semibold).monospacedDigits()),
                   Text(label).font(Font::caption()).foregroundStyle(Style::secondary).fixedSize(false, true)})
        .maxWidth(Alignment::leading);
}

// Inserts a comma every three digits from the right. For 1234567 the position starts at 4, giving
// 1234,567, then moves to 1, giving 1,234,567, and then drops below zero and ends. Going right to
// left keeps the remaining positions valid after each insertion. The loop stops at 0, so 999 gets
// no leading comma. The value must not be negative, because a minus sign would be counted as a
// digit.
std::string grouped(std::int64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// Quota and activity are independent optionals here, and the card can be built with either or both
// missing.
View antigravityCard(const AIUsagePopupModel& model) {
    const auto& activity = model.values.antigravity;
    const auto& quota = model.values.antigravityQuota;
    const bool detailed = model.settings.detailed;
    // The quota's fetch time comes first. Failing that, the last activity is used, worded "Active"
    // because it tells when the app was used and not when limits were read. With neither, the
    // header gets no freshness text.
    std::optional<std::string> fresh;
    if (quota)
        fresh = "Updated " + ClaudeUsageText::ago(quota->fetchedAt, model.now);
    else if (activity && activity->lastActive)
        fresh = "Active " + ClaudeUsageText::ago(*activity->lastActive, model.now);
    Parts parts{CardParts::providerCardHeader("Antigravity", model.values.plan(AIProviderID::antigravity), "sparkle",
                                              Color::blue, fresh, compactOf(model))};
    // The prompt depends on the quota alone, so it can appear above a filled local activity
    // section.
    if (!quota) {
        parts.push_back(
            Text("Open Antigravity to read its limits.").font(Font::callout()).foregroundStyle(Style::secondary));
    } else {
        // Limits come in pools, each with its own gauges. The "Account Limits" heading is added
        // once above them all, which is why limitDisplay is called directly: accountLimits would
        // repeat the heading for each pool.
        const auto pools = LimitGauges::antigravity(*quota, model.now);
        Parts limits;
        if (detailed)
            limits.push_back(CardParts::cardSectionTitle("Account Limits"));
        for (const auto& pool : pools)
            limits.push_back(VStack(
                Alignment::leading, detailed ? 10 : 6,
                {when(pools.size() >= 2,
                      [&] {
                          // Pool names are needed only to tell several pools apart; a single pool
                          // is shown without its name.
                          return Text(pool.name)
                              .font(Font::system(detailed ? 14 : 12.5, Weight::semibold))
                              .foregroundStyle(detailed ? Style::primary : Style::secondary);
                      }),
                 CardParts::limitDisplay(pool.gauges, model.showsRemaining, model.style, std::nullopt, !detailed)}));
        parts.push_back(VStack(Alignment::leading, detailed ? 14 : 10, std::move(limits)));
    }
    // Local activity has no setting of its own in this card; it follows the detailed mode alone.
    if (detailed && activity) {
        parts.push_back(Divider());
        parts.push_back(VStack(Alignment::leading, 8,
                               {CardParts::cardSectionTitle("Local Activity on This Computer"),
                                HStack(Alignment::top, 12,
                                       {stat(std::to_string(activity->conversationsToday), "Conversations today"),
                                        stat(std::to_string(activity->conversationsThisWeek), "This week"),
                                        stat(grouped(activity->stepsThisWeek), "Agent steps this week")})}));
    }
    return VStack(Alignment::leading, 16, std::move(parts));
}

// The header is asked for in its non-compact form in both modes; only the padding from cardFrame
// still follows the detailed setting.
View unsupportedCard(const std::string& name) {
    return VStack(Alignment::leading, 6,
                  {CardParts::providerCardHeader(name, std::nullopt, "bubble.left.and.text.bubble.right", Color::gray,
                                                 std::nullopt, false),
                   Text("This app doesn’t expose this usage metric locally.").font(Font::system(12, Weight::medium)),
                   Text("Its usage limits aren’t kept on this computer. Codex’s are, once you use Codex.")
                       .font(Font::caption())
                       .foregroundStyle(Style::secondary)
                       .fixedSize(false, true)});
}

// Until the first load has finished the text says that usage is being read, because an empty
// result at that point doesn't yet mean that nothing was found.
View emptyState(const AIUsagePopupModel& model) {
    return VStack(Alignment::center, 8,
                  {Symbol("sparkles").symbolSize(30).foregroundStyle(Style::tertiary),
                   Text(model.hasLoaded ? "No AI usage found on this computer yet." : "Reading usage…")
                       .foregroundStyle(Style::secondary),
                   Text("Harbex reads Claude, Codex and Antigravity.")
                       .font(Font::caption())
                       .foregroundStyle(Style::tertiary)})
        .maxWidth()
        .paddingVertical(40);
}

// Padding and width come before the background, so the rounded fill covers the padded area and not
// just the content. Changing the order of these calls changes the look.
View cardFrame(View content, bool detailed, const std::string& id) {
    return content.padding(detailed ? 16 : 12)
        .maxWidth(Alignment::leading)
        .background(RoundedRectangle(16, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.05)))
        .testId(id);
}

} // namespace

// Public so that a host can measure the card stack by itself; body uses the same function, so what
// is measured matches what is drawn.
View cards(const AIUsagePopupModel& model, const AIUsagePopupActions& actions) {
    using Card = AIUsagePopupRules::Card;
    const bool detailed = model.settings.detailed;
    Parts parts;
    // The rules decide both which cards appear and in what order; this loop keeps that order. They
    // must return the Claude or Codex card only when that provider's usage is set, since the
    // builders dereference it.
    for (Card card : AIUsagePopupRules::cards(model.values, model.settings, model.apps)) {
        switch (card) {
        case Card::claude: parts.push_back(cardFrame(claudeCard(model, actions), detailed, "card.claude")); break;
        case Card::codex: parts.push_back(cardFrame(codexCard(model, actions), detailed, "card.codex")); break;
        case Card::antigravity: parts.push_back(cardFrame(antigravityCard(model), detailed, "card.antigravity")); break;
        case Card::chatGPTNote:
            parts.push_back(cardFrame(unsupportedCard(model.chatGPTName), detailed, "card.chatgpt"));
            break;
        // The empty state is pushed without cardFrame, so it has no background and sets its own
        // padding.
        case Card::empty: parts.push_back(emptyState(model).testId("card.empty")); break;
        }
    }
    return VStack(Alignment::leading, detailed ? 14 : 8, std::move(parts));
}

// Draws one notice with either its action button or, during a repair, a spinner in the button's
// place, so the action can't be started again from here meanwhile.
View notice(const AIUsagePopupRules::Notice& notice, bool isRepairing, const AIUsagePopupActions& actions) {
    const Color tint = notice.tint == AIUsagePopupRules::Notice::Tint::orange ? Color::orange : Color::blue;
    // The callback is copied, and the button captures that copy and the notice by value. The click
    // comes after this function has returned, when references to its arguments could be dangling.
    auto act = actions.notice;
    return HStack(Alignment::center, 10,
                  {Symbol(notice.symbol).symbolSize(15).foregroundStyle(tint),
                   VStack(Alignment::leading, 1,
                          {Text(notice.title).font(Font::system(12, Weight::semibold)),
                           when(notice.detail.has_value(),
                                [&] {
                                    // The dereference sits inside the callable, so it isn't
                                    // evaluated while the arguments of when are being put
                                    // together.
                                    return Text(*notice.detail)
                                        .font(Font::caption())
                                        .foregroundStyle(Style::secondary)
                                        .lineLimit(2);
                                })})
                       .maxWidth(Alignment::leading)
                       .layoutPriority(1),
                   // The button keeps its one line: the title beside it wraps instead.
                   isRepairing ? ProgressView(std::nullopt, ProgressStyle::circular).frame(14, 14)
                               : Button(notice.action,
                                        [act, notice] {
                                            // Callbacks may be empty, since the actions argument
                                            // defaults to an empty set, and calling an empty
                                            // std::function throws. The footer's buttons have the
                                            // same guard.
                                            if (act)
                                                act(notice);
                                        })
                                     .font(Font::system(11))
                                     .fixedSize()})
        .paddingHorizontal(12)
        .paddingVertical(8)
        .background(RoundedRectangle(12, CornerStyle::continuous).fill(Paint(tint).opacity(0.1)))
        .testId("notice");
}

View footer(const AIUsagePopupModel& model, const AIUsagePopupActions& actions) {
    const bool detailed = model.settings.detailed;
    // Copied for the button closures, which run after this function has returned and so must not
    // refer to the actions argument.
    auto toggle = actions.toggleDetailed;
    auto share = actions.share;
    auto refresh = actions.refresh;
    return HStack(Alignment::center, 10,
                  {VStack(Alignment::leading, 1,
                          {when(model.lastRefresh.has_value(),
                                [&] {
                                    return Text("Updated " + ClaudeUsageText::ago(*model.lastRefresh, model.now))
                                        .font(Font::caption())
                                        .foregroundStyle(Style::secondary);
                                }),
                           Text("Asked of each provider directly from this computer. Nothing goes through Harbex.")
                               .font(Font::system(9))
                               .foregroundStyle(Style::tertiary)
                               .lineLimit(1)
                               .minimumScaleFactor(0.7)})
                       .maxWidth(Alignment::leading),
                   Button(
                       HStack(Alignment::center, 3,
                              {Text(detailed ? "Less" : "Details"),
                               Symbol(detailed ? "chevron.up" : "chevron.down").symbolSize(9)})
                           .font(Font::system(10, Weight::medium)),
                       [toggle] {
                           if (toggle)
                               toggle();
                       },
                       ButtonStyle::bordered)
                       .help(detailed ? "Show only each provider's limits" : "Show local usage, costs and activity too")
                       .testId("footer.mode"),
                   Button(Symbol("square.and.arrow.up"),
                          [share] {
                              if (share)
                                  share();
                          })
                       .help("Share the usage as an image (numbers only)")
                       .testId("footer.share"),
                   Button(TimelineView(!model.isRefreshing,
                                       [spinning = model.isRefreshing](double time) {
                                           // One turn a second while the store refreshes.
                                           const double turn = spinning ? std::fmod(time, 1.0) * 360 : 0;
                                           // For example, at time 2.25 the remainder is 0.25 and
                                           // the angle 90 degrees. When idle the angle is 0, so
                                           // the arrow always comes to rest upright. The flag is
                                           // captured by value, as this closure also runs later
                                           // than the function.
                                           return Symbol("arrow.clockwise").rotationEffect(turn);
                                       }),
                          [refresh] {
                              if (refresh)
                                  refresh();
                          })
                       .disabled(model.isRefreshing)
                       .help("Read every source again now")
                       .testId("footer.refresh")})
        .testId("footer");
}

// Layout relies on heights the host measured and put in the model, so a changed card stack, notice
// or footer is taken into account only once the host has measured it and calls again.
View body(const AIUsagePopupModel& model, const AIUsagePopupActions& actions) {
    // Worked out once and used twice, for the height calculation and for drawing, so space is
    // reserved for a notice exactly when one is shown.
    const auto shownNotice = AIUsagePopupRules::notice(model.states, model.setupState);
    const double chrome =
        AIUsagePopupRules::chromeHeight(model.noticeHeight, shownNotice.has_value(), model.footerHeight);
    const auto area = AIUsagePopupRules::cardArea(model.cardsHeight, model.maxHeight, chrome);
    View cardStack = cards(model, actions);
    // Cards go into a scroll view only when the rules say so; otherwise they keep their natural
    // height. The height is optional even then, and without it no fixed frame is set. Notice and
    // footer stay outside the scroll view and remain visible.
    if (area.scrolls) {
        cardStack = ScrollView(Axis::vertical, cardStack.padding(Edge::bottom, 2));
        if (area.height)
            cardStack = cardStack.frameHeight(*area.height, Alignment::top);
    }
    return VStack(Alignment::leading, 10,
                  {when(shownNotice.has_value(), [&] { return notice(*shownNotice, model.isRepairing, actions); }),
                   cardStack, footer(model, actions)})
        .padding(margin)
        .frame(Frame{.maxWidth = infinity, .alignment = Alignment::top});
}

} // namespace harbex::AIUsagePopupView
