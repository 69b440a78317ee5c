#pragma once

#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Markets/MarketQuote.h"

#include <map>
#include <string>
#include <vector>

namespace harbex {

namespace markets {
class MarketStore;
}

// The small mark of a quote: a flag for a currency pair, a coin, an index, or
// the symbol's first letter on a circle.
struct MarketBadge {
    std::string symbol;
    double size = 10;
    ui::View body() const;
};

// The day's prices as a line, over the previous close as a dashed line.
struct MarketSparkline {
    markets::MarketQuote quote;

    struct Geometry {
        std::vector<Point> points;    // in the view's own coordinates
        std::optional<double> closeY; // the previous close's height
    };
    // Where the points and the previous close fall in a w × h area.
    static Geometry geometry(const markets::MarketQuote& quote, double w, double h);
    ui::View body() const;
};

// The markets tile: the first quote, or the first three, in a layout chosen
// from the tile's shape.
struct MarketsWidget {
    enum class Layout { placeholder, small, medium, large };

    Size size;
    std::vector<markets::MarketQuote> quotes; // the watchlist's quotes, in order
    bool isLoading = false;
    bool failed = false;
    std::string locale; // numbers follow the user's locale when empty

    static MarketsWidget from(const markets::MarketStore& store, Size size);
    // The watchlist in order, each with its quote; symbols without one are skipped.
    static std::vector<markets::MarketQuote> shownQuotes(const std::vector<std::string>& symbols,
                                                         const std::map<std::string, markets::MarketQuote>& quotes);
    Layout layout() const;
    ui::View body() const;
};

// Registers the markets kind's card with the widget frame; the tile watches the
// store while it is on screen (once, at start, before the dock draws).
void registerMarketsWidget(markets::MarketStore& store);

} // namespace harbex
