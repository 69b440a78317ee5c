/*
 * Draws the markets tile, supplies the badge and sparkline that the popup's rows use too, and
 * hooks tile, popup and settings section into their registries. For each draw, from() copies the
 * listed quotes and flags out of the store, layout() picks a face from the tile's shape, and
 * body() passes that face a unit `u` by which all its sizes scale. The registered closures keep a
 * reference to the store, so it must live as long as the registries. Only a card that is not a
 * preview starts and stops the store's polling.
 */
#include "Widgets/Markets/Views/MarketsWidget.h"

#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/MarketsOptions.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Markets/MarketStore.h"
#include "Widgets/Markets/Views/MarketsPopup.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;
namespace MarketFormat = markets::MarketFormat;
using markets::MarketQuote;

namespace {

const Color primary = Color::white;
// Built from `primary`, so it must stay below it: constants at namespace scope in one file are
// initialized from top to bottom.
const Color dim = primary.opacity(0.82);

// The length test comes first because the subtraction is unsigned: for "X" and "=X", 1 - 2 would
// wrap to a huge index and substr() would throw.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Shared by the change text, the arrow and the sparkline, so the three agree for a quote. A change
// of 0 is green.
Paint colorOf(const MarketQuote& quote) {
    const auto change = quote.dayChange();
    if (!change)
        return primary.opacity(0.55); // the secondary colour on the card
    return *change >= 0 ? Paint(Color::green) : Paint(Color::red);
}

// `u` is the tile's unit from MarketsWidget::body(). A long name first shrinks to three quarters,
// from 8 to 6 units, and is cut after that.
View header(const MarketQuote& quote, double u) {
    return HStack(Alignment::center, 2 * u,
                  {MarketBadge{quote.symbol, 9 * u}.body(), Text(quote.shortName())
                                                                .font(Font::rounded(8 * u, Weight::bold))
                                                                .lineLimit(1)
                                                                .minimumScaleFactor(0.75)
                                                                .foregroundStyle(dim)});
}

View changeText(const MarketQuote& quote, const std::string& locale, double size) {
    return Text(MarketFormat::change(quote.dayChange(), locale))
        .font(Font::rounded(size, Weight::semibold).monospacedDigits())
        .foregroundStyle(colorOf(quote))
        .lineLimit(1);
}

} // namespace

View MarketBadge::body() const {
    const double x = size;
    View content = EmptyView();
    // A pair is three letters, three letters and "=X", eight characters in all: "EURUSD=X" shows
    // the flag for "EUR". A shorter one such as "JPY=X" fails the length test and ends at the
    // letter "J".
    if (endsWith(symbol, "=X") && symbol.size() == 8) {
        // Clipped: without a colour emoji font a flag falls back to two wide boxes.
        content = Text(MarketFormat::flag(symbol.substr(0, 3)))
                      .font(Font::system(0.95 * x))
                      .lineLimit(1)
                      .fixedSize()
                      .frame(x * 1.1, x)
                      .clipped();
    } else if (endsWith(symbol, "-USD")) {
        // "BTC-USD" gets the bitcoin mark, "ETH-USD" the general coin. "BTC-EUR" never gets here,
        // as only "-USD" counts as a coin, and shows the letter "B".
        const bool bitcoin = symbol.starts_with("BTC");
        content = Symbol(bitcoin ? "bitcoinsign.circle.fill" : "circle.hexagongrid.circle.fill")
                      .font(Font::system(x))
                      .foregroundStyle(Color::orange);
    } else if (symbol.starts_with("^")) {
        content = Symbol("chart.line.uptrend.xyaxis.circle.fill").font(Font::system(x)).foregroundStyle(Color::blue);
    } else {
        // An empty symbol leaves the circle without a letter.
        const std::string first = symbol.empty() ? std::string() : symbol.substr(0, 1);
        content = ZStack({Circle().fill(Color::indigo),
                          Text(first).font(Font::rounded(0.6 * x, Weight::bold)).foregroundStyle(Color::white)})
                      .frame(x, x);
    }
    // Every kind of mark ends in the same frame, so names beside different badges line up.
    return content.frame(x * 1.1, x);
}

// Scales the values so the lowest sits at the bottom (y = h) and the highest at the top (y = 0).
// With the series 10, 12, 11, a close of 9 and an area of 100 × 30, low is 9 and the span is 3:
// the points are (0, 20), (50, 0), (100, 10) and closeY is 30.
MarketSparkline::Geometry MarketSparkline::geometry(const MarketQuote& quote, double w, double h) {
    // min_element and max_element are dereferenced below and need at least one value, so the
    // current price stands in for an empty series.
    std::vector<double> values = quote.series.empty() ? std::vector<double>{quote.price} : quote.series;
    double low = *std::min_element(values.begin(), values.end());
    double high = *std::max_element(values.begin(), values.end());
    // The close widens the range, so its dashed line stays inside the area even when the whole day
    // ran above or below it.
    if (quote.previousClose) {
        low = std::min(low, *quote.previousClose);
        high = std::max(high, *quote.previousClose);
    }
    // The span is at least 0.01 % of the high, which keeps a flat day from dividing by zero and a
    // tiny move from filling the height: from 100 to 100.002 the line climbs about a fifth of it.
    // With every value at 0 the span is still 0, and y() then returns the bottom.
    const double span = std::max(high - low, std::abs(high) * 0.0001);
    const auto y = [&](double value) { return span > 0 ? (1 - (value - low) / span) * h : h; };
    Geometry geometry;
    // A single value counts as two here, so steps is 1 and its x is 0; with 0 steps it would be 0
    // / 0.
    const double steps = static_cast<double>(std::max<std::size_t>(values.size(), 2) - 1);
    for (std::size_t i = 0; i < values.size(); ++i)
        geometry.points.push_back(Point{w * static_cast<double>(i) / steps, y(values[i])});
    if (quote.previousClose)
        geometry.closeY = y(*quote.previousClose);
    return geometry;
}

View MarketSparkline::body() const {
    // Laid out in unit coordinates, so the line fills whatever frame it gets.
    const Geometry unit = geometry(quote, 1, 1);
    std::vector<View> layers;
    if (unit.closeY) {
        // Dashes of about 2 points on, 2 off for the widest column the tile gives (≈ 100 points).
        std::vector<PathElement> dashes;
        // Adding 0.04 again and again is not exact, so x can still be a hair under 1 after 25
        // dashes. The min() below keeps such an extra dash from running past the right edge.
        for (double x = 0; x < 1; x += 0.04) {
            dashes.push_back({PathElement::Op::move, {Point{x, *unit.closeY}}});
            dashes.push_back({PathElement::Op::line, {Point{std::min(x + 0.02, 1.0), *unit.closeY}}});
        }
        layers.push_back(Path(std::move(dashes)).stroke(primary.opacity(0.25), 0.6));
    }
    // One point makes no line; only the dashed close, if known, is drawn then. The line is added
    // after the dashes so that it lies on top of them.
    if (unit.points.size() > 1) {
        std::vector<PathElement> line;
        for (std::size_t i = 0; i < unit.points.size(); ++i)
            line.push_back({i == 0 ? PathElement::Op::move : PathElement::Op::line, {unit.points[i]}});
        layers.push_back(Path(std::move(line)).stroke(colorOf(quote), 1.2));
    }
    return ZStack(std::move(layers));
}

std::vector<MarketQuote> MarketsWidget::shownQuotes(const std::vector<std::string>& symbols,
                                                    const std::map<std::string, MarketQuote>& quotes) {
    std::vector<MarketQuote> shown;
    // Walks the list and not the map, which is sorted by symbol and would lose the user's order.
    // If AAPL and MSFT are listed and only MSFT has a quote, MSFT becomes the first one shown.
    for (const auto& symbol : symbols)
        if (auto found = quotes.find(symbol); found != quotes.end())
            shown.push_back(found->second);
    return shown;
}

// The values are matched by position to the struct's fields, so their order there matters. The
// quotes are copies, and the last, empty one is the locale.
MarketsWidget MarketsWidget::from(const markets::MarketStore& store, Size size) {
    return MarketsWidget{
        size, shownQuotes(store.symbols.get(), store.quotes.get()), store.isLoading.get(), store.failed.get(), {}};
}

// Chosen by proportion, not by size: 52 × 52 has ratio 1 and is small, 104 × 52 has 2 and is
// medium, 160 × 52 has about 3.1 and is large.
MarketsWidget::Layout MarketsWidget::layout() const {
    // Has to come first: body() calls quotes.front() for the small face, which needs a quote.
    if (quotes.empty())
        return Layout::placeholder;
    const double longer = std::max(size.width, size.height);
    // At least 1, so a tile without a size yet does not divide by zero.
    const double shorter = std::max(std::min(size.width, size.height), 1.0);
    const double ratio = longer / shorter;
    // The ratio alone can't tell wide from tall. The second test sends a tall tile to the small
    // face: at 52 × 104, 52 * 1.5 = 78 is below 104.
    if (ratio < 1.5 || size.width * 1.5 < size.height)
        return Layout::small;
    return ratio >= 3 ? Layout::large : Layout::medium;
}

namespace {

// No quotes yet: the chart symbol over what the store is doing.
View placeholderFace(bool isLoading, bool failed, double u) {
    // Loading wins over failed, so a retry after a failure reads "Loading…" and not "Offline".
    return VStack(
        Alignment::center, 2 * u,
        {Symbol("chart.line.uptrend.xyaxis").font(Font::system(16 * u, Weight::medium)).foregroundStyle(Color::green),
         Text(isLoading ? "Loading…"
              : failed  ? "Offline"
                        : "Markets")
             .font(Font::system(8.5 * u, Weight::semibold))
             .foregroundStyle(dim)});
}

// The first quote alone: its header, price and change.
View smallFace(const MarketQuote& quote, const std::string& locale, double u) {
    // The price may shrink to 0.6 of its size, from 12 to 7.2 units, before it is cut.
    return VStack(Alignment::center, 1.5 * u,
                  {header(quote, u),
                   Text(MarketFormat::price(quote.price, locale))
                       .font(Font::rounded(12 * u, Weight::semibold).monospacedDigits())
                       .lineLimit(1)
                       .minimumScaleFactor(0.6),
                   changeText(quote, locale, 8.5 * u)})
        .padding(EdgeInsets{2 * u, 5 * u, 0, 5 * u});
}

// A quote on one line: badge, name, price and the change's arrow.
View quoteLine(const MarketQuote& quote, const std::string& locale, double u) {
    // The price has a fixed size and the name takes what is left, so in a narrow tile the name
    // gives way. The percentage shows only as the arrow's help text; without a known change the
    // arrow points up in colorOf()'s pale white.
    const auto change = quote.dayChange();
    return HStack(Alignment::center, 3 * u,
                  {MarketBadge{quote.symbol, 10 * u}.body(),
                   Text(quote.shortName())
                       .font(Font::rounded(9 * u, Weight::bold))
                       .lineLimit(1)
                       .minimumScaleFactor(0.75)
                       .maxWidth(Alignment::leading),
                   Text(MarketFormat::price(quote.price, locale))
                       .font(Font::rounded(9.5 * u, Weight::semibold).monospacedDigits())
                       .lineLimit(1)
                       .fixedSize(),
                   Symbol(change && *change < 0 ? "arrowtriangle.down.fill" : "arrowtriangle.up.fill")
                       .font(Font::system(5.5 * u))
                       .foregroundStyle(colorOf(quote))
                       .help(MarketFormat::change(change, locale))});
}

// Up to three quotes, a line each.
View mediumFace(const std::vector<MarketQuote>& quotes, const std::string& locale, double u) {
    std::vector<View> rows;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, quotes.size()); ++i)
        rows.push_back(quoteLine(quotes[i], locale, u));
    return VStack(Alignment::center, 2.5 * u, std::move(rows))
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
}

// Up to three quotes side by side, each with its day's sparkline.
View largeFace(const std::vector<MarketQuote>& quotes, const std::string& locale, double u) {
    std::vector<View> columns;
    // The smaller of three and the quote count, so one or two quotes fill the width with fewer
    // columns.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, quotes.size()); ++i) {
        const MarketQuote& quote = quotes[i];
        columns.push_back(
            VStack(Alignment::leading, u,
                   {header(quote, u),
                    AIFittingText{{MarketFormat::price(quote.price, locale)},
                                  Font::rounded(11 * u, Weight::semibold).monospacedDigits()}
                        .body(),
                    MarketSparkline{quote}.body().frameHeight(9 * u).maxWidth(), changeText(quote, locale, 8 * u)})
                .maxWidth(Alignment::leading));
    }
    return HStack(Alignment::center, 6 * u, std::move(columns))
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
}

} // namespace

View MarketsWidget::body() const {
    // One unit is 1/52 of the height, or of the width in a tall tile: both 104 × 52 and 52 × 104
    // give 1. The test for tall is the one in layout(); if they differed, the small face would be
    // scaled by the wrong side.
    const double u = (size.width * 1.5 < size.height ? size.width : size.height) / 52;
    View content = EmptyView();
    switch (layout()) {
    case Layout::placeholder: content = placeholderFace(isLoading, failed, u); break;
    case Layout::small: content = smallFace(quotes.front(), locale, u); break;
    case Layout::medium: content = mediumFace(quotes, locale, u); break;
    case Layout::large: content = largeFace(quotes, locale, u); break;
    }
    // Sets the colour for parts that name none of their own, such as the prices.
    return content.foregroundStyle(primary).frame(Frame{.width = size.width, .height = size.height});
}

void registerMarketsWidget(markets::MarketStore& store) {
    // The editor reads the store without watching it: opening the settings polls no quotes.
    KindOptions::shared().registerOptions(
        KindOptions::Choice::markets, KindOptions::Part::specific,
        [&store](const KindOptions::Context&) -> std::vector<FormSection> {
            MarketsOptions options;
            options.symbols = store.symbols.get();
            // A copy, which quoteName keeps: the names stay as they were when the section was
            // built, even if a fetch replaces the store's quotes meanwhile.
            const auto quotes = store.quotes.get();
            options.quoteName = [quotes](const std::string& symbol) -> std::optional<std::string> {
                const auto found = quotes.find(symbol);
                // An unknown symbol and a quote with an empty name are treated alike, so the
                // section never receives a blank name.
                if (found == quotes.end() || found->second.name.empty())
                    return std::nullopt;
                return found->second.name;
            };
            options.remove = [&store](const std::string& symbol) { store.remove(symbol); };
            options.setSymbols = [&store](const std::vector<std::string>& symbols) { store.setSymbols(symbols); };
            options.defaultSymbols = [&store] { return store.defaultSymbols(); };
            options.refresh = [&store] { store.refresh(); };
            options.badge = [](const std::string& symbol, double size) { return MarketBadge{symbol, size}.body(); };
            return {options.section()};
        });
    WidgetRegistry::shared().registerCard(DockWidgetKind::currency, [&store](const WidgetCardContext& card) {
        View body = MarketsWidget::from(store, card.size).body();
        // A preview leaves before the hooks are attached, so showing one neither starts polling
        // nor changes the count of watchers.
        if (card.isPreview)
            return body;
        // The two calls must stay paired: the store counts its watchers, and a start without its
        // stop would keep it fetching with no tile on screen.
        return body.onAppear([&store] { store.startWatching(); }).onDisappear([&store] { store.stopWatching(); });
    });
    // The popup does not count as a watcher: the tile or segment that opened it does.
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::markets, [&store](const WidgetPopupContext&) { return MarketsPopup{store}.body(); });
}

} // namespace harbex
