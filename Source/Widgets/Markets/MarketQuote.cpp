/*
 * Turns typed text into market symbols, names and formats quotes, and converts them to and from
 * JSON. The suffix of a symbol carries its type: symbolFor writes "=X" for a pair and "-USD" for a
 * coin, and shortName, displayName and isCurrencyPair read it back. Number texts go through one
 * ICU helper, localeNumber, which both price and change use. Encoding leaves out missing
 * optionals, and decoding is all or nothing, so a single bad field makes decodeQuotes give nullopt
 * for the whole map.
 */
#include "Widgets/Markets/MarketQuote.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/ucurr.h>

namespace harbex::markets {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct Coin {
    const char* code;
    const char* name;
};
constexpr Coin knownCoins[] = {{"BTC", "Bitcoin"},    {"ETH", "Ethereum"}, {"SOL", "Solana"},   {"XRP", "XRP"},
                               {"DOGE", "Dogecoin"},  {"ADA", "Cardano"},  {"DOT", "Polkadot"}, {"AVAX", "Avalanche"},
                               {"LINK", "Chainlink"}, {"TON", "Toncoin"},  {"LTC", "Litecoin"}, {"BNB", "BNB"},
                               {"TRX", "TRON"}};

} // namespace

std::optional<double> MarketQuote::dayChange() const {
    // Written as !(x > 0) so that a NaN close is refused along with zero and negatives. With a
    // close of 200 and a price of 210 the result is 0.05, a fraction that MarketFormat::change
    // turns into percent.
    if (!previousClose || !(*previousClose > 0))
        return std::nullopt;
    return (price - *previousClose) / *previousClose;
}

std::string MarketQuote::shortName() const {
    // A tile never goes blank: a stored quote without a name, or a symbol that
    // is only its suffix, shows the symbol as it was typed.
    std::string shown = [this] {
        if (MarketRules::isCurrencyPair(symbol))
            return name;
        if (endsWith(symbol, "-USD"))
            return symbol.substr(0, symbol.size() - 4);
        if (symbol.empty() || symbol[0] != '^')
            return symbol;
        // Characters, not bytes: a long name is any of more than 10.
        std::size_t characters = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts the
        // characters.
        for (unsigned char c : name)
            characters += (c & 0xC0) != 0x80;
        // An index named "Nikkei 225" has 10 characters and keeps its name; one more and "^N225"
        // would show as "N225".
        return characters <= 10 ? name : symbol.substr(1);
    }();
    return shown.empty() ? symbol : shown;
}

// The suffix test comes first, so size() - 2 cannot wrap below zero; a match is 8 bytes long,
// which lets displayName cut it at 3 and 6.
bool MarketRules::isCurrencyPair(std::string_view symbol) { return endsWith(symbol, "=X") && symbol.size() - 2 == 6; }

std::optional<std::string> MarketRules::coinName(std::string_view coin) {
    for (const Coin& known : knownCoins)
        if (coin == known.code)
            return std::string(known.name);
    return std::nullopt;
}

std::optional<std::string> MarketRules::symbolFor(std::string_view typed) {
    std::size_t start = 0, end = typed.size();
    while (start < end && (typed[start] == ' ' || typed[start] == '\t'))
        ++start;
    while (end > start && (typed[end - 1] == ' ' || typed[end - 1] == '\t'))
        --end;
    std::string text(typed.substr(start, end - start));
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // Counted in characters, so that a long text of accented letters is still too long.
    std::size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    if (text.empty() || characters > 20)
        return std::nullopt;
    std::string letters;
    for (char c : text)
        if (c >= 'A' && c <= 'Z')
            letters += c;

    // The separator is optional, so "EURUSD", "EUR/USD" and "EUR - USD" all match and all leave
    // the letters EURUSD.
    static const std::regex pair(R"(^[A-Z]{3}\s*[/\-]?\s*[A-Z]{3}$)");
    static const std::regex ticker(R"(^[A-Z0-9.\-\^=]+$)");
    // A text that starts with a known three-letter coin is not taken as a currency pair and goes
    // on to the tests below.
    if (std::regex_match(text, pair) && letters.size() == 6 && !coinName(letters.substr(0, 3)))
        return letters + "=X";
    // Ahead of the ticker test, which "BTC" would pass too and then come back without its "-USD".
    if (coinName(text))
        return text + "-USD";
    if (std::regex_match(text, ticker))
        return text;
    return std::nullopt;
}

std::vector<double> MarketRules::withoutOutliers(const std::vector<double>& values, bool currencyPair) {
    if (values.size() < 5)
        return values;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // For an even count this is the upper of the two middle values: of 6 sorted points, index 3.
    const double median = sorted[sorted.size() / 2];
    // The distance is divided by the median, so a median of zero or less gives the values back as
    // they came.
    if (!(median > 0))
        return values;
    const double limit = currencyPair ? 0.05 : 0.25;
    std::vector<double> kept;
    // Walks the original order, not the sorted copy, so the series keeps its sequence. For 100,
    // 101, 99, 102 and 10 the median is 100; 10 lies 0.9 away, above 0.25, and is dropped.
    for (double value : values)
        if (std::fabs(value - median) / median <= limit)
            kept.push_back(value);
    return kept;
}

std::string MarketRules::displayName(std::string_view symbol, const std::optional<std::string>& serviceName) {
    if (isCurrencyPair(symbol))
        return std::string(symbol.substr(0, 3)) + "/" + std::string(symbol.substr(3, 3));
    if (endsWith(symbol, "-USD"))
        if (auto name = coinName(symbol.substr(0, symbol.size() - 4)))
            return *name;
    if (serviceName && !serviceName->empty()) {
        std::string name = *serviceName;
        // Each suffix is tried once, in this order, on what the earlier ones left: "Acme Holdings,
        // Inc." loses ", Inc." and then " Holdings". ", Inc." has to come before " Inc.", or the
        // comma would stay behind.
        for (std::string_view suffix :
             {", Inc.", " Inc.", " Corporation", " Corp.", " Holdings", " plc", " N.V.", " Ltd.", " Co."})
            if (endsWith(name, suffix))
                name.resize(name.size() - suffix.size());
        // A name that is only a company suffix (" Inc.") leaves nothing to show.
        if (name.find_first_not_of(" \t\n\r") != std::string::npos)
            return name;
    }
    return std::string(symbol);
}

std::vector<std::string> MarketRules::defaultSymbols(std::string_view currencyCode) {
    std::string code = currencyCode.empty() ? "USD" : std::string(currencyCode);
    if (code == "USD")
        return {"EURUSD=X", "GBPUSD=X", "BTC-USD", "^GSPC", "AAPL"};
    if (code == "EUR")
        return {"EURUSD=X", "EURGBP=X", "BTC-USD", "^GSPC", "AAPL"};
    // For "GBP" this starts with "USDGBP=X" and "EURGBP=X"; USD or EUR here would pair the
    // currency with itself in one of the two.
    return {"USD" + code + "=X", "EUR" + code + "=X", "BTC-USD", "^GSPC", "AAPL"};
}

namespace {

icu::Locale localeNamed(std::string_view name) {
    return name.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(name).c_str());
}

std::string localeNumber(double value, int fractionDigits, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeNamed(locale), status));
    if (U_FAILURE(status) || !format) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, value);
        return buffer;
    }
    // Equal minimum and maximum fix the number of digits, so 12.5 at two digits gives 12.50 where
    // the point is the decimal sign.
    format->setMinimumFractionDigits(fractionDigits);
    format->setMaximumFractionDigits(fractionDigits);
    format->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string MarketRules::localeCurrencyCode(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[8] = {};
    const std::string name = localeNamed(locale).getName();
    const int32_t length = ucurr_forLocale(name.c_str(), buffer, 8, &status);
    if (U_FAILURE(status) || length <= 0)
        return "";
    std::string code;
    icu::UnicodeString(buffer, length).toUTF8String(code);
    for (char& c : code)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return code;
}

std::string MarketFormat::price(double value, std::string_view locale) {
    if (!std::isfinite(value))
        return "\u2014";
    // The size is judged before rounding: 999.999 gets two digits and reads 1,000.00 in en_US,
    // while 1000 gets none.
    const int digits = value >= 1000 ? 0 : value >= 10 ? 2 : 4;
    return localeNumber(value, digits, locale);
}

std::string MarketFormat::change(std::optional<double> dayChange, std::string_view locale) {
    if (!dayChange || !std::isfinite(*dayChange))
        return "\u2014";
    // The sign is put in front by hand and the formatter sees only the magnitude, so -0.005 gives
    // U+2212 and then 0.50%. Zero gets "+".
    const std::string sign = *dayChange >= 0 ? "+" : "\u2212";
    return sign + localeNumber(std::fabs(*dayChange * 100), 2, locale) + "%";
}

std::string MarketFormat::flag(std::string_view code) {
    if (code.size() < 2)
        return "";
    std::string result;
    for (std::size_t i = 0; i < 2; ++i) {
        char c = code[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            return "";
        // Shifts A to Z onto the regional indicators: 'A' is 65, and 65 + 127397 is 127462,
        // U+1F1E6. Its bytes come out as F0 9F 87 A6.
        const char32_t scalar = static_cast<char32_t>(c) + 127397;
        // Four UTF-8 bytes for a scalar above U+FFFF.
        result += static_cast<char>(0xF0 | (scalar >> 18));
        result += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        result += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        result += static_cast<char>(0x80 | (scalar & 0x3F));
    }
    return result;
}

Json toJson(const MarketQuote& quote) {
    Json json = Json::object();
    json["symbol"] = quote.symbol;
    json["name"] = quote.name;
    json["price"] = quote.price;
    if (quote.previousClose)
        json["previousClose"] = *quote.previousClose;
    if (quote.currency)
        json["currency"] = *quote.currency;
    json["series"] = quote.series;
    json["updatedAt"] = quote.updatedAt.secondsSinceReferenceDate();
    return json;
}

std::optional<MarketQuote> quoteFromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    // The helpers hand back pointers into json, or nullptr when the key is missing or has another
    // type.
    auto text = [&](const char* key) -> const Json* {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? &*found : nullptr;
    };
    auto number = [&](const char* key) -> const Json* {
        const auto found = json.find(key);
        return found != json.end() && found->is_number() ? &*found : nullptr;
    };
    // Tells a missing or null optional, which is accepted, from one with the wrong type, which
    // fails the whole quote.
    auto absent = [&](const char* key) {
        const auto found = json.find(key);
        return found == json.end() || found->is_null();
    };
    MarketQuote quote;
    const Json* symbol = text("symbol");
    const Json* name = text("name");
    const Json* price = number("price");
    const Json* updatedAt = number("updatedAt");
    const auto series = json.find("series");
    if (!symbol || !name || !price || !updatedAt || series == json.end() || !series->is_array())
        return std::nullopt;
    quote.symbol = symbol->get<std::string>();
    quote.name = name->get<std::string>();
    quote.price = price->get<double>();
    quote.updatedAt = Date::fromReferenceDate(updatedAt->get<double>());
    for (const Json& point : *series) {
        if (!point.is_number())
            return std::nullopt;
        quote.series.push_back(point.get<double>());
    }
    if (const Json* close = number("previousClose"))
        quote.previousClose = close->get<double>();
    else if (!absent("previousClose"))
        return std::nullopt;
    if (const Json* currency = text("currency"))
        quote.currency = currency->get<std::string>();
    else if (!absent("currency"))
        return std::nullopt;
    return quote;
}

std::string encodeQuotes(const std::map<std::string, MarketQuote>& quotes) {
    Json json = Json::object();
    for (const auto& [symbol, quote] : quotes)
        json[symbol] = toJson(quote);
    return compactText(json);
}

std::optional<std::map<std::string, MarketQuote>> decodeQuotes(std::string_view bytes) {
    const auto json = parseJsonObject(bytes);
    if (!json)
        return std::nullopt;
    std::map<std::string, MarketQuote> quotes;
    for (const auto& [symbol, value] : json->items()) {
        auto quote = quoteFromJson(value);
        if (!quote)
            return std::nullopt;
        quotes.emplace(symbol, std::move(*quote));
    }
    return quotes;
}

} // namespace harbex::markets
