/*
 * Checks the markets tile from its sizing rules up to its place in the shared registries. Sample
 * quotes feed plain MarketsWidget values, which are drawn into one PNG sheet or asked directly for
 * their layout, while shown quotes and sparkline points are computed from the same kind of data,
 * with no store involved. The last two tests build a real MarketStore on in-memory defaults,
 * register it and look for the result through WidgetRegistry or KindOptions. Their stores live in
 * an inner block, so they are gone before the shared main queue is emptied.
 */
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"
#include "Widgets/Markets/MarketStore.h"
#include "Widgets/Markets/Views/MarketsWidget.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace marketswidgettests {

using namespace ui;
using namespace markets;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// A close of nullopt means the previous close is unknown: the tile then shows a dash, and the
// sparkline gets no height for a close line.
MarketQuote quote(std::string symbol, std::string name, double price, std::optional<double> close,
                  std::vector<double> series) {
    MarketQuote q;
    q.symbol = std::move(symbol);
    q.name = std::move(name);
    q.price = price;
    q.previousClose = close;
    q.series = std::move(series);
    return q;
}

// A morning's watchlist: a pair that fell, a coin that rose, an index, a share.
std::vector<MarketQuote> watchlist() {
    return {quote("EURUSD=X", "EUR/USD", 1.0842, 1.0871, {1.0871, 1.0866, 1.0859, 1.0861, 1.0850, 1.0845, 1.0842}),
            quote("BTC-USD", "Bitcoin", 97412.5, 95020, {95020, 95400, 96100, 95880, 96900, 97300, 97412.5}),
            quote("^GSPC", "S&P 500", 6021.4, 6002.1, {6002, 6010, 6015, 6008, 6019, 6021.4}),
            quote("AAPL", "Apple", 231.2, std::nullopt, {229.1, 230.4, 231.2})};
}

MarketsWidget tile(Size size, std::vector<MarketQuote> quotes = watchlist()) {
    // Both flags are false, so the tile is neither loading nor failed. Tests that need one of
    // those states set it on the returned value.
    return MarketsWidget{size, std::move(quotes), false, false, "en_US"};
}

// The tile is made for geometry.contentSize and this padding puts the insets back around it, so
// the tile and the card must be given the same geometry.
View card(const MarketsWidget& w, const WidgetCardGeometry& geometry) {
    return w.body()
        .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset, geometry.verticalInset,
                            geometry.horizontalInset})
        .colorScheme(ColorScheme::dark)
        .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18)));
}

TEST(MarketsWidgetRender, EverySizeAcrossAndDownAndThePlaceholders) {
    std::vector<View> rows;
    // Gives two rows, first across and then down, with one card for each widget size.
    for (bool vertical : {false, true}) {
        std::vector<View> cards;
        for (auto size : WidgetSizes::allCases) {
            const auto geometry = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, size, vertical));
            cards.push_back(card(tile(geometry.contentSize), geometry));
        }
        rows.push_back(HStack(Alignment::top, 14, std::move(cards)));
    }
    // Only a share without a previous close, then the placeholders.
    const auto medium = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, WidgetSize::medium, false));
    const auto small = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, WidgetSize::small, false));
    // With no quotes the flags decide the placeholder: isLoading gives "Loading…", failed gives
    // "Offline", and the last tile of the row, with neither set, gives "Markets".
    MarketsWidget loading = tile(medium.contentSize, {});
    loading.isLoading = true;
    MarketsWidget offline = tile(small.contentSize, {});
    offline.failed = true;
    // Index 3 is the one sample without a previous close, so this card is the source of the dash
    // looked for below; reordering watchlist() would break that.
    rows.push_back(HStack(Alignment::center, 14,
                          {card(tile(small.contentSize, {watchlist()[3]}), small), card(loading, medium),
                           card(offline, small), card(tile(medium.contentSize, {}), medium)}));
    const View sheet =
        VStack(Alignment::leading, 14, std::move(rows)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    // An empty proposal lets the sheet take its own size, which the PNG and the inspector then
    // share.
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("MarketsTiles")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("EUR/USD"));
    EXPECT_TRUE(inspector.find("Loading…"));
    EXPECT_TRUE(inspector.find("Offline"));
    EXPECT_TRUE(inspector.find("Markets"));
    EXPECT_TRUE(inspector.find("—")); // the share without a previous close
}

TEST(MarketsWidget, LayoutFollowsTheShape) {
    struct Case {
        Size size;
        bool empty;
        MarketsWidget::Layout layout;
    };
    // The shape is width over height: 52/52 = 1 and 40/120 are small, 104/52 = 2 is medium and
    // 156/52 = 3 is large. For 2 by 0.5 the plain ratio would be 4, but with the shorter side
    // raised to 1 it is 2, so medium. Having no quotes overrides the shape, as the second 156 by
    // 52 case shows.
    for (const Case& c :
         {Case{{52, 52}, false, MarketsWidget::Layout::small}, Case{{40, 120}, false, MarketsWidget::Layout::small},
          Case{{104, 52}, false, MarketsWidget::Layout::medium}, Case{{156, 52}, false, MarketsWidget::Layout::large},
          Case{{2, 0.5}, false, MarketsWidget::Layout::medium}, // the shorter side counts as 1
          Case{{156, 52}, true, MarketsWidget::Layout::placeholder}}) {
        const MarketsWidget w = tile(c.size, c.empty ? std::vector<MarketQuote>{} : watchlist());
        EXPECT_EQ(w.layout(), c.layout) << c.size.width << "x" << c.size.height;
    }
}

TEST(MarketsWidget, ShownQuotesFollowTheWatchlistAndSkipMissingOnes) {
    std::map<std::string, MarketQuote> quotes;
    for (const auto& q : watchlist())
        quotes[q.symbol] = q;
    // TSLA is asked for but has no quote, while BTC-USD and ^GSPC have quotes but are not asked
    // for. Both kinds drop out, which leaves two.
    const auto shown = MarketsWidget::shownQuotes({"AAPL", "TSLA", "EURUSD=X"}, quotes);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].symbol, "AAPL");
    EXPECT_EQ(shown[1].symbol, "EURUSD=X");
}

TEST(MarketSparkline, ScalesToTheDayAndThePreviousClose) {
    // The values span 100 to 120 over a height of 10, with y growing downwards: 120 lies at 0, 110
    // at (120 - 110) / 20 × 10 = 5, and the close of 100 at 10. Three points over a width of 40
    // are 20 apart, so the middle one is at x = 20.
    const auto g = MarketSparkline::geometry(quote("X", "X", 110, 100, {100, 120, 110}), 40, 10);
    ASSERT_EQ(g.points.size(), 3u);
    EXPECT_DOUBLE_EQ(g.points[1].x, 20);
    EXPECT_DOUBLE_EQ(g.points[1].y, 0); // the high
    EXPECT_DOUBLE_EQ(g.points[2].y, 5);
    ASSERT_TRUE(g.closeY);
    EXPECT_DOUBLE_EQ(*g.closeY, 10); // the low
    // An empty series is the price alone, still over its previous close; a flat day keeps a span.
    const auto single = MarketSparkline::geometry(quote("X", "X", 50, 50, {}), 40, 10);
    EXPECT_EQ(single.points.size(), 1u);
    EXPECT_TRUE(single.closeY);
    // Price and close are both 50, so the range is zero; dividing by it unguarded would give a y
    // that is not finite.
    EXPECT_TRUE(std::isfinite(single.points[0].y));
    EXPECT_FALSE(MarketSparkline::geometry(quote("X", "X", 1, std::nullopt, {1, 2}), 40, 10).closeY);
}

TEST(MarketsWidgetRender, TheRegistryDrawsTheMarketsCard) {
    {
        MarketStore store(MarketStore::Dependencies{UserDefaults::inMemory("QZ.Harbex.MarketsViewTests"),
                                                    "http://127.0.0.1:9", nullptr, std::string("USD")});
        registerMarketsWidget(store);
        EXPECT_TRUE(WidgetRegistry::shared().hasCard(DockWidgetKind::currency));
    }
    // Runs after the block so that work the store posted during its life, up to its destruction,
    // is dropped as well.
    MainQueue::shared().removeAllWork();
}

} // namespace marketswidgettests
} // namespace harbex

namespace harbex {
namespace marketswidgettests {

// The markets widget's settings show its watchlist editor over the store, whose
// rows remove and reorder by their drag handles.
TEST(MarketsWidgetRender, TheWatchlistEditorIsRegisteredAndReorders) {
    {
        MarketStore store(MarketStore::Dependencies{UserDefaults::inMemory("QZ.Harbex.MarketsOptionsTests"),
                                                    "http://127.0.0.1:9", nullptr, std::string("USD")});
        // Three symbols let the drag pass over more than one row, so a move by a single place
        // would not give the expected order.
        store.setSymbols({"EURUSD=X", "AAPL", "BTC-USD"});
        registerMarketsWidget(store);
        const KindOptions::Context context{
            DockWidgetKind::currency, false, std::nullopt, KindOptions::Part::specific, {}};
        // The sections are fetched inside the closure, so building the form again asks the
        // registry again.
        Scene scene([&] { return groupedForm(KindOptions::shared().sections(context)); }, {460, 400});
        scene.update();
        Inspector inspector(scene);
        ASSERT_TRUE(inspector.find("Watchlist"));
        EXPECT_TRUE(inspector.find("EURUSD"));
        // The first row's handle dragged below the last row.
        const auto handle = inspector.get(TestId{"options.watchlist.handle.EURUSD=X"});
        // The frame is taken before the drag, because the path is measured from where the handle
        // starts.
        const Rect frame = inspector.frame(handle);
        std::vector<Point> path;
        // Twelve moves of 9 end 12 × 9 = 108 below the handle's centre. Small steps let the
        // pointer cross the rows in between instead of jumping over them.
        for (int step = 1; step <= 12; ++step)
            path.push_back({frame.midX(), frame.midY() + step * 9.0});
        inspector.dragAlong(handle, path);
        scene.update();
        // The dragged symbol goes to the end and the other two keep their order; the store itself
        // holds the new order, not just the form.
        EXPECT_EQ(store.symbols.get(), (std::vector<std::string>{"AAPL", "BTC-USD", "EURUSD=X"}));
        inspector.tap(inspector.get(TestId{"options.watchlist.remove.AAPL"}));
        EXPECT_EQ(store.symbols.get(), (std::vector<std::string>{"BTC-USD", "EURUSD=X"}));
        // The shared options outlive this block, so the entry made for this store is replaced by
        // nullptr while the store still exists.
        KindOptions::shared().registerOptions(KindOptions::Choice::markets, KindOptions::Part::specific, nullptr);
    }
    MainQueue::shared().removeAllWork();
}

} // namespace marketswidgettests
} // namespace harbex
