#pragma once

#include "Foundation/Calendar.h"
#include "UI/View.h"
#include "Widgets/Markets/MarketQuote.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

namespace markets {
class MarketStore;
}

// One watchlist entry of the popup: badge, names, the day's sparkline, price
// and change, and a remove button that shows while the pointer is over it.
struct MarketRow {
    std::string symbol;
    std::optional<markets::MarketQuote> quote;
    std::function<void()> remove;
    bool hovering = false;
    std::string locale; // the user's when empty

    // The symbol as the row's subtitle: "EURUSD=X" shows "EURUSD".
    static std::string subtitle(const std::string& symbol);
    ui::View body() const;
};

// The markets widget's popup: the whole watchlist, adding and removing
// symbols, refreshing on demand, and where the prices come from.
struct MarketsPopup {
    markets::MarketStore& store;
    std::string locale;                  // numbers and the time; the user's when empty
    TimeZone zone = TimeZone::current(); // the header's time

    // "Updated 14:05" from the newest quote the store holds; empty without any.
    std::string updatedText() const;
    ui::View body() const;
};

} // namespace harbex
