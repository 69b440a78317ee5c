#pragma once

#include "Foundation/Expected.h"
#include "Foundation/Http/HttpClient.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/UserDefaults.h"
#include "Widgets/Markets/MarketQuote.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::markets {

// The markets widget's watchlist and its quotes. Views watch it in pairs of
// startWatching()/stopWatching(); while one watches, every symbol is fetched
// again every 300 s. The list lives under "marketSymbols", the last quotes under
// "marketQuotes", so prices show at once after a restart. Main thread only.
class MarketStore {
public:
    struct Dependencies {
        std::shared_ptr<UserDefaults> defaults;                   // the standard defaults when empty
        std::string baseURL = "https://query1.finance.yahoo.com"; // scheme and host of the chart service
        HttpClient* http = nullptr;
        std::optional<std::string> currencyCode; // the locale's when absent
    };

    static constexpr double refreshInterval = 300;
    static constexpr double refreshTolerance = 30;
    static constexpr double requestTimeout = 15;

    static MarketStore& shared();

    explicit MarketStore(Dependencies dependencies);
    ~MarketStore();
    MarketStore(const MarketStore&) = delete;
    MarketStore& operator=(const MarketStore&) = delete;

    Published<std::map<std::string, MarketQuote>> quotes;
    Published<bool> isLoading{false};
    Published<bool> failed{false};
    Published<std::vector<std::string>> symbols;

    int watchers() const { return watchers_; }
    bool hasTimer() const { return timer.isValid(); }

    void startWatching();
    void stopWatching();
    // Fetches every symbol of the watchlist again; ignored while one runs.
    void refresh();
    // Validates the typed text, checks it with the service and appends its symbol.
    // `done` gets nothing when added, else the sentence to show.
    void add(const std::string& typed, std::function<void(std::optional<std::string>)> done);
    void remove(const std::string& symbol);
    void setSymbols(std::vector<std::string> list);

    // The default watchlist for this store's currency.
    std::vector<std::string> defaultSymbols() const;

    // One chart request; the completion runs on the main queue.
    void fetch(const std::string& symbol, std::function<void(Expected<MarketQuote>)> completion);
    // The chart address of a symbol, whose every character but letters, digits, "-" and "." is encoded.
    static std::string chartURL(const std::string& base, const std::string& symbol);
    // Reads a chart answer into a quote for `symbol`, stamped `now`.
    static Expected<MarketQuote> decodeChart(std::string_view body, const std::string& symbol, Date now);

private:
    std::shared_ptr<UserDefaults> defaults;
    std::string baseURL;
    HttpClient* http;
    std::string currencyCode;
    int watchers_ = 0;
    Timer timer;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex::markets
