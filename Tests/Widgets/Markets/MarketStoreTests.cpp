/*
 * Runs the market store against a local HTTP server, in-memory settings and a manual clock. The
 * usual path is to store a symbol list, register answers, build a store, which reads its list and
 * quotes from the settings, then start a fetch and let the clock run until loading ends. Results
 * are read both from the store's values and from the settings, since the two aren't written at the
 * same moment. The remaining tests call the address builder and the answer decoder directly.
 */
#include "Widgets/Markets/MarketStore.h"
#include "Widgets/Weather/LoopbackServer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace harbex;
using namespace harbex::markets;
using harbex::testing::LoopbackServer;

namespace {

// A recorded chart answer with one null and one outlying point.
Json chartAnswer(const std::string& symbol, double price, std::optional<double> previousClose = 100,
                 std::string name = "Apple Inc.") {
    Json meta = {{"symbol", symbol}, {"regularMarketPrice", price}, {"currency", "USD"}, {"shortName", name}};
    if (previousClose)
        meta["chartPreviousClose"] = *previousClose;
    // Five numbers remain without the null; their median is 100, so 200 is dropped as an outlier
    // and the series becomes 100, 101, 99, 100.
    Json close = Json::array({100.0, nullptr, 101.0, 99.0, 100.0, 200.0});
    return {
        {"chart",
         {{"result", Json::array({{{"meta", meta}, {"indicators", {{"quote", Json::array({{{"close", close}}})}}}}})},
          {"error", nullptr}}}};
}

class MarketStoreTest : public ::testing::Test {
protected:
    // Runs before the members below are destroyed, so work still waiting on the main queue can't
    // reach a server or settings that are gone.
    ~MarketStoreTest() override { MainQueue::shared().removeAllWork(); }

    // Paths are registered in plain form, though the store sends them encoded and with a query:
    // EURUSD=X is asked for as EURUSD%3DX?range=1d&interval=15m.
    void serve(const std::string& symbol, int status, const std::string& body) {
        server.answer("/v8/finance/chart/" + symbol, status, body);
    }
    // Stores built in one test share its settings, so a later one reads what the test or an
    // earlier one has written. The last argument is the currency that picks the default list.
    std::unique_ptr<MarketStore> makeStore() {
        return std::make_unique<MarketStore>(
            MarketStore::Dependencies{defaults, server.url(), nullptr, std::string("USD")});
    }
    // A failed ASSERT ends this helper, not the calling test. Call it after a fetch has begun,
    // since an idle store already meets the condition.
    void settle(MarketStore& store) {
        ASSERT_TRUE(clock.runUntil([&] { return !store.isLoading.get(); }));
    }
    // Absent data and data that doesn't decode both come back as an empty map.
    std::map<std::string, MarketQuote> storedQuotes() {
        const auto data = defaults->data("marketQuotes");
        if (!data)
            return {};
        return decodeQuotes(std::string(data->begin(), data->end())).value_or(std::map<std::string, MarketQuote>{});
    }

    ManualClock clock;
    LoopbackServer server;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex.MarketTests");
};

} // namespace

TEST_F(MarketStoreTest, AWatcherFetchesEverySymbolWithEncodedAddresses) {
    defaults->set("marketSymbols", "AAPL,EURUSD=X,^GSPC");
    serve("AAPL", 200, chartAnswer("AAPL", 190).dump());
    serve("EURUSD=X", 200, chartAnswer("EURUSD=X", 1.08, 1.07).dump());
    serve("^GSPC", 200, chartAnswer("^GSPC", 5000, 4900, "S&P 500").dump());
    auto store = makeStore();
    EXPECT_TRUE(server.requests().empty()); // nothing is asked before a view watches
    store->startWatching();
    settle(*store);
    EXPECT_FALSE(store->failed.get());
    ASSERT_EQ(store->quotes.get().size(), 3u);
    const MarketQuote& apple = store->quotes.get().at("AAPL");
    EXPECT_EQ(apple.name, "Apple");
    EXPECT_EQ(apple.price, 190);
    EXPECT_EQ(apple.previousClose, 100);
    EXPECT_EQ(apple.currency, "USD");
    EXPECT_EQ(apple.series, (std::vector<double>{100, 101, 99, 100}));
    EXPECT_EQ(apple.updatedAt, clock.now());
    // Named after its symbol: the answer carries the helper's default name, Apple Inc., which a
    // pair ignores.
    EXPECT_EQ(store->quotes.get().at("EURUSD=X").name, "EUR/USD");
    EXPECT_EQ(storedQuotes(), store->quotes.get());

    std::set<std::string> targets;
    for (const auto& seen : server.requests()) {
        targets.insert(seen.target);
        EXPECT_EQ(seen.userAgent, "Mozilla/5.0");
    }
    EXPECT_EQ(targets, (std::set<std::string>{"/v8/finance/chart/AAPL?range=1d&interval=15m",
                                              "/v8/finance/chart/EURUSD%3DX?range=1d&interval=15m",
                                              "/v8/finance/chart/%5EGSPC?range=1d&interval=15m"}));
}

TEST(MarketChartAddress, EncodesEverythingButLettersDigitsDashAndDot) {
    EXPECT_EQ(MarketStore::chartURL("https://q.example", "BRK.B"),
              "https://q.example/v8/finance/chart/BRK.B?range=1d&interval=15m");
    // Slash, question mark, equals sign and hash are escaped while dots stay, so the whole symbol
    // remains a single path segment and can't add to the query.
    EXPECT_EQ(MarketStore::chartURL("https://q.example", "A/../B?x=1#"),
              "https://q.example/v8/finance/chart/A%2F..%2FB%3Fx%3D1%23?range=1d&interval=15m");
}

TEST_F(MarketStoreTest, APartialFailureKeepsTheOldQuoteOfTheFailedSymbol) {
    defaults->set("marketSymbols", "AAPL,MSFT");
    MarketQuote oldMsft{"MSFT", "Microsoft", 400, 390, "USD", {}, clock.now() - 600};
    defaults->set("marketQuotes", [&] {
        const std::string text = encodeQuotes({{"MSFT", oldMsft}});
        return PlistValue::Data(text.begin(), text.end());
    }());
    serve("AAPL", 200, chartAnswer("AAPL", 190).dump());
    serve("MSFT", 500, "{}");
    auto store = makeStore();
    EXPECT_EQ(store->quotes.get().at("MSFT"), oldMsft);
    store->refresh();
    settle(*store);
    // One good answer is enough for the refresh to count as a success, and the saved map then
    // holds the new AAPL beside the old MSFT.
    EXPECT_FALSE(store->failed.get());
    EXPECT_EQ(store->quotes.get().at("MSFT"), oldMsft);
    EXPECT_EQ(store->quotes.get().at("AAPL").price, 190);
    EXPECT_EQ(storedQuotes(), store->quotes.get());
}

TEST_F(MarketStoreTest, ATotalFailureSetsFailedAndKeepsTheStoredQuotes) {
    defaults->set("marketSymbols", "AAPL,MSFT");
    MarketQuote old{"AAPL", "Apple", 180, 170, "USD", {}, clock.now() - 600};
    const std::string stored = encodeQuotes({{"AAPL", old}});
    defaults->set("marketQuotes", PlistValue::Data(stored.begin(), stored.end()));
    serve("AAPL", 404, "{}");
    // A 200 with an empty result counts as a failure just like the 404. With no good answer left,
    // the settings keep the same bytes.
    serve("MSFT", 200, R"({"chart": {"result": []}})");
    auto store = makeStore();
    store->refresh();
    settle(*store);
    EXPECT_TRUE(store->failed.get());
    EXPECT_EQ(store->quotes.get(), (std::map<std::string, MarketQuote>{{"AAPL", old}}));
    const auto data = defaults->data("marketQuotes");
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), stored);
}

TEST_F(MarketStoreTest, AnEmptyStoredWatchlistAsksNothing) {
    defaults->set("marketSymbols", "");
    auto store = makeStore();
    EXPECT_TRUE(store->symbols.get().empty());
    // With no symbols, a watch starts no load and reports no failure.
    store->startWatching();
    clock.runDue();
    EXPECT_FALSE(store->isLoading.get());
    EXPECT_FALSE(store->failed.get());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MarketStoreTest, AbsentWatchlistUsesTheDefaultsAndStoredListSplitsWithoutTrimming) {
    EXPECT_EQ(makeStore()->symbols.get(), MarketRules::defaultSymbols("USD"));
    // Split at commas, with empty pieces dropped and blanks kept: the second entry is MSFT with
    // its leading blank. The list is read when a store is built, hence the new store.
    defaults->set("marketSymbols", ",AAPL,, MSFT,");
    EXPECT_EQ(makeStore()->symbols.get(), (std::vector<std::string>{"AAPL", " MSFT"}));
}

TEST_F(MarketStoreTest, WatchersCountInPairsAndTheLastOneStopsTheTimer) {
    defaults->set("marketSymbols", "AAPL");
    serve("AAPL", 200, chartAnswer("AAPL", 190).dump());
    auto store = makeStore();
    store->startWatching();
    store->startWatching();
    settle(*store);
    EXPECT_EQ(server.count("/v8/finance/chart/AAPL"), 1u);
    EXPECT_EQ(store->watchers(), 2);
    // 300 seconds bring one more refresh, shared by both watchers.
    clock.advance(300);
    settle(*store);
    EXPECT_EQ(server.count("/v8/finance/chart/AAPL"), 2u);
    store->stopWatching();
    EXPECT_TRUE(store->hasTimer());
    store->stopWatching();
    // One stop too many: the count stays at 0 instead of going to −1, so the next start is again
    // the first and refreshes at once.
    store->stopWatching();
    EXPECT_EQ(store->watchers(), 0);
    EXPECT_FALSE(store->hasTimer());
    clock.advance(900);
    EXPECT_EQ(server.count("/v8/finance/chart/AAPL"), 2u);
    store->startWatching(); // refreshes at once again
    settle(*store);
    EXPECT_EQ(server.count("/v8/finance/chart/AAPL"), 3u);
}

TEST_F(MarketStoreTest, AddingChecksTheTextTheListAndTheService) {
    defaults->set("marketSymbols", "AAPL");
    serve("MSFT", 200, chartAnswer("MSFT", 400, 390, "Microsoft Corporation").dump());
    auto store = makeStore();
    // An empty optional means the symbol was added; a text is the reason it wasn't.
    std::vector<std::optional<std::string>> answers;
    auto collect = [&](std::optional<std::string> answer) { answers.push_back(std::move(answer)); };

    store->add("what?", collect);
    store->add(" aapl", collect);
    // Both refusals arrive before the clock has run, without a request; the ASSERT also guards the
    // indexing below.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "Type a ticker (AAPL), a pair (EUR/USD) or a coin (BTC).");
    EXPECT_EQ(answers[1], "Already on the list.");
    EXPECT_TRUE(server.requests().empty());

    store->add("xyzq", collect);
    ASSERT_TRUE(clock.runUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[2], "No prices found for XYZQ.");

    store->add("msft", collect);
    ASSERT_TRUE(clock.runUntil([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers[3], std::nullopt);
    // The list is saved as soon as the check succeeds, while the quote is held in the store's own
    // map.
    EXPECT_EQ(store->symbols.get(), (std::vector<std::string>{"AAPL", "MSFT"}));
    EXPECT_EQ(defaults->string("marketSymbols"), "AAPL,MSFT");
    EXPECT_EQ(store->quotes.get().at("MSFT").name, "Microsoft");
    EXPECT_FALSE(defaults->contains("marketQuotes")); // written by the next refresh only
}

TEST_F(MarketStoreTest, TwoQuickAddsOfOneSymbolListItOnce) {
    defaults->set("marketSymbols", "AAPL");
    serve("MSFT", 200, chartAnswer("MSFT", 400).dump());
    auto store = makeStore();
    std::vector<std::optional<std::string>> answers;
    auto collect = [&](std::optional<std::string> answer) { answers.push_back(std::move(answer)); };
    store->add("MSFT", collect);
    // MSFT isn't listed yet, so this passes the first check. The list has to be checked again when
    // an answer comes back; otherwise it would end as AAPL,MSFT,MSFT.
    store->add("msft", collect); // the second Return, before the first check has come back
    ASSERT_TRUE(clock.runUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(std::count(answers.begin(), answers.end(), std::nullopt), 1);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), std::optional<std::string>("Already on the list.")), 1);
    EXPECT_EQ(store->symbols.get(), (std::vector<std::string>{"AAPL", "MSFT"}));
    EXPECT_EQ(defaults->string("marketSymbols"), "AAPL,MSFT");
}

TEST_F(MarketStoreTest, RemovingKeepsTheQuoteAndAddingAgainFetchesAnew) {
    defaults->set("marketSymbols", "AAPL,MSFT");
    serve("AAPL", 200, chartAnswer("AAPL", 190).dump());
    serve("MSFT", 200, chartAnswer("MSFT", 400).dump());
    auto store = makeStore();
    store->refresh();
    settle(*store);
    store->remove("MSFT");
    EXPECT_EQ(store->symbols.get(), std::vector<std::string>{"AAPL"});
    EXPECT_EQ(defaults->string("marketSymbols"), "AAPL");
    EXPECT_TRUE(storedQuotes().count("MSFT"));
    // The outer optional tells whether the callback has run, the inner one is its answer; a single
    // level couldn't tell success from still waiting.
    std::optional<std::optional<std::string>> answer;
    store->add("MSFT", [&](std::optional<std::string> a) { answer = a; });
    ASSERT_TRUE(clock.runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    // One request from the refresh and one from the add: the kept quote doesn't spare the fetch.
    EXPECT_EQ(server.count("/v8/finance/chart/MSFT"), 2u);
}

TEST(MarketChartAnswer, DecodingTable) {
    const Date now(1797811200);
    // Meta and a numeric price are required, and an empty second result fails the whole answer
    // even after a good first one. Missing indicators are accepted.
    const struct {
        const char* name;
        std::string body;
        bool decodes;
    } cases[] = {
        {"whole", chartAnswer("AAPL", 190).dump(), true},
        {"no result", R"({"chart": {"result": null}})", false},
        {"empty result", R"({"chart": {"result": []}})", false},
        {"no price", R"({"chart": {"result": [{"meta": {"symbol": "AAPL"}}]}})", false},
        {"no chart", R"({"x": 1})", false},
        {"a result without meta", R"({"chart": {"result": [{"meta": {"symbol": "A", "regularMarketPrice": 1}}, {}]}})",
         false},
        {"price as text", R"({"chart": {"result": [{"meta": {"symbol": "A", "regularMarketPrice": "1"}}]}})", false},
        {"no indicators", R"({"chart": {"result": [{"meta": {"symbol": "A", "regularMarketPrice": 1}}]}})", true},
        {"not JSON", "<html>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarketStore::decodeChart(c.body, "AAPL", now).hasValue(), c.decodes) << c.name;
    // The symbol asked for wins over the X in the answer. Here previousClose and longName serve in
    // the absence of chartPreviousClose and shortName, and Ltd. is cut from the name.
    const auto quote = MarketStore::decodeChart(
        R"({"chart": {"result": [{"meta": {"symbol": "X", "regularMarketPrice": 2, "previousClose": 1.5, "longName": "Widgets Ltd."}}]}})",
        "WID", now);
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->symbol, "WID");
    EXPECT_EQ(quote->previousClose, 1.5);
    EXPECT_EQ(quote->name, "Widgets");
    EXPECT_TRUE(quote->series.empty());
    EXPECT_FALSE(quote->currency);
}
