/*
 * Draws the AI-usage card for the dock at three sizes, from a model that already holds its pages.
 * The entry point first splits off cards much taller than wide, which stack their parts by width;
 * other cards show a hint, an overview with a line per page, or the selected page. Fonts, gaps and
 * rings are mostly fractions of the card's height or width, so the drawing scales with the dock.
 * Rings and bars share one rule: their length follows the used or remaining setting, while their
 * colour follows what is used.
 */
#include "Widgets/AIUsage/Views/AIUsageWidgetView.h"

#include "Widgets/AIUsage/Views/AIUsageCardParts.h"

#include <algorithm>

namespace harbex::AIUsageWidgetView {

using namespace ui;
namespace CardParts = AIUsageCardParts;

namespace {

// The switch has no default, so compilers that warn about unhandled enumerators can point here
// when a provider is added. Grey is left for a value outside the enumeration.
Color tint(AIProviderID provider) {
    switch (provider) {
    case AIProviderID::claude: return Color::orange;
    case AIProviderID::codex: return Color::teal;
    case AIProviderID::antigravity: return Color::blue;
    }
    return Color::gray;
}

// "5-Hour Limit" reads "5h" on a card this small.
std::string shortTitle(const std::string& title) {
    // The tests look for a part of the title and the first match wins, so words around it are
    // dropped: "Weekly" with a model's name after it still reads "Week". A title that matches
    // nothing is shown whole.
    if (title.find("5-Hour") != std::string::npos)
        return "5h";
    if (title.find("Weekly") != std::string::npos)
        return "Week";
    if (title.find("Monthly") != std::string::npos)
        return "Month";
    return title;
}

View ring(const LimitGaugeData& gauge, bool remaining, double diameter) {
    // With 0.9 used and the remaining shown, this is 0.1 and the arc spans 36 degrees, yet its
    // colour below is still the one for 0.9. A nearly spent limit therefore keeps its colour in
    // either mode.
    const double shown = std::clamp(remaining ? 1 - gauge.used : gauge.used, 0.0, 1.0);
    // A ninth of the diameter, but at least 3 points: a ring of 45 gets a line of 5, and one of 18
    // gets 3 instead of 2.
    const double line = std::max(diameter / 9, 3.0);
    return ZStack({Circle().stroke(Paint(Style::primary).opacity(0.12), line),
                   when(shown > 0.001,
                        [&] { return Arc(0, 360 * shown).stroke(CardParts::usageColor(gauge.used), line); }),
                   VStack(Alignment::center, 0,
                          {Text(CardParts::shownPercent(gauge, remaining))
                               .font(Font::rounded(diameter * 0.27, Weight::semibold).monospacedDigits()),
                           Text(shortTitle(gauge.title))
                               .font(Font::system(diameter * 0.17))
                               .foregroundStyle(Style::secondary)})})
        .frame(diameter, diameter)
        .testId(gauge.id);
}

// The form with the words above the bar, used on large cards; the bar's height stays at 5 points
// whatever the font size.
View bar(const LimitGaugeData& gauge, bool remaining, double fontSize) {
    const double shown = std::clamp(remaining ? 1 - gauge.used : gauge.used, 0.0, 1.0);
    return VStack(Alignment::leading, 3,
                  {HStack(Alignment::firstTextBaseline, 4,
                          {Text(shortTitle(gauge.title)).font(Font::system(fontSize, Weight::medium)).lineLimit(1),
                           Spacer(2),
                           Text(CardParts::shownPercent(gauge, remaining))
                               .font(Font::rounded(fontSize + 1, Weight::semibold).monospacedDigits())}),
                   Capsule()
                       .fill(Paint(Style::primary).opacity(0.12))
                       .overlay(Alignment::leading, when(shown > 0.005,
                                                         [&] {
                                                             // The width is a fraction of the track, so 0.25
                                                             // fills a quarter of it at any card size. Up to half
                                                             // a percent nothing is drawn and the bare track
                                                             // shows.
                                                             return Capsule()
                                                                 .fill(CardParts::usageColor(gauge.used))
                                                                 .frameWidth(Fraction{shown});
                                                         }))
                       .frameHeight(5)})
        .testId(gauge.id);
}

// One line: the label, the bar taking what is left, the percentage.
View inlineBar(View label, const LimitGaugeData& gauge, bool remaining, double fontSize) {
    // The same flip and clamp as in the ring: the length may mean what is left, the colour does
    // not.
    const double shown = std::clamp(remaining ? 1 - gauge.used : gauge.used, 0.0, 1.0);
    // The percentage has a fixed width of 2.6 font sizes, so the bars of stacked rows end at the
    // same place whether they read 5% or 100%. At a font size of 10 that is 26 points beside a bar
    // 4 points high.
    return HStack(Alignment::center, 5,
                  {label,
                   Capsule()
                       .fill(Paint(Style::primary).opacity(0.12))
                       .overlay(Alignment::leading, when(shown > 0.005,
                                                         [&] {
                                                             return Capsule()
                                                                 .fill(CardParts::usageColor(gauge.used))
                                                                 .frameWidth(Fraction{shown});
                                                         }))
                       .frameHeight(std::max(fontSize * 0.4, 3.0))
                       .maxWidth(),
                   Text(CardParts::shownPercent(gauge, remaining))
                       .font(Font::rounded(fontSize, Weight::semibold).monospacedDigits())
                       .frameWidth(fontSize * 2.6, Alignment::trailing)})
        .testId(gauge.id);
}

View title(const AIUsageWidgetPages::Page& page, double size) {
    return HStack(Alignment::center, 4,
                  {Symbol(page.symbol).symbolSize(size).foregroundStyle(tint(page.provider)),
                   Text(page.title).font(Font::system(size, Weight::semibold)).lineLimit(1).minimumScaleFactor(0.7)});
}

// What a page without limits says: today's count of the history where there is
// one, else what it waits for.
std::string waitingText(const AIUsageWidgetPages::Page& page) {
    // The history wins when both are there. With neither, the text is empty and the title stands
    // alone.
    return page.history ? *page.history : page.waiting.value_or("");
}

View waiting(const AIUsageWidgetPages::Page& page, double size) {
    // Weight and colour follow the same choice as the words: a count is medium and primary, a
    // waiting text regular and secondary.
    return Text(waitingText(page))
        .font(Font::system(size, page.history ? Weight::medium : Weight::regular))
        .foregroundStyle(page.history ? Style::primary : Style::secondary)
        .lineLimit(2);
}

// A page without limits has the card's width for its title and its words: both
// stand in one column, the count above what the page still waits for.
View waitingPage(const AIUsageWidgetPages::Page& page, double height) {
    std::vector<View> rows{title(page, height * 0.18), waiting(page, height * 0.16)};
    // Needed only when both texts exist, since the row above then shows the history and leaves out
    // the waiting text. With a waiting text alone, that row already holds it.
    if (page.history && page.waiting)
        rows.push_back(Text(*page.waiting)
                           .font(Font::system(height * 0.13))
                           .foregroundStyle(Style::secondary)
                           .lineLimit(1)
                           .minimumScaleFactor(0.8));
    return VStack(Alignment::leading, height * 0.05, std::move(rows)).maxWidth(Alignment::leading);
}

// Draws one dot per page; the selected index must already be within the count, or no dot stands
// out.
View dots(int count, int selected) {
    std::vector<View> shown;
    for (int i = 0; i < count; ++i)
        shown.push_back(Circle().fill(Paint(Style::primary).opacity(i == selected ? 0.8 : 0.25)).frame(4, 4));
    return HStack(Alignment::center, 3, std::move(shown));
}

View page(const AIUsageWidgetModel& model, const AIUsageWidgetPages::Page& page) {
    const double height = model.cardSize.height;
    const auto& gauges = page.gauges;
    const bool remaining = model.showsRemaining;
    // Small and medium cards return from inside the switch. Large ones leave it and are drawn by
    // the code below.
    switch (model.size) {
    case WidgetSize::small: {
        // A small card has room for one thing: the ring of the first limit, or the provider's
        // symbol when there is none.
        if (gauges.empty())
            return Symbol(page.symbol).symbolSize(height * 0.4).foregroundStyle(tint(page.provider));
        return ring(gauges.front(), remaining, height * 0.78);
    }
    case WidgetSize::medium: {
        std::vector<View> rows{title(page, height * 0.16)};
        if (gauges.empty())
            rows.push_back(waiting(page, height * 0.15));
        // At most two limits are shown, the first two of the page. The type is spelled out for
        // std::min because a plain 2 is an int and would not match size().
        for (std::size_t i = 0; i < std::min<std::size_t>(2, gauges.size()); ++i)
            rows.push_back(inlineBar(Text(shortTitle(gauges[i].title))
                                         .font(Font::system(height * 0.14, Weight::medium))
                                         .frameWidth(height * 0.5, Alignment::leading),
                                     gauges[i], remaining, height * 0.15));
        return VStack(Alignment::leading, height * 0.07, std::move(rows)).maxWidth(Alignment::leading);
    }
    case WidgetSize::large: break;
    }
    // Past this return the page has at least one gauge, which the rings, bars and reset text below
    // build on.
    if (gauges.empty())
        return waitingPage(page, height);
    std::vector<View> limits;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, gauges.size()); ++i) {
        // Rings have a fixed size of 0.62 of the height, while bars stretch and share the width of
        // the row.
        if (model.style == AIVisualization::gauges)
            limits.push_back(ring(gauges[i], remaining, height * 0.62));
        else
            limits.push_back(bar(gauges[i], remaining, height * 0.15).maxWidth());
    }
    // In this style the title stands on the left with the rings beside it, and the reset time
    // below the title is that of the first limit, even when two rings are shown. The bar style
    // shows no reset time.
    if (model.style == AIVisualization::gauges)
        return HStack(Alignment::center, 10,
                      {VStack(Alignment::leading, 3,
                              {title(page, height * 0.18), when(!gauges.empty() && gauges.front().reset.has_value(),
                                                                [&] {
                                                                    return Text(*gauges.front().reset)
                                                                        .font(Font::system(height * 0.13))
                                                                        .foregroundStyle(Style::secondary)
                                                                        .lineLimit(2);
                                                                })})
                           .maxWidth(Alignment::leading),
                       HStack(Alignment::center, 6, std::move(limits))});
    return VStack(Alignment::leading, height * 0.08,
                  {title(page, height * 0.18), HStack(Alignment::top, 10, std::move(limits))})
        .maxWidth(Alignment::leading);
}

View overview(const AIUsageWidgetModel& model) {
    const double height = model.cardSize.height;
    std::vector<View> rows;
    // Each page gets one line with its first limit only. The symbols share a fixed frame, so the
    // bars start at the same place.
    for (const auto& shown : model.pages) {
        // Points into the model's own page, which outlives the loop; null marks a page that has no
        // limits yet.
        const LimitGaugeData* first = shown.gauges.empty() ? nullptr : &shown.gauges.front();
        View symbol = Symbol(shown.symbol)
                          .symbolSize(height * 0.15)
                          .foregroundStyle(tint(shown.provider))
                          .frameWidth(height * 0.22);
        rows.push_back(first
                           ? inlineBar(symbol, *first, model.showsRemaining, height * 0.15)
                           : HStack(Alignment::center, 5,
                                    {symbol, waiting(shown, height * 0.13).lineLimit(1).maxWidth(Alignment::leading)}));
    }
    return VStack(Alignment::leading, height * 0.07, std::move(rows)).maxWidth();
}

// On a vertical dock a card is taller than wide: its parts stack, sized by its width.
View tallForm(const AIUsageWidgetModel& model, double width) {
    // The font is a fifth of the width but not below 7 points: a width of 30 would give 6 and gets
    // 7.
    auto words = [width](const std::string& text) {
        return Text(text)
            .font(Font::system(std::max(width * 0.2, 7.0)))
            .foregroundStyle(Style::secondary)
            .multilineTextAlignment(TextAlignment::center)
            .lineLimit(4);
    };
    std::vector<View> parts;
    // This case has to come first: with no pages the clamp further down would have an upper bound
    // of -1, below its lower bound, which std::clamp does not allow.
    if (model.pages.empty()) {
        parts.push_back(
            Symbol("gauge.with.dots.needle.33percent").symbolSize(width * 0.5).foregroundStyle(Style::secondary));
        parts.push_back(words("No AI usage yet"));
    } else if (model.overview) {
        // In the overview each page adds one part: the ring of its first limit, or a bare symbol
        // while it has none.
        for (const auto& shown : model.pages)
            parts.push_back(shown.gauges.empty()
                                ? Symbol(shown.symbol).symbolSize(width * 0.5).foregroundStyle(tint(shown.provider))
                                : ring(shown.gauges.front(), model.showsRemaining, width));
    } else {
        // The selection may be out of step with the pages: with three pages, 5 picks the last one
        // and -1 the first.
        const auto& shown = model.pages[std::size_t(std::clamp(model.selection, 0, int(model.pages.size()) - 1))];
        parts.push_back(Symbol(shown.symbol).symbolSize(width * 0.45).foregroundStyle(tint(shown.provider)));
        if (shown.gauges.empty())
            parts.push_back(words(waitingText(shown)));
        // A large card stacks up to two rings and a medium one a single ring. A page without
        // limits adds none, and shows its symbol and waiting words.
        const std::size_t rings = model.size == WidgetSize::large ? 2 : 1;
        for (std::size_t i = 0; i < std::min(rings, shown.gauges.size()); ++i)
            parts.push_back(ring(shown.gauges[i], model.showsRemaining, width));
    }
    return VStack(Alignment::center, width * 0.15, std::move(parts)).frameWidth(width);
}

} // namespace

View body(const AIUsageWidgetModel& model) {
    const Size size = model.cardSize;
    // Taller than wide by half again: the dock's layout key calls such a tile tall.
    if (model.size != WidgetSize::small && size.height > 1.5 * size.width) {
        // A tenth of the width is kept free on each side, and the parts get the rest: a card 60
        // wide has an inset of 6 and rings of 48. At that width a height of 90 is not yet tall, as
        // the test is strict.
        const double inset = size.width * 0.1;
        return tallForm(model, size.width - 2 * inset)
            .padding(inset)
            .frame(size.width, size.height)
            .testId("aiUsage.widget");
    }
    View content;
    // The empty case is settled before a page is picked, since the clamp and the index below need
    // at least one page. A small card shows the symbol without the words.
    if (model.pages.empty()) {
        content = VStack(
            Alignment::center, 2,
            {Symbol("gauge.with.dots.needle.33percent").symbolSize(size.height * 0.3).foregroundStyle(Style::secondary),
             when(model.size != WidgetSize::small, [&] {
                 return Text("No AI usage yet")
                     .font(Font::system(size.height * 0.14))
                     .foregroundStyle(Style::secondary);
             })});
    } else if (model.overview && model.size != WidgetSize::small) {
        // Small cards never come here: they keep to a single page even when the overview is set.
        content = overview(model);
    } else {
        // The limited index serves both the page and its dots, so the marked dot matches the page
        // that is drawn.
        const int selected = std::clamp(model.selection, 0, static_cast<int>(model.pages.size()) - 1);
        content = page(model, model.pages[static_cast<std::size_t>(selected)]);
        // The dots lie over the content instead of in its stack, so they take no room from it; the
        // offset moves them 6 points down towards the card's padding. A single page gets none.
        if (model.showsDots && model.pages.size() > 1)
            content =
                content.overlay(Alignment::bottom, dots(static_cast<int>(model.pages.size()), selected).offset(0, 6));
    }
    // Small cards keep a thinner margin, which leaves room for their ring: at a height of 100 the
    // margins take 8 each and the ring 78, or 94 in all.
    const double inset = model.size == WidgetSize::small ? size.height * 0.08 : size.height * 0.14;
    return content.padding(inset).frame(size.width, size.height).testId("aiUsage.widget");
}

} // namespace harbex::AIUsageWidgetView
