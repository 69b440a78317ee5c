/*
 * Draws the shareable usage image as a dark card of fixed width, from the usage content and what
 * the user chose to include. The body asks AIUsageShareImage which sections the selection leaves,
 * then gives each one a block; the block asks it again for the section's windows and stats, and
 * stacks the limits above the local figures. The choosing is thus done there, and the code here
 * decides layout and the words used when nothing is left. No function keeps state: each builds its
 * view from its arguments.
 */
#include "Widgets/AIUsage/Views/AIUsageShareCard.h"

#include "Widgets/AIUsage/Store/ClaudeUsageText.h"
#include "Widgets/AIUsage/Views/AIUsageCardParts.h"

#include <algorithm>

namespace harbex {

using namespace ui;
using Stat = AIUsageShareContent::Stat;
using Window = AIUsageShareContent::Window;
using Section = AIUsageShareContent::Section;

namespace ShareCardStyle {

Color primary() { return Color::white; }
Color secondary() { return Color(1, 1, 1, 0.58); }
Color tertiary() { return Color(1, 1, 1, 0.42); }
Color background() { return Color(0.086, 0.088, 0.098, 1); }

// The background takes the size of the content it is given, so padding has to be applied before
// the call, as both callers here do.
View card(View content) {
    return content.background(RoundedRectangle(14, CornerStyle::continuous).fill(Color(1, 1, 1, 0.075)));
}

View header(const std::string& subtitle, const std::string& iconPath) {
    // Without an icon path a gradient tile with a gauge symbol stands in. The 42 by 42 frame is
    // set below on whichever was picked, so the titles beside it do not move.
    View icon =
        iconPath.empty()
            ? RoundedRectangle(10, CornerStyle::continuous)
                  .fill(LinearGradient{{{Color::indigo, 0}, {Color::purple, 1}}, {0.5, 0}, {0.5, 1}})
                  .overlay(Symbol("gauge.with.dots.needle.33percent").symbolSize(22).foregroundStyle(Color::white))
            : Image(iconPath).resizable();
    return HStack(Alignment::center, 12,
                  {icon.frame(42, 42),
                   VStack(Alignment::leading, 1,
                          {Text("Harbex").font(Font::system(20, Weight::bold).tracking(-0.4)),
                           Text(subtitle).font(Font::system(13.5, Weight::medium)).foregroundStyle(secondary())}),
                   Spacer(12)});
}

} // namespace ShareCardStyle

namespace AIUsageShareCard {

namespace {

namespace Style_ = ShareCardStyle;

// The text to find must not be empty: an empty string is found at every position, and the loop
// would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Works in two passes: the windows become gauge data first, then the gauges are laid out two to a
// row in the style the content asks for.
View limits(const Section& section, const std::vector<Window>& windows, const AIUsageShareContent& content,
            const AIUsageShareSelection& selection) {
    std::vector<LimitGaugeData> gauges;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& window = windows[i];
        LimitGaugeData data;
        // The index is the place in the list passed in, so the second window's id ends in ".1" and
        // keeps two windows of one provider apart.
        data.id = rawValue(section.provider) + "." + std::to_string(i);
        data.title = window.title;
        // The finite test has to come before the clamp, because std::clamp hands NaN back
        // unchanged. A value of 1.3 is drawn as 1, while NaN and infinity are drawn as 0.
        data.used = std::isfinite(window.used) ? std::clamp(window.used, 0.0, 1.0) : 0;
        // Bars keep the reset text on one line. Under a gauge the cell is only 200 points wide, so
        // each " · " becomes a line break.
        if (selection.resetTimes && window.reset)
            data.reset =
                content.visualization == AIVisualization::bars ? *window.reset : replaceAll(*window.reset, " · ", "\n");
        if (window.isStale)
            data.staleNote = "Last read a while ago";
        gauges.push_back(std::move(data));
    }
    std::vector<View> rows;
    // The inner limit covers an odd count: five gauges give rows of two, two and one.
    for (std::size_t i = 0; i < gauges.size(); i += 2) {
        std::vector<View> cells;
        for (std::size_t j = i; j < std::min(i + 2, gauges.size()); ++j) {
            // Gauge cells have a fixed width: two of 200 with a gap of 28 take 428 of the 500
            // points left inside the image's and the block's padding. Bar cells stretch instead.
            if (content.visualization == AIVisualization::gauges)
                cells.push_back(AIUsageCardParts::limitGauge(gauges[j], content.showsRemaining, 76)
                                    .frameWidth(200, Alignment::top));
            else
                cells.push_back(AIUsageCardParts::limitBarRow(gauges[j], content.showsRemaining, false)
                                    .maxWidth(Alignment::leading));
        }
        rows.push_back(HStack(Alignment::top, 28, std::move(cells)));
    }
    return VStack(Alignment::center, 22, std::move(rows)).maxWidth();
}

// Builds one column per period, with the period's title on top and its stats below it.
View figures(const std::vector<Stat>& stats) {
    // This array and the titles below run in parallel, with one index for both; a change of order
    // or length must be made in both, and in the loop's count of 4.
    const Stat::Period periods[] = {Stat::Period::today, Stat::Period::yesterday, Stat::Period::week,
                                    Stat::Period::last30};
    const char* titles[] = {"Today", "Yesterday", "This Week", "Last 30 Days"};
    // This would also be true for an empty list, but block calls here only when there are stats.
    const bool activityOnly =
        std::all_of(stats.begin(), stats.end(), [](const Stat& s) { return s.kind == Stat::Kind::activity; });
    const bool anyCost =
        std::any_of(stats.begin(), stats.end(), [](const Stat& s) { return s.kind == Stat::Kind::cost; });
    std::vector<View> columns;
    for (int p = 0; p < 4; ++p) {
        std::vector<Stat> inColumn;
        for (const Stat& stat : stats)
            if (stat.period == periods[p])
                inColumn.push_back(stat);
        // A period without stats gets no column at all, so the others share the width instead of
        // leaving a gap.
        if (inColumn.empty())
            continue;
        // Sorting by the order of the kinds puts the same kind on the same line in columns that
        // hold the same kinds. Being stable, it leaves stats of one kind in the order they came.
        std::stable_sort(inColumn.begin(), inColumn.end(),
                         [](const Stat& a, const Stat& b) { return a.kind < b.kind; });
        std::vector<View> cells{
            Text(titles[p]).font(Font::system(13, Weight::semibold)).foregroundStyle(Style_::secondary()).lineLimit(1)};
        for (const Stat& stat : inColumn)
            cells.push_back(
                VStack(Alignment::leading, 2,
                       {Text(stat.value)
                            .font(Font::rounded(22, Weight::semibold).monospacedDigits())
                            .lineLimit(1)
                            .minimumScaleFactor(0.7),
                        Text(stat.unit).font(Font::system(12)).foregroundStyle(Style_::tertiary()).lineLimit(1)}));
        columns.push_back(VStack(Alignment::leading, 12, std::move(cells)).maxWidth(Alignment::topLeading));
    }
    return VStack(Alignment::leading, 12,
                  {Text(activityOnly ? "LOCAL ACTIVITY ON THIS COMPUTER" : "LOCAL USAGE ON THIS COMPUTER")
                       .font(Font::system(10.5, Weight::semibold).tracking(0.7))
                       .foregroundStyle(Style_::tertiary())
                       .lineLimit(1),
                   HStack(Alignment::top, 16, std::move(columns)), when(anyCost, [] {
                       return Text("Estimated cost is API-equivalent, not your plan’s billing.")
                           .font(Font::system(11))
                           .foregroundStyle(Style_::tertiary())
                           .lineLimit(1)
                           .minimumScaleFactor(0.85);
                   })});
}

View block(const Section& section, const AIUsageShareContent& content, const AIUsageShareSelection& selection) {
    const auto w = AIUsageShareImage::windows(section, selection);
    const auto s = AIUsageShareImage::stats(section, selection);
    // The note takes the place of the limits, so it needs the percentages to be selected and no
    // window to be left.
    const bool noteShows = w.empty() && section.note && selection.percentages;
    // True only when none of the three parts below is added; a line of text then keeps the card
    // from showing a bare name.
    const bool empty = w.empty() && s.empty() && !noteShows;
    std::vector<View> rows{HStack(
        Alignment::center, 10,
        {Symbol(section.symbol).symbolSize(17, Weight::semibold).foregroundStyle(Style_::secondary()).frameWidth(22),
         Text(section.name).font(Font::system(19, Weight::semibold)).lineLimit(1).minimumScaleFactor(0.8), Spacer(0)})};
    if (!w.empty())
        rows.push_back(limits(section, w, content, selection));
    if (noteShows)
        rows.push_back(Text(*section.note).font(Font::system(13.5)).foregroundStyle(Style_::secondary()));
    if (!s.empty()) {
        // The rule separates limits from figures. Figures that follow a note, or stand alone, get
        // none.
        if (!w.empty())
            rows.push_back(Rectangle().fill(Color(1, 1, 1, 0.08)).frameHeight(1));
        rows.push_back(figures(s));
    }
    if (empty)
        rows.push_back(Text("Nothing selected to show for this provider.")
                           .font(Font::system(13.5))
                           .foregroundStyle(Style_::tertiary()));
    return Style_::card(VStack(Alignment::leading, 20, std::move(rows)).padding(22).maxWidth(Alignment::leading))
        .testId("share." + rawValue(section.provider));
}

} // namespace

View body(const AIUsageShareContent& content, const AIUsageShareSelection& selection, const std::string& iconPath) {
    const auto shown = AIUsageShareImage::sections(content, selection);
    std::vector<View> rows{ShareCardStyle::header("AI Usage", iconPath)};
    // Two cases end here with different words: no provider is chosen, or those chosen have nothing
    // to show.
    if (shown.empty())
        rows.push_back(ShareCardStyle::card(
            Text(selection.providers.empty() ? "Choose what to include." : "No usage found for what you chose.")
                .font(Font::system(15, Weight::medium))
                .foregroundStyle(Style_::secondary())
                .maxWidth(Alignment::leading)
                .padding(22)));
    for (const Section& section : shown)
        rows.push_back(block(section, content, selection));
    // The line explaining the percentages appears only if the footer is on and the image really
    // shows percentages.
    const bool percentages = selection.footer && AIUsageShareImage::showsPercentages(content, selection);
    // Either half can be missing. The spacer between them stays, which keeps the percentages line
    // at the right end even without the date.
    if (selection.generatedAt || percentages)
        rows.push_back(HStack(Alignment::center, 12,
                              {when(selection.generatedAt,
                                    [&] { return Text(ClaudeUsageText::longDateTime(content.date)).lineLimit(1); }),
                               Spacer(12),
                               when(percentages,
                                    [&] {
                                        return Text(content.showsRemaining ? "Percentages show what’s left"
                                                                           : "Percentages show what’s used")
                                            .lineLimit(1);
                                    })})
                           .font(Font::system(11.5, Weight::medium))
                           .foregroundStyle(Style_::tertiary())
                           .minimumScaleFactor(0.85)
                           .paddingHorizontal(4));
    // The order matters: the frame goes around the padding, so 600 points is the width of the
    // whole image and 544 are left for the rows. The background comes after both and fills the
    // margins too.
    return VStack(Alignment::leading, 20, std::move(rows))
        .padding(28)
        .frameWidth(ShareCardStyle::width, Alignment::top)
        .foregroundStyle(Style_::primary())
        .background(Style_::background())
        .colorScheme(ColorScheme::dark);
}

} // namespace AIUsageShareCard

} // namespace harbex
