/*
 * Keeps the watchlist and the latest quotes, loads both from the defaults and refreshes the quotes
 * over HTTP while someone watches. refresh starts one fetch per symbol and ends in a single finish
 * step once every answer is in; add uses the same fetch to test a symbol before listing it. fetch
 * builds the URL, and decodeChart turns the body into a quote or an error. Callbacks that touch
 * the store hold a weak copy of lifetime and stop when it has expired.
 */
#include "Widgets/Markets/MarketStore.h"

#include "Dock/Widgets/WidgetSettings.h"

#include <algorithm>
#include <cmath>

namespace harbex::markets {

MarketStore& MarketStore::shared() {
    // Never deleted, so its destructor does not run at exit and the reference stays good for
    // callbacks that fire late.
    static MarketStore* store = new MarketStore(Dependencies{});
    return *store;
}

MarketStore::MarketStore(Dependencies dependencies)
    : defaults(dependencies.defaults ? dependencies.defaults : UserDefaults::standard()),
      baseURL(std::move(dependencies.baseURL)), http(dependencies.http ? dependencies.http : &HttpClient::shared()),
      currencyCode(dependencies.currencyCode ? *dependencies.currencyCode : MarketRules::localeCurrencyCode()) {
    // A stored list wins even when it yields no entries; the defaults apply only when nothing is
    // stored.
    if (const auto stored = WidgetSettings::marketSymbols.string(*defaults)) {
        std::vector<std::string> list;
        std::size_t start = 0;
        // Empty pieces are skipped: "AAPL,,BTC-USD," gives two symbols. After the last comma start
        // equals the size, which the <= lets through as one more empty piece.
        while (start <= stored->size()) {
            const std::size_t comma = stored->find(',', start);
            const std::size_t end = comma == std::string::npos ? stored->size() : comma;
            if (end > start)
                list.push_back(stored->substr(start, end - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        symbols = std::move(list);
    } else {
        symbols = defaultSymbols();
    }
    // Quotes that do not decode are dropped as a whole, and the map stays as it was built until
    // new quotes arrive.
    if (const auto data = WidgetSettings::marketQuotes.data(*defaults))
        if (auto decoded = decodeQuotes(std::string_view(reinterpret_cast<const char*>(data->data()), data->size())))
            quotes = std::move(*decoded);
}

MarketStore::~MarketStore() { timer.invalidate(); }

std::vector<std::string> MarketStore::defaultSymbols() const { return MarketRules::defaultSymbols(currencyCode); }

void MarketStore::startWatching() {
    ++watchers_;
    if (timer.isValid())
        return;
    refresh();
    std::weak_ptr<int> alive = lifetime;
    timer = MainQueue::shared().scheduleRepeating(refreshInterval, refreshTolerance, [this, alive] {
        if (!alive.expired())
            refresh();
    });
}

void MarketStore::stopWatching() {
    // Held at zero, so an extra stop cannot make a later start count from below.
    watchers_ = watchers_ > 0 ? watchers_ - 1 : 0;
    if (watchers_ > 0)
        return;
    timer.invalidate();
}

void MarketStore::refresh() {
    // One round at a time; a call during a round is dropped, not queued.
    if (isLoading.get())
        return;
    isLoading = true;
    // A copy, because the list can change while answers are under way and remaining has to match
    // the fetches started.
    const std::vector<std::string> asked = symbols.get();
    struct Gathering {
        std::size_t remaining = 0;
        std::map<std::string, MarketQuote> fetched;
    };
    auto gathering = std::make_shared<Gathering>();
    // Set in full before the first fetch, so an early answer cannot bring it to zero while others
    // are still to be sent.
    gathering->remaining = asked.size();
    std::weak_ptr<int> alive = lifetime;
    auto finish = [this, alive, gathering, empty = asked.empty()] {
        if (alive.expired())
            return;
        isLoading = false;
        // Only a round with nothing to show counts as failed: with 5 symbols asked and 1 answered,
        // failed is false and the other 4 keep their older quotes.
        failed = gathering->fetched.empty() && !empty;
        if (gathering->fetched.empty())
            return;
        quotes.modify([&](auto& all) {
            for (auto& [symbol, quote] : gathering->fetched)
                all[symbol] = quote;
        });
        const std::string text = encodeQuotes(quotes.get());
        WidgetSettings::marketQuotes.set(*defaults, PlistValue::Data(text.begin(), text.end()));
    };
    // No fetch would ever count down for an empty list, so finish is posted by hand; without it
    // isLoading would stay true and block later refreshes.
    if (asked.empty()) {
        MainQueue::shared().post(finish);
        return;
    }
    for (const std::string& symbol : asked) {
        fetch(symbol, [gathering, finish](Expected<MarketQuote> quote) {
            if (quote)
                gathering->fetched[quote->symbol] = *quote;
            // Errors count down as well, or one failed symbol would keep the round open for good.
            if (--gathering->remaining == 0)
                finish();
        });
    }
}

void MarketStore::add(const std::string& typed, std::function<void(std::optional<std::string>)> done) {
    const auto symbol = MarketRules::symbolFor(typed);
    if (!symbol)
        return done("Type a ticker (AAPL), a pair (EUR/USD) or a coin (BTC).");
    auto listed = [this](const std::string& s) {
        const auto& list = symbols.get();
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    if (listed(*symbol))
        return done("Already on the list.");
    std::weak_ptr<int> alive = lifetime;
    // The list is changed only after prices arrive, so a symbol that gets no quote is not added.
    fetch(*symbol, [this, alive, typed, symbol = *symbol, listed, done](Expected<MarketQuote> quote) {
        if (alive.expired())
            return;
        if (!quote) {
            std::string upper = typed;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            return done("No prices found for " + upper + ".");
        }
        // Kept in memory here; the stored copy is written by the next refresh that brings a quote.
        quotes.modify([&](auto& all) { all[symbol] = *quote; });
        // Another add of the same symbol may have finished while this one waited.
        if (listed(symbol))
            return done("Already on the list.");
        auto list = symbols.get();
        list.push_back(symbol);
        setSymbols(std::move(list));
        done(std::nullopt);
    });
}

void MarketStore::remove(const std::string& symbol) {
    std::vector<std::string> list;
    for (const std::string& entry : symbols.get())
        if (entry != symbol)
            list.push_back(entry);
    setSymbols(std::move(list));
}

void MarketStore::setSymbols(std::vector<std::string> list) {
    // Commas separate the symbols and the constructor splits on them; symbolFor lets no comma into
    // a symbol it returns.
    std::string joined;
    for (const std::string& symbol : list)
        joined += (joined.empty() ? "" : ",") + symbol;
    symbols = std::move(list);
    WidgetSettings::marketSymbols.set(*defaults, joined);
}

std::string MarketStore::chartURL(const std::string& base, const std::string& symbol) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // Read as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127. "^GSPC" becomes
    // "%5EGSPC" and "EURUSD=X" becomes "EURUSD%3DX".
    for (unsigned char c : symbol) {
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (kept) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return base + "/v8/finance/chart/" + encoded + "?range=1d&interval=15m";
}

namespace {

// Every result must be an object whose "meta" names its symbol.
bool resultsNameTheirSymbols(const Json& results) {
    for (const Json& result : results) {
        const auto meta = result.is_object() ? result.find("meta") : result.end();
        if (!result.is_object() || meta == result.end() || !meta->is_object())
            return false;
        const auto metaSymbol = meta->find("symbol");
        if (metaSymbol == meta->end() || !metaSymbol->is_string())
            return false;
    }
    return true;
}

// A field of "meta" that may be missing or null; false when it is there with the wrong type.
bool readNumber(const Json& meta, const char* key, std::optional<double>& out) {
    const auto found = meta.find(key);
    if (found == meta.end() || found->is_null())
        return true;
    if (!found->is_number())
        return false;
    out = found->get<double>();
    return true;
}

bool readText(const Json& meta, const char* key, std::optional<std::string>& out) {
    const auto found = meta.find(key);
    if (found == meta.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

struct ChartMeta {
    std::optional<double> price, chartPreviousClose, previousClose;
    std::optional<std::string> currency, shortName, longName;
};

bool readMeta(const Json& meta, ChartMeta& out) {
    return readNumber(meta, "regularMarketPrice", out.price) &&
           readNumber(meta, "chartPreviousClose", out.chartPreviousClose) &&
           readNumber(meta, "previousClose", out.previousClose) && readText(meta, "currency", out.currency) &&
           readText(meta, "shortName", out.shortName) && readText(meta, "longName", out.longName);
}

// The first quote's closes, nulls skipped; false when "indicators" has the wrong shape
// (the other quotes are checked too, though only the first is drawn).
bool readCloses(const Json& result, std::vector<double>& raw) {
    const auto indicators = result.find("indicators");
    if (indicators == result.end() || indicators->is_null())
        return true;
    if (!indicators->is_object())
        return false;
    const auto quoteList = indicators->find("quote");
    if (quoteList == indicators->end() || quoteList->is_null())
        return true;
    if (!quoteList->is_array())
        return false;
    for (std::size_t index = 0; index < quoteList->size(); ++index) {
        const Json& entry = (*quoteList)[index];
        if (!entry.is_object())
            return false;
        const auto close = entry.find("close");
        // A missing or null list is accepted, and leaves the series empty when it is the first
        // entry's.
        if (close == entry.end() || close->is_null())
            continue;
        if (!close->is_array())
            return false;
        for (const Json& point : *close) {
            if (point.is_null())
                continue;
            if (!point.is_number())
                return false;
            if (index == 0)
                raw.push_back(point.get<double>());
        }
    }
    return true;
}

} // namespace

// Checks the shape first and the content after it: a body of the wrong shape gives the undecodable
// error, while a well-formed one with no result or no price gets its own message.
Expected<MarketQuote> MarketStore::decodeChart(std::string_view body, const std::string& symbol, Date now) {
    const Error undecodable("The chart answer for " + symbol + " could not be read.");
    const auto json = parseJsonObject(body);
    if (!json)
        return undecodable;
    const auto chart = json->find("chart");
    if (chart == json->end() || !chart->is_object())
        return undecodable;
    const auto results = chart->find("result");
    if (results != chart->end() && !results->is_null() && !results->is_array())
        return undecodable;
    if (results != chart->end() && results->is_array() && !resultsNameTheirSymbols(*results))
        return undecodable;
    if (results == chart->end() || !results->is_array() || results->empty())
        return Error("The chart service has no prices for " + symbol + ".");
    const Json& result = results->front();
    ChartMeta meta;
    // resultsNameTheirSymbols has shown that "meta" is there and is an object, which this plain
    // lookup relies on.
    if (!readMeta(result["meta"], meta))
        return undecodable;
    std::vector<double> raw;
    if (!readCloses(result, raw))
        return undecodable;
    if (!meta.price)
        return Error("The chart service gave no price for " + symbol + ".");

    MarketQuote quote;
    // The symbol as asked, not the one in "meta", so the quote lands under the key the watchlist
    // uses.
    quote.symbol = symbol;
    quote.series = MarketRules::withoutOutliers(raw, MarketRules::isCurrencyPair(symbol));
    quote.name = MarketRules::displayName(symbol, meta.shortName ? meta.shortName : meta.longName);
    quote.price = *meta.price;
    // chartPreviousClose wins when both are there; with neither, dayChange() gives nullopt.
    quote.previousClose = meta.chartPreviousClose ? meta.chartPreviousClose : meta.previousClose;
    quote.currency = meta.currency;
    quote.updatedAt = now;
    return quote;
}

void MarketStore::fetch(const std::string& symbol, std::function<void(Expected<MarketQuote>)> completion) {
    HttpRequest request;
    request.url = chartURL(baseURL, symbol);
    request.headers = {{"User-Agent", "Mozilla/5.0"}};
    request.timeoutSeconds = requestTimeout;
    // The callback holds copies of symbol and completion and never the store itself, so it needs
    // no lifetime check; callers add their own.
    http->send(std::move(request), [symbol, completion = std::move(completion)](HttpClient::Result result) {
        if (!result)
            return completion(Error(result.error().message));
        // A body is decoded only under status 200; any other status becomes an error that names
        // the number.
        if (result->status != 200)
            return completion(
                Error("The chart service answered " + std::to_string(result->status) + " for " + symbol + "."));
        completion(decodeChart(result->body, symbol, MainQueue::shared().now()));
    });
}

} // namespace harbex::markets
