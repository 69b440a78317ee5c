/*
 * Builds the small views that cards are composed of: headers, figures, rings, charts, split bars
 * and legend keys. Texts go through one fitting helper that receives the candidate wordings and,
 * where known, the width to fit. Rings and charts first bring their data into 0…1, so a NaN or
 * out-of-range reading cannot distort the drawing. The composite pieces reuse the simple ones: a
 * ring stat is a mini ring beside a stat, and a chart is a stack of sparklines.
 */
#include "Widgets/Framework/WidgetParts.h"

#include "Widgets/Framework/AIFittingText.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

namespace {

const Paint primary82 = Paint(Style::primary).opacity(0.82);

View fitting(const std::vector<std::string>& candidates, Font font, std::optional<double> width) {
    return AIFittingText{candidates, font}.body(width);
}

} // namespace

View WidgetHeader::body(std::optional<double> width) const {
    std::vector<View> row;
    // The title alone gets the known width and a raised layout priority; the detail is fitted
    // without a width.
    row.push_back(
        fitting(title, Font::system(9 * u, Weight::semibold), width).foregroundStyle(primary82).layoutPriority(1));
    row.push_back(Spacer(2 * u));
    if (!detail.empty())
        row.push_back(fitting(detail, Font::system(8.5 * u, Weight::medium).monospacedDigits(), std::nullopt)
                          .foregroundStyle(primary82));
    return HStack(Alignment::center, 4 * u, std::move(row));
}

View WidgetStat::body(std::optional<double> width) const {
    return VStack(Alignment::leading, 0,
                  {
                      fitting(label, Font::system(8.5 * u, Weight::medium), width).foregroundStyle(primary82),
                      fitting(value, Font::rounded(valueSize * u, Weight::semibold).monospacedDigits(), width)
                          .foregroundStyle(color),
                  });
}

View widgetMiniRing(double fraction, const Paint& color, double diameter, const std::optional<std::string>& inside) {
    // The stroke is 12 % of the diameter but at least 1 point: a diameter of 18 gives 2.16. A
    // stroke straddles its path, so padding by half the line keeps the ring inside the frame.
    const double line = std::max(1.0, diameter * 0.12);
    // NaN has to be caught before the clamp, which would let it through to the arc's angle.
    const double shown = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
    return ZStack({
                      Circle().stroke(Paint(Style::primary).opacity(0.22), line).padding(line / 2),
                      Arc(0, 360 * shown).stroke(color, line).padding(line / 2),
                      inside
                          ? Text(*inside)
                                .font(Font::rounded(std::max(diameter * 0.3, 6.0), Weight::semibold).monospacedDigits())
                                .lineLimit(1)
                                .minimumScaleFactor(0.6)
                          : EmptyView(),
                  })
        .frame(diameter, diameter);
}

View WidgetRingStat::body(std::optional<double> width) const {
    // Takes the ring and the gap off the known width: 52 with a diameter of 18 and u of 1 leaves
    // 30.5 for the texts. The 3.5 must stay equal to the stack's spacing below.
    const std::optional<double> statWidth =
        width ? std::optional<double>(*width - diameter * u - 3.5 * u) : std::nullopt;
    return HStack(Alignment::center, 3.5 * u,
                  {
                      widgetMiniRing(fraction, color, diameter * u, inside),
                      WidgetStat{label, value, Style::primary, 12, u}.body(statWidth),
                  });
}

View widgetSparkline(const std::vector<double>& values, double maxValue, const Paint& color, bool filled) {
    // A single value would divide zero by zero for its x position, and an empty list would wrap
    // the unsigned size. Writing the test as !(maxValue > 0) also turns away a NaN maximum.
    if (values.size() < 2 || !(maxValue > 0))
        return EmptyView();
    std::vector<PathElement> line;
    const double last = static_cast<double>(values.size() - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Points lie in a unit square with y pointing down, hence 1 - v. With three values and a
        // maximum of 10, a middle value of 4 lands at (0.5, 0.6). A non-finite sample is drawn at
        // the bottom instead of breaking the line.
        const double v = std::isfinite(values[i]) ? std::clamp(values[i] / maxValue, 0.0, 1.0) : 0;
        line.push_back(
            {i == 0 ? PathElement::Op::move : PathElement::Op::line, {{static_cast<double>(i) / last, 1 - v}}});
    }
    View stroke = Path(line).stroke(color, 1.2);
    if (!filled)
        return stroke;
    // The fill continues the same line to the bottom right and bottom left corners and closes
    // there; the stroke keeps the open line, so its sides and base are not outlined.
    std::vector<PathElement> area = line;
    area.push_back({PathElement::Op::line, {{1, 1}}});
    area.push_back({PathElement::Op::line, {{0, 1}}});
    area.push_back({PathElement::Op::close, {}});
    return ZStack({Path(area).fill(LinearGradient{{{color.resolved(ColorScheme::dark).opacity(0.45), 0},
                                                   {color.resolved(ColorScheme::dark).opacity(0.05), 1}}}),
                   stroke});
}

View WidgetChart::body() const {
    std::vector<View> lines;
    // Every series is scaled by the same maximum, so their heights can be compared.
    for (const auto& s : series)
        lines.push_back(widgetSparkline(s.values, maxValue, s.color, s.filled));
    return ZStack(std::move(lines))
        .padding(EdgeInsets{2.5 * u, 1.5 * u, 2.5 * u, 1.5 * u})
        .background(RoundedRectangle(4 * u, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.22 * 0.5)))
        .clipShape(RoundedRectangle(4 * u, CornerStyle::continuous));
}

std::vector<double> WidgetPartsBar::segmentWidths(double width) const {
    std::vector<double> widths;
    for (const auto& part : parts) {
        // Written as a negation so that a NaN fraction is skipped too.
        if (!(part.fraction > 0.004))
            continue;
        // With a width of 40 and u of 1, a fraction of 0.5 gives 20, while 0.02 gives 0.8 and is
        // raised to 1.5. The raised widths and the gaps can add up to more than the bar, which the
        // clip in body cuts off.
        widths.push_back(std::max(std::min(part.fraction, 1.0) * width, 1.5 * u));
    }
    return widths;
}

View WidgetPartsBar::body(double width) const {
    std::vector<View> segments;
    const auto widths = segmentWidths(width);
    std::size_t w = 0;
    for (const auto& part : parts) {
        // This must stay the same test as in segmentWidths: `w` moves on only for parts that show,
        // and a difference would pair colours with the wrong widths or read past the end.
        if (!(part.fraction > 0.004))
            continue;
        segments.push_back(Capsule().fill(part.color).frame(widths[w++], 3.5 * u));
    }
    // Takes up the rest of the bar, so the segments stay at its leading end.
    segments.push_back(Spacer(0));
    return HStack(Alignment::center, 0.6 * u, std::move(segments))
        .frame(width, 3.5 * u)
        .background(Capsule().fill(Paint(Style::primary).opacity(0.22)))
        .clipShape(Capsule());
}

View WidgetKey::body(std::optional<double> width) const {
    return HStack(Alignment::center, 2.5 * u,
                  {
                      Circle().fill(color).frame(4.5 * u, 4.5 * u),
                      fitting(text, Font::system(8 * u, Weight::medium).monospacedDigits(), width),
                  });
}

} // namespace harbex
