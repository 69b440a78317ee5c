#include "Widgets/AIUsage/Views/LocalUsageSection.h"

#include "Widgets/AIUsage/Store/ClaudeUsageText.h"
#include "Widgets/AIUsage/Views/AIUsageCardParts.h"

namespace harbex {

using namespace ui;

namespace {

struct Row {
    const char* title;
    const LocalUsagePeriod* period;
    const char* id;
};

View chevron(bool open) {
    return Symbol("chevron.right")
        .symbolSize(10, Weight::semibold)
        .foregroundStyle(Style::tertiary)
        .rotationEffect(open ? 90 : 0);
}

} // namespace

bool LocalUsageSection::hasCosts() const { return usage.today.cost || usage.yesterday.cost || usage.last30Days.cost; }

namespace {

// Rows and the cost block open and close on a quick spring; what they hold fades in from the top.
Animation openingSpring() { return Animation::spring(0.25, 0.85); }

} // namespace

View LocalUsageSection::body() const {
    const Row rows[] = {{"Today", &usage.today, "today"},
                        {"Yesterday", &usage.yesterday, "yesterday"},
                        {"Last 30 Days", &usage.last30Days, "last30"}};
    std::vector<View> lines{AIUsageCardParts::cardSectionTitle("Local Usage on This Computer")};
    for (const Row& row : rows) {
        const LocalUsagePeriod& period = *row.period;
        const std::string rowKey = key + "." + row.id;
        const bool open = expanded.count(rowKey) > 0;
        const bool none = period.tokens == 0;
        View label = HStack(Alignment::firstTextBaseline, 8,
                            {Text(row.title).font(Font::system(14, Weight::semibold)), Spacer(8),
                             Text(none ? "No usage" : ClaudeUsageText::tokens(period.tokens) + " tokens")
                                 .font(Font::system(13).monospacedDigits())
                                 .foregroundStyle(none ? Style::tertiary : Style::secondary),
                             when(!none, [&] { return chevron(open); })})
                         .paddingVertical(7);
        auto toggle = toggleRow;
        View button = Button(label, [toggle, rowKey, none] {
                          if (!none && toggle)
                              withAnimation(openingSpring(), [&] { toggle(rowKey); });
                      }).testId(rowKey);
        std::vector<View> breakdown;
        if (open) {
            for (const auto& model : period.models) {
                const double share = period.tokens < 1 ? 0 : double(model.tokens) / double(period.tokens);
                std::vector<View> shares{Text(ClaudeUsageText::percent(share) + " of tokens").lineLimit(1)};
                if (estimatesCost && costsExpanded && period.cost && *period.cost > 0 && model.cost)
                    shares.push_back(
                        Text(ClaudeUsageText::percent(*model.cost / *period.cost) + " of estimated cost").lineLimit(1));
                breakdown.push_back(VStack(Alignment::leading, 1,
                                           {Text(model.name).font(Font::system(13, Weight::medium)),
                                            HStack(Alignment::center, 14, std::move(shares))
                                                .font(Font::system(12).monospacedDigits())
                                                .foregroundStyle(Style::secondary)}));
            }
        }
        lines.push_back(VStack(Alignment::leading, 0, {button, when(open, [&] {
                                                           return VStack(Alignment::leading, 8, breakdown)
                                                               .padding(EdgeInsets{0, 10, 6, 0})
                                                               .transition(Transition{0, 1, Edge::top})
                                                               .testId(key + ".costs.lines");
                                                       })}));
    }
    if (estimatesCost && hasCosts()) {
        auto toggle = toggleCosts;
        View label = HStack(Alignment::firstTextBaseline, 8,
                            {Text("Estimated Costs").font(Font::system(14, Weight::semibold)), Spacer(8),
                             chevron(costsExpanded)})
                         .paddingVertical(7);
        std::vector<View> costLines;
        bool unpriced = false;
        for (const Row& row : rows) {
            const LocalUsagePeriod& period = *row.period;
            unpriced = unpriced || period.unpricedModels > 0;
            const std::string value =
                period.cost ? ClaudeUsageText::cost(*period.cost) + (period.unpricedModels > 0 ? "*" : "") : "—";
            costLines.push_back(
                HStack(Alignment::center, 8,
                       {Text(row.title).font(Font::system(13)), Spacer(8),
                        Text(value).font(Font::system(13).monospacedDigits()).foregroundStyle(Style::secondary)}));
        }
        costLines.push_back(Text(std::string("API-equivalent estimates, not what your plan charges.") +
                                 (unpriced ? " * Some models have no price, so their cost isn’t included." : ""))
                                .font(Font::system(11))
                                .foregroundStyle(Style::tertiary)
                                .fixedSize(false, true));
        lines.push_back(VStack(Alignment::leading, 0,
                               {Button(label,
                                       [toggle] {
                                           if (toggle)
                                               withAnimation(openingSpring(), [&] { toggle(); });
                                       })
                                    .testId(key + ".costs"),
                                when(costsExpanded, [&] {
                                    return VStack(Alignment::leading, 6, costLines)
                                        .padding(EdgeInsets{0, 10, 6, 0})
                                        .transition(Transition{0, 1, Edge::top})
                                        .testId(key + ".costs.lines");
                                })}));
    }
    return VStack(Alignment::leading, 6, std::move(lines));
}

} // namespace harbex
