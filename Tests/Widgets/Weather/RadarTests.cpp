/*
 * Checks the radar in two layers: the projection and tile arithmetic of RadarTiles as plain
 * calculations, and RadarCoordinator's fetching against a loopback HTTP server. In the fetching
 * tests loadRadar asks for a document, the newest past frame in it becomes an address template,
 * and tile() then fetches single images on demand. Completions come back through the shared main
 * queue, so a test has to run the clock before it can see their effect.
 */
#include "Foundation/MainQueue.h"
#include "Widgets/Weather/LoopbackServer.h"
#include "Widgets/Weather/RadarCoordinator.h"
#include "Widgets/Weather/RadarTiles.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::weather;
using harbex::testing::LoopbackServer;

namespace {

// Lists the frames oldest first, ten minutes apart: two paths get the times 1765000000 and
// 1765000600. An empty past still gives valid JSON, with an empty list.
std::string mapsDocument(const std::string& host, const std::vector<std::string>& past) {
    std::string frames;
    for (std::size_t i = 0; i < past.size(); ++i)
        frames += std::string(i ? "," : "") + R"({"time": )" + std::to_string(1765000000 + 600 * i) + R"(, "path": ")" +
                  past[i] + "\"}";
    return R"({"version": "2.0", "generated": 1765003600, "host": ")" + host + R"(", "radar": {"past": [)" + frames +
           R"(], "nowcast": []}, "satellite": {"infrared": []}})";
}

class RadarCoordinatorTest : public ::testing::Test {
protected:
    // The queue is shared by the whole process. A completion left in it could run during a later
    // test and reach this fixture's counter after it is gone.
    ~RadarCoordinatorTest() override { MainQueue::shared().removeAllWork(); }

    // Loads the radar and waits for the document's fetch to end one way or the other.
    std::shared_ptr<RadarCoordinator> loaded() {
        auto coordinator = RadarCoordinator::make(server.url(), [this] { ++changes; });
        coordinator->loadRadar();
        // The server counts a request before answering it, so this wait alone does not mean the
        // document has arrived. The second wait goes unchecked, because after a failed fetch no
        // template appears and it simply runs out.
        EXPECT_TRUE(clock.runUntil([&] { return server.count(RadarCoordinator::documentPath) == 1; }));
        // The completion posts back to the main queue; give it the chance to run.
        clock.runUntil([&] { return coordinator->tileTemplate().has_value(); }, 1);
        return coordinator;
    }

    ManualClock clock;
    LoopbackServer server;
    int changes = 0;
};

} // namespace

TEST(RadarTilesMaths, WorldPointsZoomsAndAddresses) {
    // At zoom 0 the world is a square of 256 points, so latitude 0 and longitude 0 fall at 128,
    // 128.
    const Point centre = RadarTiles::worldPoint(0, 0, 0);
    EXPECT_DOUBLE_EQ(centre.x, 128);
    EXPECT_NEAR(centre.y, 128, 1e-9);
    // Each level doubles the world: 256 * 2^3 = 2048 points at zoom 3, which puts longitude 10.75
    // at about x = 1085.
    const Point oslo = RadarTiles::worldPoint(59.91, 10.75, 3);
    EXPECT_NEAR(oslo.x, (10.75 + 180) / 360 * 2048, 1e-9);
    EXPECT_LT(oslo.y, 1024); // north of the equator is the upper half
    // 700 km across 240 points at 60° N: about level 4.75.
    EXPECT_NEAR(RadarTiles::zoomFor(700000, 60, 240), 4.75, 0.01);
    // No zoom fits a span of zero, and the answer has to be a usable number, not infinity.
    EXPECT_EQ(RadarTiles::zoomFor(0, 60, 240), 0);
    EXPECT_EQ(RadarTiles::url("https://t/abc/256/{z}/{x}/{y}/2/1_1.png", {5, 17, 9}),
              "https://t/abc/256/5/17/9/2/1_1.png");
}

TEST(RadarTilesMaths, CoveringTakesTilesNoDeeperThanTheLevelAllowedAndWrapsColumns) {
    const Point oslo = RadarTiles::unitPoint(59.91, 10.75);
    // Zoom 9.5 with tiles capped at level 7: the tiles are enlarged to cover the rest, 2^2.5 or
    // about 5.66 times, so each is drawn about 1448 points wide.
    const auto deep = RadarTiles::covering(oslo, 9.5, {262, 360}, 7);
    ASSERT_FALSE(deep.empty());
    for (const auto& tile : deep) {
        EXPECT_EQ(tile.key.z, 7);
        EXPECT_NEAR(tile.frame.size.width, 256 * std::pow(2.0, 2.5), 1e-6);
    }
    // The view's centre lies inside exactly one tile.
    int holding = 0;
    // 131, 180 is the middle of the 262 by 360 view. The left and top edges count and the right
    // and bottom ones do not, so a point on a shared edge belongs to one tile.
    for (const auto& tile : deep)
        holding += tile.frame.origin.x <= 131 && 131 < tile.frame.origin.x + tile.frame.size.width &&
                   tile.frame.origin.y <= 180 && 180 < tile.frame.origin.y + tile.frame.size.height;
    EXPECT_EQ(holding, 1);

    // On the date line the columns run on round the world; past the poles there are none.
    for (const auto& tile : RadarTiles::covering(RadarTiles::unitPoint(0, 179.9), 2, {600, 300}, 7)) {
        // Level 2 has the columns 0 to 3. The 600-point view reaches about 300 points past the
        // date line, so columns 4 and 5 have to come back as 0 and 1.
        EXPECT_GE(tile.key.x, 0);
        EXPECT_LT(tile.key.x, 4);
    }
    // At zoom 1 this latitude lies within a point of the map's top edge, so nearly 400 points of
    // the view are above it and would ask for negative rows.
    for (const auto& tile : RadarTiles::covering(RadarTiles::unitPoint(85, 0), 1, {400, 800}, 7))
        EXPECT_GE(tile.key.y, 0);
    // Converting NaN to an integer is undefined in C++, so such a zoom has to end in no tiles
    // before any column or row is worked out.
    EXPECT_TRUE(RadarTiles::covering(oslo, std::nan(""), {262, 360}, 7).empty());
}

TEST(RadarCoordinatorDecoding, AllThreeRecordsAreRequired) {
    const auto maps = RadarCoordinator::decode(mapsDocument("https://tiles.test", {"/v2/radar/a", "/v2/radar/b"}));
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->host, "https://tiles.test");
    EXPECT_EQ(maps->past, (std::vector<std::string>{"/v2/radar/a", "/v2/radar/b"}));
    // In turn: no host, a host that is not a string, no past list, and a frame without a path. The
    // single bad frame is enough to reject the whole document.
    EXPECT_FALSE(RadarCoordinator::decode(R"({"radar": {"past": []}})"));
    EXPECT_FALSE(RadarCoordinator::decode(R"({"host": 3, "radar": {"past": []}})"));
    EXPECT_FALSE(RadarCoordinator::decode(R"({"host": "h", "radar": {}})"));
    EXPECT_FALSE(RadarCoordinator::decode(R"({"host": "h", "radar": {"past": [{"time": 1}]}})"));
    EXPECT_FALSE(RadarCoordinator::decode("<html>"));
    // An empty address and a scheme other than HTTP give no URL. The last case shows that a
    // trailing slash on the address is not doubled.
    EXPECT_FALSE(RadarCoordinator::documentURL(""));
    EXPECT_FALSE(RadarCoordinator::documentURL("file:///etc"));
    EXPECT_EQ(RadarCoordinator::documentURL("https://radar.test/"), "https://radar.test/public/weather-maps.json");
}

TEST_F(RadarCoordinatorTest, TheNewestPastFrameMakesTheTemplate) {
    server.answer(RadarCoordinator::documentPath, 200, mapsDocument(server.url(), {"/v2/radar/old", "/v2/radar/new"}));
    auto coordinator = loaded();
    ASSERT_TRUE(coordinator->tileTemplate());
    // The placeholders stay in the template; RadarTiles::url fills them in for each tile.
    EXPECT_EQ(*coordinator->tileTemplate(), server.url() + "/v2/radar/new/256/{z}/{x}/{y}/2/1_1.png");
    EXPECT_EQ(changes, 1);
}

TEST_F(RadarCoordinatorTest, OnlyABodyThatDecodesCounts) {
    // The status is not looked at: an error page that still decodes is used.
    server.answer(RadarCoordinator::documentPath, 500, mapsDocument(server.url(), {"/v2/radar/a"}));
    EXPECT_TRUE(loaded()->tileTemplate());
}

TEST_F(RadarCoordinatorTest, FailuresLeaveTheMapWithoutRadar) {
    // A document without a host, one that lists no frames, and one that is not JSON.
    for (const std::string& body :
         std::vector<std::string>{R"({"radar": {"past": [{"path": "/a"}]}})", mapsDocument("h", {}), "not json"}) {
        // A server for each body, so that the count of 1 below belongs to this body's fetch.
        LoopbackServer fresh;
        fresh.answer(RadarCoordinator::documentPath, 200, body);
        int changed = 0;
        auto coordinator = RadarCoordinator::make(fresh.url(), [&] { ++changed; });
        coordinator->loadRadar();
        ASSERT_TRUE(clock.runUntil([&] { return fresh.count(RadarCoordinator::documentPath) == 1; }));
        // A failure sends no signal to wait for. This gives a wrong change notice time to show up,
        // and running out is the expected end.
        clock.runUntil([&] { return changed > 0; }, 0.3);
        EXPECT_FALSE(coordinator->tileTemplate()) << body;
        EXPECT_EQ(coordinator->tile({3, 4, 2}), nullptr);
        EXPECT_EQ(changed, 0);
    }
    // No address set: nothing is asked at all.
    auto none = RadarCoordinator::make("", [] {});
    none->loadRadar();
    EXPECT_FALSE(none->tileTemplate());
}

TEST_F(RadarCoordinatorTest, AMapClosedBeforeTheAnswerIsLeftAlone) {
    server.route(RadarCoordinator::documentPath, [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(mapsDocument(server.url(), {"/v2/radar/a"}), "application/json");
    });
    int changed = 0;
    auto coordinator = RadarCoordinator::make(server.url(), [&] { ++changed; });
    coordinator->loadRadar();
    // Drops the only reference right after the request is started. The fetch still reaches the
    // server, but its completion must not call the change callback.
    coordinator.reset();
    ASSERT_TRUE(clock.runUntil([&] { return server.count(RadarCoordinator::documentPath) == 1; }));
    clock.runUntil([&] { return changed > 0; }, 0.3);
    EXPECT_EQ(changed, 0);
    // A later map makes its own fetch.
    auto later = loaded();
    EXPECT_EQ(server.count(RadarCoordinator::documentPath), 2u);
    EXPECT_TRUE(later->tileTemplate());
}

TEST_F(RadarCoordinatorTest, TilesAreFetchedOnceAndNeverAboveLevelSeven) {
    server.answer(RadarCoordinator::documentPath, 200, mapsDocument(server.url(), {"/v2/radar/a"}));
    server.route("/v2/radar/a/256/7/68/37/2/1_1.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("tile-bytes", "image/png");
    });
    auto coordinator = loaded();
    // This tile is a quarter of {7, 68, 37}, as 136 / 2 = 68 and 74 / 2 = 37. It is refused for
    // its level and not swapped for its parent.
    EXPECT_EQ(coordinator->tile({8, 136, 74}), nullptr);
    EXPECT_EQ(coordinator->tile({7, 68, 37}), nullptr); // asked now
    EXPECT_EQ(coordinator->tile({7, 68, 37}), nullptr); // in flight: not asked again
    // Every turn of the wait calls tile() again, so the count of 1 below also shows that polling
    // starts no second fetch.
    ASSERT_TRUE(clock.runUntil([&] { return coordinator->tile({7, 68, 37}) != nullptr; }));
    EXPECT_EQ(*coordinator->tile({7, 68, 37}), "tile-bytes");
    EXPECT_EQ(server.count("/v2/radar/a/256/7/68/37/2/1_1.png"), 1u);
    for (const auto& seen : server.requests())
        EXPECT_EQ(seen.path.find("/256/8/"), std::string::npos) << seen.path;
}
