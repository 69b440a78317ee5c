/*
 * Pins down the pure rules of the markets widget: reading typed text as a symbol, dropping stray
 * prices, naming and formatting, and storing quotes as text. The calls get what they need as
 * arguments, locale included, and use no server or settings. A symbol's form decides much of what
 * follows: the ending =X marks a currency pair and -USD a coin, and the names branch on it.
 */
#include "Widgets/Markets/MarketQuote.h"

#include <gtest/gtest.h>
#include <limits>

using namespace harbex;
using namespace harbex::markets;

TEST(MarketSymbolRule, TurnsTypedTextIntoSymbols) {
    // Two currencies become a pair whether written together or with a dash or slash: eur / usd
    // gives EURUSD=X. ETH isn't taken as a currency, so ETH/USD is refused while ETH-USD passes as
    // a coin. Blanks around the slash are dropped, but one between two words is an error, and 20
    // characters are the most accepted.
    const struct {
        const char* typed;
        std::optional<std::string> symbol;
    } cases[] = {
        {" eur / usd ", "EURUSD=X"},
        {"EUR-USD", "EURUSD=X"},
        {"\teurusd", "EURUSD=X"},
        {"btc", "BTC-USD"},
        {"ETH-USD", "ETH-USD"},
        {"ETH/USD", std::nullopt},
        {"BRK.B", "BRK.B"},
        {"aapl", "AAPL"},
        {"^gspc", "^GSPC"},
        {"eurusd=x", "EURUSD=X"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"ABCDEFGHIJKLMNOPQRSTU", std::nullopt}, // 21 characters
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        {"AAPL MSFT", std::nullopt},
        {"a&b", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarketRules::symbolFor(c.typed), c.symbol) << "'" << c.typed << "'";
}

// A list of four comes back whole. In stock the median is 100, so 200 is off by 100 %. The flag
// tightens the limit: 1.14 lies about 5.6 % above 1.08, which drops it with true and keeps it with
// false. In the last case the values sort to 7, 8, 9, 10, 10, 10: from 10, 7 is 30 % away and 8 is
// 20 %, while from the lower middle 9 the 7 would be 22 % away and stay.
TEST(MarketOutlierRule, DropsPointsFarFromTheMedian) {
    const std::vector<double> four{1, 100, 1000, 10000};
    EXPECT_EQ(MarketRules::withoutOutliers(four, false), four);
    const std::vector<double> stock{100, 101, 99, 100, 200};
    EXPECT_EQ(MarketRules::withoutOutliers(stock, false), (std::vector<double>{100, 101, 99, 100}));
    EXPECT_EQ(MarketRules::withoutOutliers(stock, true), (std::vector<double>{100, 101, 99, 100}));
    EXPECT_EQ(MarketRules::withoutOutliers({1.08, 1.081, 1.079, 1.08, 1.14}, true),
              (std::vector<double>{1.08, 1.081, 1.079, 1.08}));
    EXPECT_EQ(MarketRules::withoutOutliers({1.08, 1.081, 1.079, 1.08, 1.14}, false),
              (std::vector<double>{1.08, 1.081, 1.079, 1.08, 1.14}));
    const std::vector<double> nonPositive{-1, -2, 0, -3, 5};
    EXPECT_EQ(MarketRules::withoutOutliers(nonPositive, false), nonPositive);
    // An even count takes the upper middle value: 10 here, so 7 is more than 25 % away.
    EXPECT_EQ(MarketRules::withoutOutliers({7, 10, 10, 10, 8, 9}, false), (std::vector<double>{10, 10, 10, 8, 9}));
}

TEST(MarketNames, FollowTheNameRuleAndShortNames) {
    EXPECT_EQ(MarketRules::displayName("EURUSD=X", std::string("Euro Thing")), "EUR/USD");
    EXPECT_EQ(MarketRules::displayName("DOGE-USD", std::nullopt), "Dogecoin");
    EXPECT_EQ(MarketRules::displayName("PEPE-USD", std::string("Pepe USD")), "Pepe USD");
    EXPECT_EQ(MarketRules::displayName("XYZ", std::string("")), "XYZ");
    // Company endings are cut repeatedly: Foo Holdings Inc. loses Inc. and then Holdings. When the
    // cut leaves nothing, as with a bare Inc., the symbol serves as the name.
    EXPECT_EQ(MarketRules::displayName("AAPL", std::string("Apple Inc.")), "Apple");
    EXPECT_EQ(MarketRules::displayName("AAPL", std::string(" Inc.")), "AAPL");
    EXPECT_EQ(MarketRules::displayName("AAPL", std::string("  Corp.")), "AAPL");
    EXPECT_EQ(MarketRules::displayName("ACME", std::string("Acme, Inc.")), "Acme");
    EXPECT_EQ(MarketRules::displayName("FOO", std::string("Foo Holdings Inc.")), "Foo");

    auto quote = [](std::string symbol, std::string name) {
        MarketQuote q;
        q.symbol = std::move(symbol);
        q.name = std::move(name);
        return q;
    };
    EXPECT_EQ(quote("^GSPC", "S&P 500").shortName(), "S&P 500");
    // The long name gives way to the symbol without its caret, whereas the short S&P 500 above is
    // shown as it is.
    EXPECT_EQ(quote("^DJI", "Dow Jones Industrial Average").shortName(), "DJI");
    EXPECT_EQ(quote("ETH-USD", "Ethereum").shortName(), "ETH");
    EXPECT_EQ(quote("EURUSD=X", "EUR/USD").shortName(), "EUR/USD");
    EXPECT_EQ(quote("AAPL", "Apple").shortName(), "AAPL");
    // A stored quote without a name never leaves its tile blank.
    EXPECT_EQ(quote("EURUSD=X", "").shortName(), "EURUSD=X");
    EXPECT_EQ(quote("^GSPC", "").shortName(), "^GSPC");
    EXPECT_EQ(quote("-USD", "").shortName(), "-USD");
}

TEST(MarketDefaults, DependOnTheLocalesCurrency) {
    EXPECT_EQ(MarketRules::defaultSymbols(""),
              (std::vector<std::string>{"EURUSD=X", "GBPUSD=X", "BTC-USD", "^GSPC", "AAPL"}));
    EXPECT_EQ(MarketRules::defaultSymbols("USD"), MarketRules::defaultSymbols(""));
    // The first two entries follow the currency; the coin, the index and the stock stay the same.
    EXPECT_EQ(MarketRules::defaultSymbols("EUR"),
              (std::vector<std::string>{"EURUSD=X", "EURGBP=X", "BTC-USD", "^GSPC", "AAPL"}));
    EXPECT_EQ(MarketRules::defaultSymbols("CHF"),
              (std::vector<std::string>{"USDCHF=X", "EURCHF=X", "BTC-USD", "^GSPC", "AAPL"}));
    EXPECT_EQ(MarketRules::localeCurrencyCode("de_CH"), "CHF");
    EXPECT_EQ(MarketRules::localeCurrencyCode("fr_FR"), "EUR");
    EXPECT_EQ(MarketRules::localeCurrencyCode("en_US"), "USD");
}

TEST(MarketFormats, PriceChangeAndFlag) {
    // Decimals shrink as the price grows: four for 0.98768, two for 12.3456, none for 1234.56.
    EXPECT_EQ(MarketFormat::price(1234.56, "en_US"), "1,235");
    EXPECT_EQ(MarketFormat::price(12.3456, "en_US"), "12.35");
    EXPECT_EQ(MarketFormat::price(0.98768, "en_US"), "0.9877");
    EXPECT_EQ(MarketFormat::price(-5, "en_US"), "-5.0000");
    EXPECT_EQ(MarketFormat::price(std::numeric_limits<double>::infinity(), "en_US"), "\u2014");
    EXPECT_EQ(MarketFormat::change(std::nullopt, "en_US"), "\u2014");
    // A change is a fraction: 0.0123 × 100 gives +1.23%. Zero carries a plus, and the minus is
    // U+2212, not the hyphen that price uses.
    EXPECT_EQ(MarketFormat::change(0.0, "en_US"), "+0.00%");
    EXPECT_EQ(MarketFormat::change(0.0123, "en_US"), "+1.23%");
    EXPECT_EQ(MarketFormat::change(-0.005, "en_US"), "\u22120.50%");
    EXPECT_EQ(MarketFormat::change(std::numeric_limits<double>::quiet_NaN(), "en_US"), "\u2014");
    EXPECT_EQ(MarketFormat::flag("e1"), "");
    EXPECT_EQ(MarketFormat::flag("X"), "");
    // The first two letters of the code move into the regional indicators, which start at U+1F1E6
    // for A: J is 9 further on, U+1F1EF, and P is 15 further on, U+1F1F5.
    EXPECT_EQ(MarketFormat::flag("jpy"), "\U0001F1EF\U0001F1F5");
    EXPECT_EQ(MarketFormat::flag("EUR"), "\U0001F1EA\U0001F1FA");
}

TEST(MarketDayChange, NeedsAPositivePreviousClose) {
    MarketQuote quote;
    quote.price = 101;
    EXPECT_FALSE(quote.dayChange());
    quote.previousClose = 0;
    EXPECT_FALSE(quote.dayChange());
    // (101 − 100) / 100 = 0.01; a previous close of 0 would make this a division by zero, hence
    // the empty result above.
    quote.previousClose = 100;
    EXPECT_DOUBLE_EQ(*quote.dayChange(), 0.01);
}

TEST(MarketStoredQuotes, RoundTripAndLeaveAbsentFieldsOut) {
    MarketQuote quote{
        "AAPL", "Apple", 190.5, std::nullopt, std::nullopt, {189, 190.5}, Date::fromReferenceDate(800000000)};
    MarketQuote pair{"EURUSD=X", "EUR/USD", 1.08, 1.07, "USD", {}, Date::fromReferenceDate(800000001.5)};
    const std::map<std::string, MarketQuote> quotes{{"AAPL", quote}, {"EURUSD=X", pair}};
    const std::string text = encodeQuotes(quotes);
    EXPECT_EQ(text.find("\"previousClose\":null"), std::string::npos);
    EXPECT_NE(text.find("\"updatedAt\":800000000"), std::string::npos) << text;
    EXPECT_EQ(decodeQuotes(text), quotes);
    // One incomplete quote makes the whole decode fail, rather than being left out of the map.
    EXPECT_FALSE(decodeQuotes(R"({"AAPL": {"symbol": "AAPL"}})"));
    EXPECT_FALSE(decodeQuotes("[]"));
}
