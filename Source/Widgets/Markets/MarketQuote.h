#pragma once

#include "Foundation/Date.h"
#include "Foundation/Json.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex::markets {

// One symbol's latest price and the day's prices at 15-minute steps.
struct MarketQuote {
    std::string symbol; // exactly as requested; the key under which it is kept
    std::string name;
    double price = 0;
    std::optional<double> previousClose;
    std::optional<std::string> currency;
    std::vector<double> series;
    Date updatedAt;

    std::string id() const { return symbol; }
    // (price − previous close) ÷ previous close, when there is a positive previous close.
    std::optional<double> dayChange() const;
    // The short label of tiles: a pair's name, a coin's code, a ticker, or an index's short name.
    std::string shortName() const;

    bool operator==(const MarketQuote&) const = default;
};

// The stored form: field names as keys, absent optionals left out, "updatedAt" in seconds since 2001.
Json toJson(const MarketQuote& quote);
std::optional<MarketQuote> quoteFromJson(const Json& json);
// The whole map as one object keyed by symbol; nullopt when any entry does not decode.
std::string encodeQuotes(const std::map<std::string, MarketQuote>& quotes);
std::optional<std::map<std::string, MarketQuote>> decodeQuotes(std::string_view bytes);

// The rules every markets view shares.
namespace MarketRules {
// "EURUSD=X": six letters before "=X".
bool isCurrencyPair(std::string_view symbol);
// The known coin's name ("BTC" → "Bitcoin"), or nullopt.
std::optional<std::string> coinName(std::string_view coin);
// The symbol for what the user typed: "eur / usd" → "EURUSD=X", "btc" → "BTC-USD", "aapl" → "AAPL".
std::optional<std::string> symbolFor(std::string_view typed);
// Drops points too far from the median: 5 % for a currency pair, 25 % otherwise.
std::vector<double> withoutOutliers(const std::vector<double>& values, bool currencyPair);
// "EURUSD=X" → "EUR/USD", "BTC-USD" → "Bitcoin", else the service's name without company suffixes, else the symbol.
std::string displayName(std::string_view symbol, const std::optional<std::string>& serviceName);
// The watchlist for a locale's currency code (empty: none).
std::vector<std::string> defaultSymbols(std::string_view currencyCode);
// The currency of a locale (an ICU name; empty: the user's), upper case; "" when it has none.
std::string localeCurrencyCode(std::string_view locale = {});
} // namespace MarketRules

namespace MarketFormat {
// Numbers follow `locale` (an ICU locale name such as "en_US"; empty: the user's).
// Grouped, with 0, 2 or 4 fraction digits by size; an amount that is no number gives "—".
std::string price(double value, std::string_view locale = {});
// "+1.23%", "−0.50%" (U+2212), "—" without a change or with one that is no number.
std::string change(std::optional<double> dayChange, std::string_view locale = {});
// The regional-indicator flag of the first two letters: "jpy" → 🇯🇵; "" when they are not two letters.
std::string flag(std::string_view code);
} // namespace MarketFormat

} // namespace harbex::markets
