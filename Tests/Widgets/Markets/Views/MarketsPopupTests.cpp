/*
 * Drives the markets popup end to end: a store fetches canned chart answers from a loopback
 * server, a scene lays the popup out over that store, and an inspector types, taps, hovers and
 * reads the result. The fixture owns the clock, the server and the in-memory defaults; makeStore
 * and sceneOf build on them in that order, because the scene refers to the store. Where a change
 * goes through the store, the scene is laid out again before it is read. One case also paints the
 * scene to a PNG, and a plain test at the end checks a row's subtitle.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "Widgets/Markets/MarketStore.h"
#include "Widgets/Markets/Views/MarketsPopup.h"
#include "Widgets/Weather/LoopbackServer.h"

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;
using namespace markets;
using harbex::testing::LoopbackServer;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// A recorded chart answer: the day's closes every 15 minutes.
std::string chart(const std::string& symbol, const std::string& name, double price, double previousClose,
                  std::vector<double> closes, const std::string& currency = "USD") {
    Json meta = {{"symbol", symbol},
                 {"regularMarketPrice", price},
                 {"currency", currency},
                 {"shortName", name},
                 {"chartPreviousClose", previousClose}};
    // The doubled braces matter: result and quote are arrays of one object, so the closes end up
    // at chart.result[0].indicators.quote[0].close, with meta beside indicators.
    return Json{
        {"chart",
         {{"result", Json::array({{{"meta", meta}, {"indicators", {{"quote", Json::array({{{"close", closes}}})}}}}})},
          {"error", nullptr}}}}
        .dump();
}

class MarketsPopupTest : public ::testing::Test {
protected:
    // NVDA has no answer here, which is how the rendering test gets a row without a quote.
    MarketsPopupTest() {
        server.answer("/v8/finance/chart/AAPL", 200,
                      chart("AAPL", "Apple Inc.", 231.42, 228.9, {228.9, 229.6, 230.1, 229.8, 230.9, 231.7, 231.42}));
        server.answer("/v8/finance/chart/EURUSD=X", 200,
                      chart("EURUSD=X", "EUR/USD", 1.0842, 1.0871, {1.0871, 1.0866, 1.0859, 1.0861, 1.0850, 1.0842}));
        server.answer("/v8/finance/chart/BTC-USD", 200,
                      chart("BTC-USD", "Bitcoin USD", 97412.5, 95020, {95020, 95400, 96100, 95880, 96900, 97412.5}));
        server.answer("/v8/finance/chart/^GSPC", 200,
                      chart("^GSPC", "S&P 500", 6021.4, 6032.8, {6032.8, 6028, 6019, 6025, 6015, 6021.4}));
    }
    // The queue is shared by the whole process, so leftover work must not reach the next test. The
    // destructor body runs before the members are destroyed, so the clock and the server still
    // exist at this point.
    ~MarketsPopupTest() override { MainQueue::shared().removeAllWork(); }

    std::unique_ptr<MarketStore> makeStore(const std::string& symbols) {
        // The symbols must be in the defaults before the store is built over them.
        defaults->set("marketSymbols", symbols);
        auto store = std::make_unique<MarketStore>(
            MarketStore::Dependencies{defaults, server.url(), nullptr, std::string("USD")});
        store->refresh();
        // Without this wait the caller could get a store whose quotes are still on their way. A
        // timeout is recorded as a failure, but the store is returned all the same.
        EXPECT_TRUE(clock.runUntil([&] { return !store->isLoading.get(); }));
        return store;
    }
    std::unique_ptr<Scene> sceneOf(MarketStore& store) {
        // The sizes belong together: 520 + 2 × 16 = 552 wide and 360 + 2 × 16 = 392 high. The
        // closure refers to the store and to the fixture's zone, so both must outlive the scene.
        return std::make_unique<Scene>(
            [&store, this] {
                return MarketsPopup{store, "en_US", zone}
                    .body()
                    .frame(520, 360)
                    .padding(16)
                    .colorScheme(ColorScheme::dark)
                    .background(RoundedRectangle(18).fill(Color(0.13, 0.15, 0.2)));
            },
            Size{552, 392});
    }
    // Types into the add field and presses Return, then waits for the store's answer.
    void add(Scene& scene, const std::string& text) {
        Inspector inspector(scene);
        const Element field = inspector.get(TestId{"markets.popup.field"});
        inspector.type(field, text);
        inspector.submit(field);
        // The condition never becomes true, so the clock runs for the full 0.3 and the scene is
        // laid out at each check. A fixed wait serves refused and accepted text alike, as the two
        // end in different states.
        clock.runUntil(
            [&] {
                scene.layout();
                return false;
            },
            0.3);
    }
    ManualClock clock{Date(1797850800)}; // 2026-12-21 11:00 UTC
    // A zero offset keeps the shown time equal to UTC, hence the 11:00 in the header checks.
    TimeZone zone = TimeZone::fixed(0);
    LoopbackServer server;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex.MarketsPopupTests");
};

TEST_F(MarketsPopupTest, RenderedWithAWatchlist) {
    auto store = makeStore("AAPL,EURUSD=X,BTC-USD,^GSPC,NVDA");
    auto scene = sceneOf(*store);
    Inspector inspector(*scene);
    inspector.hover(inspector.get("Bitcoin"));
    scene->layout();
    // Twice the scene's 552 by 392, matched by scale(2, 2) below; change one and the drawing no
    // longer fills the image.
    QImage image(2 * 552, 2 * 392, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(77, 82, 102));
    QPainter painter(&image);
    painter.scale(2, 2);
    paint(painter, scene->layout());
    // Painting has to be finished before the image is saved.
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(pngPath("MarketsPopup"))));
    // Searching backwards from position 0 can match only at the very start, so 0 means the text
    // begins with "Updated 11:00", whatever follows it.
    EXPECT_EQ((MarketsPopup{*store, "en_US", zone}.updatedText().rfind("Updated 11:00", 0)), 0u);
    // Without a quote yet: the symbol is its name and "—" stands for the price.
    EXPECT_EQ(inspector.findAll("NVDA").size(), 2u);
    EXPECT_TRUE(inspector.find("\u2014"));
    EXPECT_TRUE(inspector.find("EURUSD"));
    // The pointer rests on the Bitcoin row, so its remove button is opaque while that of another
    // row stays invisible.
    EXPECT_EQ(inspector.opacity(inspector.get(TestId{"markets.remove.BTC-USD"})), 1);
    EXPECT_EQ(inspector.opacity(inspector.get(TestId{"markets.remove.AAPL"})), 0);
}

TEST_F(MarketsPopupTest, RefusedAddsShowTheStoresAnswerAndKeepTheText) {
    auto store = makeStore("EURUSD=X");
    auto scene = sceneOf(*store);
    add(*scene, "");
    Inspector inspector(*scene);
    EXPECT_TRUE(inspector.find("Type a ticker (AAPL), a pair (EUR/USD) or a coin (BTC)."));
    // The typed form differs from the stored EURUSD=X, so the duplicate is found only if the text
    // is turned into a symbol before it is compared.
    add(*scene, "eur/usd");
    EXPECT_TRUE(inspector.find("Already on the list."));
    EXPECT_EQ(inspector.node(inspector.get(TestId{"markets.popup.field"})).node->control->text, "eur/usd");
}

TEST_F(MarketsPopupTest, AGoodAddAppendsARowAndClearsTheField) {
    auto store = makeStore("EURUSD=X");
    auto scene = sceneOf(*store);
    add(*scene, ""); // a refusal first: the good add clears its text
    ASSERT_TRUE(Inspector(*scene).find(TestId{"markets.popup.problem"}));
    add(*scene, "btc");
    // The longer list and the redraw it causes need not arrive together, so the wait asks for two
    // symbols and for a scene with nothing left to update.
    ASSERT_TRUE(clock.runUntil([&] {
        scene->layout();
        return store->symbols.get().size() == 2 && !scene->needsUpdate();
    }));
    Inspector inspector(*scene);
    EXPECT_TRUE(inspector.find("Bitcoin"));
    EXPECT_TRUE(inspector.find("BTC-USD"));
    EXPECT_FALSE(inspector.find(TestId{"markets.popup.problem"}));
    EXPECT_EQ(inspector.node(inspector.get(TestId{"markets.popup.field"})).node->control->text, "");
}

TEST_F(MarketsPopupTest, RemovingTheLastRowKeepsTheHeaderTime) {
    auto store = makeStore("AAPL");
    auto scene = sceneOf(*store);
    Inspector inspector(*scene);
    inspector.hover(inspector.get("Apple"));
    inspector.tap(inspector.get(TestId{"markets.remove.AAPL"}));
    scene->layout();
    EXPECT_TRUE(store->symbols.get().empty());
    EXPECT_FALSE(inspector.find("Apple"));
    // The list is empty by now, so the time cannot come from a remaining row.
    EXPECT_EQ((MarketsPopup{*store, "en_US", zone}.updatedText().rfind("Updated 11:00", 0)), 0u);
}

TEST_F(MarketsPopupTest, TheAddButtonWaitsForSomethingToAdd) {
    auto store = makeStore("AAPL");
    auto scene = sceneOf(*store);
    Inspector inspector(*scene);
    auto addDisabled = [&] { return inspector.node(inspector.get(TestId{"markets.popup.add"})).environment.disabled; };
    EXPECT_TRUE(addDisabled());
    // Spaces and a tab count as nothing to add; a bare test for an empty string would enable the
    // button here.
    inspector.type(inspector.get(TestId{"markets.popup.field"}), " \t ");
    EXPECT_TRUE(addDisabled());
    inspector.type(inspector.get(TestId{"markets.popup.field"}), "msft");
    EXPECT_FALSE(addDisabled());
}

TEST(MarketRowText, SubtitleDropsThePairMark) {
    // Only the "=X" ending goes; the dash in a coin's symbol is part of what is shown.
    EXPECT_EQ(MarketRow::subtitle("EURUSD=X"), "EURUSD");
    EXPECT_EQ(MarketRow::subtitle("BTC-USD"), "BTC-USD");
}

} // namespace
} // namespace harbex
