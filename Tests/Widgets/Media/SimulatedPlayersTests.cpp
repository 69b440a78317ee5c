#include "Platform/SimulatedMediaPlayers.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Media/MediaStore.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::media;

namespace {

// A media store that asks the simulated world's players, as the application's does.
MediaStore::Dependencies worldDependencies(SimulatedMediaPlayers& players) {
    return {[&players](const std::string& source) -> std::optional<ScriptReply> {
                auto answer = players.run(source, MainQueue::shared().now().secondsSince1970);
                if (!answer)
                    return std::nullopt;
                return ScriptReply{answer->text, answer->data};
            },
            [&players] { return players.runningBundleIdentifiers(); },
            nullptr,
            {}};
}

SimulatedMediaPlayers::Player music(double now) {
    SimulatedMediaPlayers::Player player;
    player.name = "Music";
    player.bundleIdentifier = "com.apple.Music";
    player.tracks = {{"Harbour Lights", "The Low Tides", "Night Ferry", 100, std::nullopt, std::nullopt},
                     {"Salt Road", "The Low Tides", "Night Ferry", 50, std::nullopt, std::nullopt}};
    player.playing = true;
    player.position = 90;
    player.positionAt = now;
    return player;
}

class SimulatedPlayersTest : public ::testing::Test {
protected:
    ~SimulatedPlayersTest() override { MainQueue::shared().removeAllWork(); }
    // Moves virtual time on, then reads the player afresh: the polls on the way
    // run on the players' thread while virtual time races ahead, so the last
    // of them may have read an earlier moment.
    void advanceAndRead(MediaStore& store, double seconds) {
        clock.advance(seconds);
        settle(store);
        store.refresh();
        settle(store);
    }
    void settle(MediaStore& store) {
        for (int i = 0; i < 3; ++i) {
            store.waitForScripts();
            clock.runDue();
        }
    }
    ManualClock clock;
    SimulatedMediaPlayers players;
};

} // namespace

TEST_F(SimulatedPlayersTest, TheStoreShowsWhatAWorldPlayerPlaysAsTimeGoesOn) {
    players.setPlayers({music(clock.now().secondsSince1970)});
    MediaStore store(worldDependencies(players));
    settle(store);
    ASSERT_TRUE(store.nowPlaying.get());
    EXPECT_EQ(store.nowPlaying.get()->title, "Harbour Lights");
    EXPECT_TRUE(store.nowPlaying.get()->isPlaying);
    EXPECT_DOUBLE_EQ(store.nowPlaying.get()->position, 90);

    // 14 s on, the first track (100 s) has ended and the second is 4 s in.
    advanceAndRead(store, 14);
    EXPECT_EQ(store.nowPlaying.get()->title, "Salt Road");
    EXPECT_DOUBLE_EQ(store.nowPlaying.get()->position, 4);

    // Three whole rounds of the album (150 s each) and 50 s more: the first track, 4 s in.
    advanceAndRead(store, 500);
    EXPECT_EQ(store.nowPlaying.get()->title, "Harbour Lights");
    EXPECT_NEAR(store.nowPlaying.get()->position, 4, 1e-6);
}

TEST_F(SimulatedPlayersTest, CommandsReachThePlayer) {
    players.setPlayers({music(clock.now().secondsSince1970)});
    MediaStore store(worldDependencies(players));
    settle(store);
    store.send(MediaCommand::playPause);
    settle(store);
    EXPECT_FALSE(store.nowPlaying.get()->isPlaying);
    store.send(MediaCommand::nextTrack);
    settle(store);
    EXPECT_EQ(store.nowPlaying.get()->title, "Salt Road");
    EXPECT_DOUBLE_EQ(store.nowPlaying.get()->position, 0);
    // Back at the start of a track goes to the one before (round to the last from the first).
    store.send(MediaCommand::previousTrack);
    settle(store);
    EXPECT_EQ(store.nowPlaying.get()->title, "Harbour Lights");
    store.send(MediaCommand::previousTrack);
    settle(store);
    EXPECT_EQ(store.nowPlaying.get()->title, "Salt Road");
}

TEST_F(SimulatedPlayersTest, AWorldFileSeedsPlayersWithTheirCovers) {
    harbex::testing::TemporaryFolder folder;
    const std::string coverPath = folder.file("covers/night-ferry.png", "png-bytes");
    const std::string world = folder.file("world.json", R"({"mediaPlayers": [
        {"name": "Music", "bundleIdentifier": "com.apple.Music", "appPath": "/Applications/Music.app",
         "playing": true, "position": 30,
         "tracks": [{"title": "Harbour Lights", "artist": "The Low Tides", "album": "Night Ferry",
                     "duration": 245, "artwork": ")" + coverPath +
                                                            R"("}]},
        {"name": "Spotify", "bundleIdentifier": "com.spotify.client", "stopped": true},
        {"bundleIdentifier": "no.name"}
    ]})");
    ASSERT_TRUE(players.load(world));
    ASSERT_EQ(players.players().size(), 2u);
    EXPECT_EQ(players.runningBundleIdentifiers(), (std::set<std::string>{"com.apple.Music", "com.spotify.client"}));
    EXPECT_EQ(players.appPath("Music"), "/Applications/Music.app");

    MediaStore store(worldDependencies(players));
    settle(store);
    ASSERT_TRUE(store.nowPlaying.get());
    EXPECT_EQ(store.nowPlaying.get()->player, NowPlaying::Player::music);
    // The world's player starts where the file says when it is first asked.
    EXPECT_DOUBLE_EQ(store.nowPlaying.get()->position, 30);
    EXPECT_EQ(store.artwork.get(), std::optional<std::string>("png-bytes"));
}

TEST_F(SimulatedPlayersTest, AScriptForAPlayerThatIsNotThereFails) {
    players.setPlayers({music(clock.now().secondsSince1970)});
    EXPECT_FALSE(players.run("tell application \"Spotify\" to playpause", clock.now().secondsSince1970));
    EXPECT_FALSE(players.run("do shell script \"true\"", clock.now().secondsSince1970));
}
