/*
 * Builds the pieces of the AI-usage cards from ready-made gauge data: headers, section titles,
 * rings, bars and notes. limitDisplay() picks a grid of rings or a list of bars, and these lay out
 * limitGauge() or limitBarRow() cells row by row. Both kinds of cell take their number from
 * shownFraction(), which may be the used or the remaining share, but their colour from the used
 * share alone. The functions keep no state, so a view depends on its arguments only.
 */
#include "Widgets/AIUsage/Views/AIUsageCardParts.h"

#include "Widgets/AIUsage/Store/ClaudeUsageText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace harbex::AIUsageCardParts {

using namespace ui;

namespace {

std::string upper(std::string text) {
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which
    // plain char can hold for bytes beyond ASCII. The text is changed byte by byte, so this does
    // not capitalise accented letters in UTF-8.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

double shownFraction(const LimitGaugeData& data, bool showsRemaining) {
    return showsRemaining ? 1 - data.used : data.used;
}

View notes(const LimitGaugeData& data, double size, Alignment alignment, TextAlignment textAlignment) {
    // Either line may be absent; with neither, the stack is simply empty. The orange stale note
    // comes below the reset text.
    std::vector<View> lines;
    if (data.reset)
        lines.push_back(Text(*data.reset)
                            .font(Font::system(size))
                            .foregroundStyle(Style::secondary)
                            .multilineTextAlignment(textAlignment));
    if (data.staleNote)
        lines.push_back(Text(*data.staleNote)
                            .font(Font::system(size))
                            .foregroundStyle(Color::orange)
                            .multilineTextAlignment(textAlignment));
    return VStack(alignment, 1, std::move(lines));
}

} // namespace

std::string shownPercent(const LimitGaugeData& data, bool showsRemaining) {
    // Rounds to a whole percent with halves away from zero, so the two modes need not add up to
    // 100: a used share of 0.125 shows as 13%, and its remaining 0.875 as 88%. A share of 0.004
    // shows as 0%.
    return std::to_string(static_cast<long long>(std::round(shownFraction(data, showsRemaining) * 100))) + "%";
}

Color usageColor(double used) {
    // Both bounds belong to the higher colour: exactly 0.6 is yellow and exactly 0.85 is red.
    // Callers pass the used share even when the remaining one is displayed, so a limit with 10%
    // left is red, not green.
    if (used < 0.6)
        return Color::green;
    if (used < 0.85)
        return Color::yellow;
    return Color::red;
}

View providerCardHeader(const std::string& name, const std::optional<std::string>& plan, const std::string& symbol,
                        Color tint, const std::optional<std::string>& updated, bool compact) {
    const std::string title = plan ? name + " · " + *plan : name;
    // The inner stack centres the symbol on the title and gives both one font, while the outer one
    // lines up the title and the smaller update text on their baselines.
    return HStack(
        Alignment::firstTextBaseline, 8,
        {HStack(Alignment::center, 7, {Symbol(symbol).foregroundStyle(tint), Text(title).lineLimit(1)})
             .font(Font::system(compact ? 15 : 17, Weight::semibold)),
         Spacer(8), when(updated.has_value(), [&] {
             return Text(*updated).font(Font::system(compact ? 11 : 12)).foregroundStyle(Style::secondary).lineLimit(1);
         })});
}

View cardSectionTitle(const std::string& title, const std::optional<std::string>& detail) {
    return VStack(
        Alignment::leading, 1,
        {Text(upper(title)).font(Font::system(11, Weight::semibold).tracking(0.5)).foregroundStyle(Style::secondary),
         when(detail.has_value(),
              [&] { return Text(*detail).font(Font::system(11.5)).foregroundStyle(Style::tertiary); })});
}

View limitNoteCell(const std::string& text, bool compact) {
    return Text(text)
        .font(Font::system(compact ? 12 : 13))
        .foregroundStyle(Style::secondary)
        .fixedSize(false, true)
        .maxWidth(Alignment::leading)
        .padding(Edge::top, compact ? 1 : 2);
}

View limitGauge(const LimitGaugeData& data, bool showsRemaining, double diameter) {
    const double shown = shownFraction(data, showsRemaining);
    // Stroke and percent text scale with the ring: a diameter of 72 gives a line of 8 and a font
    // size of 18.
    const double line = diameter / 9;
    View ring =
        ZStack({Circle().stroke(Paint(Style::primary).opacity(0.1), line),
                when(shown > 0.001,
                     [&] { return Arc(0, 360 * std::clamp(shown, 0.0, 1.0)).stroke(usageColor(data.used), line); }),
                Text(shownPercent(data, showsRemaining))
                    .font(Font::rounded(diameter / 4, Weight::semibold).monospacedDigits())})
            .frame(diameter, diameter);
    return VStack(Alignment::center, 5,
                  {ring, Text(data.title).font(Font::system(12, Weight::medium)).lineLimit(1).minimumScaleFactor(0.8),
                   notes(data, 10.5, Alignment::center, TextAlignment::center)})
        .testId(data.id);
}

View limitBarRow(const LimitGaugeData& data, bool showsRemaining, bool compact) {
    // Clamped because it becomes the bar's width as a fraction of its track. At 0.005 or less the
    // fill is left out, though the percent text is still shown.
    const double shown = std::clamp(shownFraction(data, showsRemaining), 0.0, 1.0);
    const double barHeight = compact ? 5 : 7;
    View bar = Capsule()
                   .fill(Paint(Style::primary).opacity(0.1))
                   .overlay(Alignment::leading,
                            when(shown > 0.005,
                                 [&] { return Capsule().fill(usageColor(data.used)).frameWidth(Fraction{shown}); }))
                   .frameHeight(barHeight);
    return VStack(Alignment::leading, compact ? 3 : 4,
                  {HStack(Alignment::firstTextBaseline, 6,
                          {Text(data.title)
                               .font(Font::system(compact ? 12 : 13, Weight::medium))
                               .lineLimit(1)
                               .minimumScaleFactor(0.8)
                               .layoutPriority(1),
                           Spacer(4),
                           Text(shownPercent(data, showsRemaining))
                               .font(Font::rounded(compact ? 13 : 15, Weight::semibold).monospacedDigits())}),
                   bar, notes(data, compact ? 10 : 11, Alignment::leading, TextAlignment::leading)})
        .maxWidth(Alignment::leading)
        .testId(data.id);
}

View limitBarList(const std::vector<LimitGaugeData>& gauges, bool showsRemaining,
                  const std::optional<std::string>& note, bool compact) {
    std::vector<View> rows;
    // Two bars to a row. With three gauges the second row holds the third one and, beside it, the
    // note. Without a note a hidden copy of that same bar fills the space, so the last bar keeps
    // half the width and does not stretch across the row.
    for (std::size_t i = 0; i < gauges.size(); i += 2) {
        std::vector<View> cells{limitBarRow(gauges[i], showsRemaining, compact)};
        if (i + 1 < gauges.size())
            cells.push_back(limitBarRow(gauges[i + 1], showsRemaining, compact));
        else if (note)
            cells.push_back(limitNoteCell(*note, compact));
        else
            cells.push_back(limitBarRow(gauges[i], showsRemaining, compact).hidden()); // holds the other half
        rows.push_back(HStack(Alignment::top, 16, std::move(cells)));
    }
    return VStack(Alignment::leading, compact ? 8 : 12, std::move(rows));
}

View limitGaugeGrid(const std::vector<LimitGaugeData>& gauges, bool showsRemaining,
                    const std::optional<std::string>& note) {
    std::vector<View> rows;
    // Three rings to a row, with the inner bound stopping at the end of the list: five gauges make
    // rows of three and two. Each cell is 104 wide and aligned to the top, so the rings stay level
    // when the texts below them differ in height. Unlike in the bar list, the note gets a row of
    // its own.
    for (std::size_t i = 0; i < gauges.size(); i += 3) {
        std::vector<View> cells;
        for (std::size_t j = i; j < std::min(i + 3, gauges.size()); ++j)
            cells.push_back(limitGauge(gauges[j], showsRemaining).frameWidth(104, Alignment::top));
        rows.push_back(HStack(Alignment::top, 12, std::move(cells)).maxWidth());
    }
    if (note)
        rows.push_back(limitNoteCell(*note, false));
    return VStack(Alignment::center, 14, std::move(rows)).maxWidth();
}

View limitDisplay(const std::vector<LimitGaugeData>& gauges, bool showsRemaining, AIVisualization style,
                  const std::optional<std::string>& note, bool compact) {
    // Every style other than gauges falls through to the bars. The grid has no compact form, so
    // `compact` has an effect on the bars only.
    if (style == AIVisualization::gauges)
        return limitGaugeGrid(gauges, showsRemaining, note);
    return limitBarList(gauges, showsRemaining, note, compact);
}

} // namespace harbex::AIUsageCardParts
