/*
 * Follows the weather store through its attempts, its cached reading and the time of its next
 * refresh. A new store starts an attempt at once; settle runs the main queue until that has ended,
 * and the test then looks at the reading, the issue and the requests the server saw. Changed
 * settings reach the store through the queue, so a test has to run it after writing them. A query
 * such as "Oslo|true" joins the trimmed place and the metric flag and ties a cached reading to the
 * settings it was fetched for.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/Weather/LoopbackServer.h"
#include "Widgets/Weather/WeatherFixtures.h"
#include "Widgets/Weather/WeatherStore.h"

#include <functional>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::weather;
using harbex::testing::LoopbackServer;

namespace {

class WeatherStoreTest : public ::testing::Test {
protected:
    // Answers and settings must be ready before makeStore, since the store uses them at once. The
    // place ends in a blank, so tests that expect "Oslo|true" also prove the trimming.
    WeatherStoreTest() {
        server.answer("/v1/search", 200, harbex::testing::geocodingAnswer().dump());
        server.answer("/v1/forecast", 200, harbex::testing::forecastAnswer().dump());
        defaults->set("weatherLocation", "Oslo ");
        defaults->set("useMetricUnits", true);
    }
    // The queue outlives the test, so pending refreshes and notifications are dropped here. A
    // destructor's body runs before its members are destroyed, so the clock and the server still
    // exist at this point.
    ~WeatherStoreTest() override { MainQueue::shared().removeAllWork(); }

    std::unique_ptr<WeatherStore> makeStore(WeatherEndpoints where = {}) {
        // The default endpoints use https and are replaced by the loopback server, which keeps the
        // tests off the network service. A test that wants its own address passes one with http,
        // and that is left alone.
        if (where.forecastBase.rfind("https://", 0) == 0)
            where = {server.url(), server.url()};
        return std::make_unique<WeatherStore>(WeatherStore::Dependencies{
            defaults, where, nullptr, [this](auto done) {
                ++deviceLookups;
                // The position is delivered through the queue and not within the call, so the
                // lookup ends later, while the store is waiting.
                MainQueue::shared().post([done] { done(WeatherLocation{"Current Location", 1, 2}); });
            }});
    }
    // Runs main-queue work until the store's attempt has ended.
    void settle(WeatherStore& store) {
        // Returns at once when no attempt is running. After a settings change the notification
        // therefore has to be run first, or there is nothing to wait for.
        ASSERT_TRUE(clock.runUntil([&] { return !store.isLoading.get(); }));
    }
    // The record is stored as bytes under its query. It must be written before the store is made
    // in order to be shown at the start.
    void storeCache(const std::string& query, const WeatherSnapshot& snapshot) {
        const std::string text = encodeCache({query, snapshot});
        defaults->set("weatherCache", PlistValue::Data(text.begin(), text.end()));
    }
    // The temperature of 4 tells this reading apart from a fetched one, which has -2.5.
    WeatherSnapshot cachedSnapshot(Date fetchedAt) const {
        WeatherSnapshot snapshot;
        snapshot.location = {"Oslo", 59.91, 10.75};
        snapshot.temperature = 4;
        snapshot.fetchedAt = fetchedAt;
        return snapshot;
    }

    ManualClock clock;
    LoopbackServer server;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex.WeatherTests");
    int deviceLookups = 0;
};

} // namespace

// Three steps in order: the cached reading shows while the attempt is still running, the fetched
// one takes its place, and the stored record is then equal to what the store shows.
TEST_F(WeatherStoreTest, ACachedReadingOfTheTrimmedPlaceShowsAtOnceWhileTheFirstFetchRuns) {
    storeCache("Oslo|true", cachedSnapshot(clock.now() - 60));
    auto store = makeStore();
    EXPECT_EQ(store->snapshot.get(), cachedSnapshot(clock.now() - 60));
    EXPECT_TRUE(store->isLoading.get());
    EXPECT_EQ(store->lastQuery(), "Oslo|true");
    settle(*store);
    ASSERT_TRUE(store->snapshot.get());
    EXPECT_EQ(store->snapshot.get()->temperature, -2.5);
    // The new reading replaced the record.
    const auto bytes = defaults->data("weatherCache");
    ASSERT_TRUE(bytes);
    const auto cache = decodeCache(std::string(bytes->begin(), bytes->end()));
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->query, "Oslo|true");
    EXPECT_EQ(cache->snapshot, *store->snapshot.get());
}

// The record belongs to "Oslo|true" but the settings now ask for other units, so the queries
// differ and nothing shows until the fetch ends.
TEST_F(WeatherStoreTest, ACachedReadingOfOtherUnitsIsNotShown) {
    storeCache("Oslo|true", cachedSnapshot(clock.now()));
    defaults->set("useMetricUnits", false);
    auto store = makeStore();
    EXPECT_FALSE(store->snapshot.get());
    settle(*store);
    ASSERT_TRUE(store->snapshot.get());
    EXPECT_EQ(server.requests().back().param("temperature_unit"), "fahrenheit");
}

TEST_F(WeatherStoreTest, AUnitSwitchWithdrawsTheReadingAndSwitchingBackMidAttemptLeavesOneTimer) {
    auto store = makeStore();
    settle(*store);
    ASSERT_TRUE(store->snapshot.get());
    EXPECT_EQ(server.count("/v1/forecast"), 1u);

    defaults->set("useMetricUnits", false);
    clock.runDue(); // the change notification
    EXPECT_FALSE(store->snapshot.get());
    EXPECT_TRUE(store->isLoading.get());
    EXPECT_EQ(store->lastQuery(), "Oslo|false");

    // Nothing has run the queue since this write, so the imperial attempt is still under way when
    // the units change back.
    defaults->set("useMetricUnits", true); // while the imperial attempt runs
    settle(*store);
    // The imperial outcome was dropped and a metric attempt followed it.
    ASSERT_TRUE(clock.runUntil([&] { return server.count("/v1/forecast") == 3 && !store->isLoading.get(); }));
    const auto seen = server.requests();
    EXPECT_EQ(seen.back().param("temperature_unit"), "celsius");
    ASSERT_TRUE(store->snapshot.get());
    EXPECT_EQ(store->snapshot.get()->windUnit, "km/h");

    // Exactly one refresh is pending: half an hour later one attempt runs, not two.
    ASSERT_EQ(store->nextRefreshDate(), clock.now() + 1800);
    clock.advance(1800);
    settle(*store);
    ASSERT_TRUE(clock.runUntil([&] { return server.count("/v1/forecast") == 4 && !store->isLoading.get(); }));
    // One more second gives a second timer the chance to fire before the counts are read. The
    // search count matches the forecast count because each attempt looks the place up again.
    clock.advance(1);
    EXPECT_EQ(server.count("/v1/forecast"), 4u);
    EXPECT_EQ(server.count("/v1/search"), 4u);
}

TEST_F(WeatherStoreTest, RefreshDuringAnAttemptChangesNothing) {
    auto store = makeStore();
    ASSERT_TRUE(store->isLoading.get());
    defaults->set("weatherLocation", "Bergen"); // its notification waits on the main queue
    // The refresh comes before the notification has run. It must neither start a second attempt
    // nor take up the new place; Bergen is used only after the queue has run in settle.
    store->refresh();
    EXPECT_EQ(store->lastQuery(), "Oslo|true");
    EXPECT_TRUE(store->isLoading.get());
    settle(*store);
    EXPECT_EQ(store->lastQuery(), "Bergen|true");
}

TEST_F(WeatherStoreTest, AReadingIsStaleOnlyAfterMoreThan2700Seconds) {
    for (const auto& [age, stale] : {std::pair{2700.0, false}, std::pair{2701.0, true}}) {
        // Written again for each age, because the fetch that ends in the previous round replaces
        // the record.
        storeCache("Oslo|true", cachedSnapshot(clock.now() - age));
        auto store = makeStore();
        ASSERT_TRUE(store->snapshot.get());
        EXPECT_EQ(store->isStale(), stale) << age;
        settle(*store);
        // Drops the refresh the first store has pending, so it cannot run while the second one is
        // being tested.
        MainQueue::shared().removeAllWork();
    }
}

// The reading is only a minute old, far below 2700 seconds, so the failed attempt alone makes it
// stale. The next try then comes after 120 seconds instead of 1800.
TEST_F(WeatherStoreTest, AFailureKeepsTheReadingAndMarksItStale) {
    auto store = makeStore();
    settle(*store);
    ASSERT_TRUE(store->snapshot.get());
    EXPECT_FALSE(store->isStale());
    server.answer("/v1/forecast", 500, "{}");
    clock.advance(60);
    store->refresh();
    settle(*store);
    EXPECT_EQ(store->issue.get(), WeatherIssue::providerUnavailable());
    ASSERT_TRUE(store->snapshot.get());
    EXPECT_TRUE(store->isStale());
    EXPECT_EQ(store->nextRefreshDate(), clock.now() + 120);
}

// The search succeeds without a place, which leaves an issue but no reading. The issue names the
// trimmed place, without the blank from the settings.
TEST_F(WeatherStoreTest, WithoutAReadingNothingIsStaleWhateverTheIssue) {
    server.answer("/v1/search", 200, "{}");
    auto store = makeStore();
    settle(*store);
    EXPECT_EQ(store->issue.get(), WeatherIssue::cityNotFound("Oslo"));
    EXPECT_FALSE(store->snapshot.get());
    EXPECT_FALSE(store->isStale());
}

// A success and an unknown place both wait 1800 seconds, while a missing network or a failing
// service is tried again after 120. The issue for an unknown place carries the full text from the
// settings, comma included.
TEST_F(WeatherStoreTest, TheNextAttemptFollowsTheOutcome) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool unresolvable;
        std::optional<WeatherIssue> issue;
        double interval;
    };
    const Case cases[] = {
        {"success", [] {}, false, std::nullopt, 1800},
        {"no such place", [this] { server.answer("/v1/search", 200, R"({"results": []})"); }, false,
         WeatherIssue::cityNotFound("Springfield, IL"), 1800},
        {"no network", [] {}, true, WeatherIssue::offline(), 120},
        {"service down", [this] { server.answer("/v1/forecast", 503, ""); }, false, WeatherIssue::providerUnavailable(),
         120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both answers are set anew before arrange runs, since a row may have replaced one of them
        // and the server is shared by all rows.
        server.answer("/v1/search", 200, harbex::testing::geocodingAnswer().dump());
        server.answer("/v1/forecast", 200, harbex::testing::forecastAnswer().dump());
        defaults->set("weatherLocation", "Springfield, IL");
        c.arrange();
        auto store = makeStore(c.unresolvable
                                   ? WeatherEndpoints{"http://harbex-weather.invalid", "http://harbex-weather.invalid"}
                                   : WeatherEndpoints{});
        settle(*store);
        EXPECT_EQ(store->issue.get(), c.issue);
        EXPECT_EQ(store->nextRefreshDate(), clock.now() + c.interval);
        MainQueue::shared().removeAllWork();
    }
}

TEST_F(WeatherStoreTest, WritingAnotherSettingStartsNoAttempt) {
    auto store = makeStore();
    settle(*store);
    const auto requests = server.requests().size();
    defaults->set("weatherCache", PlistValue::Data{'x'});
    defaults->set("somethingElse", 3);
    // Runs the notifications of both writes; without this the checks below would pass before the
    // store had a chance to react.
    clock.runDue();
    EXPECT_FALSE(store->isLoading.get());
    EXPECT_EQ(server.requests().size(), requests);
}

// The store hears the place and the units only: another key's write leaves
// them unread, while a change of either, or a reload of the file another
// program changed, starts an attempt.
TEST_F(WeatherStoreTest, OnlyThePlaceTheUnitsAndAReloadReachIt) {
    // Two settings objects share one file. The second plays another program: what it writes
    // reaches the first only through reload.
    harbex::testing::TemporaryFolder folder;
    auto mine = UserDefaults::persistent("QZ.Harbex.WeatherTests", folder / "weather.plist");
    auto other = UserDefaults::persistent("QZ.Harbex.WeatherTests", folder / "weather.plist");
    mine->set("weatherLocation", "Oslo");
    WeatherStore store(WeatherStore::Dependencies{mine, {server.url(), server.url()}, nullptr, {}});
    settle(store);
    struct Case {
        const char* what;
        std::function<void()> write;
        bool reaches;
    };
    const Case cases[] = {
        {"the cached reading", [&] { mine->set("weatherCache", PlistValue::Data{'x'}); }, false},
        {"another key", [&] { mine->set("somethingElse", 3); }, false},
        {"the place", [&] { mine->set("weatherLocation", "Bergen"); }, true},
        {"the units", [&] { mine->set("useMetricUnits", false); }, true},
        {"a reload with another place",
         [&] {
             other->set("weatherLocation", "Tromsø");
             mine->reload();
         },
         true},
    };
    for (const auto& c : cases) {
        const auto requests = server.requests().size();
        // Collects the settings keys read from here on, so it has to exist before the write. A row
        // that should not reach the store must leave the place and the units unread, not merely
        // unused.
        UserDefaults::ReadKeys read;
        c.write();
        // Delivers the notification, which may start an attempt; settle then waits for it, or
        // returns at once if there is none.
        clock.runDue();
        settle(store);
        EXPECT_EQ(server.requests().size() > requests, c.reaches) << c.what;
        if (!c.reaches) {
            EXPECT_EQ(read.keys().count("weatherLocation") + read.keys().count("useMetricUnits"), 0u) << c.what;
        }
    }
    // The rows build on one another: the units were switched off two writes earlier and still hold
    // after the reload that brings the new place.
    EXPECT_EQ(store.query(), "Tromsø|false");
}

// The no-break space counts as a blank like the ordinary space and the tab, so no place is left
// and no search is sent. The latitude of 1.0 is the one makeStore's lookup gives, which shows that
// the forecast used that position.
TEST_F(WeatherStoreTest, APlaceOfBlanksUsesThisMachinesPosition) {
    defaults->set("weatherLocation", " \t\u00a0");
    auto store = makeStore();
    settle(*store);
    EXPECT_EQ(deviceLookups, 1);
    EXPECT_EQ(server.count("/v1/search"), 0u);
    ASSERT_TRUE(store->snapshot.get());
    EXPECT_EQ(store->snapshot.get()->location.name, "Current Location");
    EXPECT_EQ(server.requests().back().param("latitude"), "1.0");
}
