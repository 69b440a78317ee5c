/*
 * Builds the usage section as a title, one row for each of three periods and, where costs are
 * estimated and at least one is present, a cost block. The body makes one table of rows pointing
 * into the usage and hands it to the row and cost builders, so both show the periods in the same
 * order. No open state lives here: it is read from the expanded set and the costs flag. A click
 * only calls the caller's toggle function, so nothing opens until the caller changes that state
 * and builds the body again.
 */
#include "Widgets/AIUsage/Views/LocalUsageSection.h"

#include "Widgets/AIUsage/Store/ClaudeUsageText.h"
#include "Widgets/AIUsage/Views/AIUsageCardParts.h"

#include <span>

namespace harbex {

using namespace ui;

namespace {

// The period pointer is borrowed from the section's usage, so a row must not outlive the section
// it was made from. The id is the last part of the row key, not something shown.
struct Row {
    const char* title;
    const LocalUsagePeriod* period;
    const char* id;
};

// One symbol serves both states: it is turned by 90 degrees while open rather than swapped for
// another.
View chevron(bool open) {
    return Symbol("chevron.right")
        .symbolSize(10, Weight::semibold)
        .foregroundStyle(Style::tertiary)
        .rotationEffect(open ? 90 : 0);
}

} // namespace

// Tests whether a cost is present, not how large it is, so a period with a cost of zero still
// counts.
bool LocalUsageSection::hasCosts() const { return usage.today.cost || usage.yesterday.cost || usage.last30Days.cost; }

namespace {

// Rows and the cost block open and close on a quick spring; what they hold fades in from the top.
Animation openingSpring() { return Animation::spring(0.25, 0.85); }

} // namespace

namespace {

// The models of an open period, each with its share of the tokens (and of the cost while that shows).
std::vector<View> modelBreakdown(const LocalUsageSection& section, const LocalUsagePeriod& period) {
    std::vector<View> breakdown;
    for (const auto& model : period.models) {
        // The guard keeps an empty period from dividing by zero. With 250 of 1000 tokens the share
        // is 0.25.
        const double share = period.tokens < 1 ? 0 : double(model.tokens) / double(period.tokens);
        std::vector<View> shares{Text(ClaudeUsageText::percent(share) + " of tokens").lineLimit(1)};
        // The cost share appears only while the cost block is open too. The test for a period cost
        // above zero protects the division below, and a model without a cost keeps just its token
        // share.
        if (section.estimatesCost && section.costsExpanded && period.cost && *period.cost > 0 && model.cost)
            shares.push_back(
                Text(ClaudeUsageText::percent(*model.cost / *period.cost) + " of estimated cost").lineLimit(1));
        breakdown.push_back(VStack(
            Alignment::leading, 1,
            {Text(model.name).font(Font::system(13, Weight::medium)), HStack(Alignment::center, 14, std::move(shares))
                                                                          .font(Font::system(12).monospacedDigits())
                                                                          .foregroundStyle(Style::secondary)}));
    }
    return breakdown;
}

// A period's row: its title and tokens, a click opening it (when it has any) to its models.
View periodRow(const LocalUsageSection& section, const Row& row) {
    const LocalUsagePeriod& period = *row.period;
    // With key "claude" and id "today" this gives "claude.today". The same string is looked up in
    // the expanded set and passed to the toggle, so the caller has to store it unchanged.
    const std::string rowKey = section.key + "." + row.id;
    const bool open = section.expanded.count(rowKey) > 0;
    // A period without tokens shows "No usage", gets no chevron and ignores clicks, though it is
    // still a button.
    const bool none = period.tokens == 0;
    View label = HStack(Alignment::firstTextBaseline, 8,
                        {Text(row.title).font(Font::system(14, Weight::semibold)), Spacer(8),
                         Text(none ? "No usage" : ClaudeUsageText::tokens(period.tokens) + " tokens")
                             .font(Font::system(13).monospacedDigits())
                             .foregroundStyle(none ? Style::tertiary : Style::secondary),
                         when(!none, [&] { return chevron(open); })})
                     .paddingVertical(7);
    // The click handler takes its own copy of the function and the key, so it does not refer back
    // to the section after this call returns.
    auto toggle = section.toggleRow;
    View button = Button(label, [toggle, rowKey, none] {
                      if (!none && toggle)
                          withAnimation(openingSpring(), [&] { toggle(rowKey); });
                  }).testId(rowKey);
    std::vector<View> breakdown;
    if (open)
        breakdown = modelBreakdown(section, period);
    return VStack(Alignment::leading, 0, {button, when(open, [&] {
                                              return VStack(Alignment::leading, 8, breakdown)
                                                  .padding(EdgeInsets{0, 10, 6, 0})
                                                  .transition(Transition{0, 1, Edge::top})
                                                  .testId(section.key + ".costs.lines");
                                          })});
}

// Each period's estimated cost, starred where a model had no price, and what the figures are.
std::vector<View> costLines(std::span<const Row> rows) {
    std::vector<View> lines;
    // Gathered over all the rows, so the footnote about missing prices is added once, however many
    // periods need it.
    bool unpriced = false;
    for (const Row& row : rows) {
        const LocalUsagePeriod& period = *row.period;
        unpriced = unpriced || period.unpricedModels > 0;
        // The star marks an amount that leaves some models out. A period with no cost shows a
        // dash, which keeps an unknown cost apart from a cost of zero.
        const std::string value =
            period.cost ? ClaudeUsageText::cost(*period.cost) + (period.unpricedModels > 0 ? "*" : "") : "—";
        lines.push_back(
            HStack(Alignment::center, 8,
                   {Text(row.title).font(Font::system(13)), Spacer(8),
                    Text(value).font(Font::system(13).monospacedDigits()).foregroundStyle(Style::secondary)}));
    }
    lines.push_back(Text(std::string("API-equivalent estimates, not what your plan charges.") +
                         (unpriced ? " * Some models have no price, so their cost isn’t included." : ""))
                        .font(Font::system(11))
                        .foregroundStyle(Style::tertiary)
                        .fixedSize(false, true));
    return lines;
}

View costsBlock(const LocalUsageSection& section, std::span<const Row> rows) {
    auto toggle = section.toggleCosts;
    View label = HStack(Alignment::firstTextBaseline, 8,
                        {Text("Estimated Costs").font(Font::system(14, Weight::semibold)), Spacer(8),
                         chevron(section.costsExpanded)})
                     .paddingVertical(7);
    // The lines are built whether or not the block is open; the flag below decides if they are
    // shown.
    std::vector<View> lines = costLines(rows);
    return VStack(Alignment::leading, 0,
                  {Button(label,
                          [toggle] {
                              if (toggle)
                                  withAnimation(openingSpring(), [&] { toggle(); });
                          })
                       .testId(section.key + ".costs"),
                   when(section.costsExpanded, [&] {
                       return VStack(Alignment::leading, 6, lines)
                           .padding(EdgeInsets{0, 10, 6, 0})
                           .transition(Transition{0, 1, Edge::top})
                           .testId(section.key + ".costs.lines");
                   })});
}

} // namespace

View LocalUsageSection::body() const {
    // The ids become part of the keys in the caller's expanded set, so changing one breaks the
    // match with keys already stored there.
    const Row rows[] = {{"Today", &usage.today, "today"},
                        {"Yesterday", &usage.yesterday, "yesterday"},
                        {"Last 30 Days", &usage.last30Days, "last30"}};
    std::vector<View> lines{AIUsageCardParts::cardSectionTitle("Local Usage on This Computer")};
    for (const Row& row : rows)
        lines.push_back(periodRow(*this, row));
    // The second test avoids a block holding nothing but dashes when no period has a cost.
    if (estimatesCost && hasCosts())
        lines.push_back(costsBlock(*this, rows));
    return VStack(Alignment::leading, 6, std::move(lines));
}

} // namespace harbex
