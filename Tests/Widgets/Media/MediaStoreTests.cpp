#include "Widgets/Media/MediaStore.h"
#include "Widgets/Weather/LoopbackServer.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using namespace harbex;
using namespace harbex::media;
using harbex::testing::LoopbackServer;
using Player = NowPlaying::Player;

namespace {

// Separator between the fields of an answer, the same character that the query scripts checked
// below join their values with.
const std::string S = "\u2016";

// Puts the separator between fields only, so empty ones keep their place: {"S", "", ""} gives the
// S followed by two separators. An empty list gives an empty text.
std::string reply(std::vector<std::string> fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += (i ? S : "") + fields[i];
    return text;
}

// Two players that answer scripts as their applications would, from any thread.
class Players {
public:
    // Starts a player or replaces its answer. The running set goes by bundle identifier while
    // answers go by name, because scripts address an application by name. An empty answer means
    // running but stopped.
    void run(Player player, std::string answer) {
        std::lock_guard lock(mutex);
        running.insert(NowPlaying::bundleIdentifier(player));
        answers[NowPlaying::name(player)] = std::move(answer);
    }
    // Takes the player out of the running set only. Its answer stays, so a store that still asked
    // it would get a track.
    void quit(Player player) {
        std::lock_guard lock(mutex);
        running.erase(NowPlaying::bundleIdentifier(player));
    }
    // Sets the one cover that either player gives. With nullopt the cover script fails as a whole
    // instead of returning empty data.
    void setCover(std::optional<std::string> data) {
        std::lock_guard lock(mutex);
        cover = std::move(data);
    }
    // While blocked, every script waits.
    void block() {
        std::lock_guard lock(mutex);
        blocked = true;
    }
    void unblock() {
        {
            std::lock_guard lock(mutex);
            blocked = false;
        }
        // The flag changes under the mutex so that no script can miss it between its check and its
        // sleep. Waking comes after the lock is released, so woken scripts can take it.
        wake.notify_all();
    }
    // Returns a copy, since scripts on other threads may append while a test reads the list.
    std::vector<std::string> scripts() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Counts scripts that start with the prefix. A prefix ending in a newline after the player's
    // name counts polls alone, as commands and cover scripts go on with "to" on that line. The
    // lock is left to scripts(), because this mutex cannot be locked twice by one thread.
    std::size_t count(const std::string& prefix) {
        std::size_t n = 0;
        for (const std::string& script : scripts())
            n += script.rfind(prefix, 0) == 0;
        return n;
    }

    // The callbacks keep a pointer to this object, so it must outlive the store. Without a client
    // the store still fetches web covers, which the loopback server tests rely on.
    MediaStore::Dependencies dependencies(HttpClient* http = nullptr) {
        return {[this](const std::string& source) { return answer(source); },
                [this] {
                    std::lock_guard lock(mutex);
                    return running;
                },
                http, [this](Player player) { opened.push_back(player); }};
    }
    // Tests read this straight after openPlayer() without settling, so the store has to call back
    // before it returns.
    std::vector<Player> opened;

private:
    std::optional<ScriptReply> answer(const std::string& source) {
        std::unique_lock lock(mutex);
        // Logged before the wait, so a test can see that a script has arrived while it is still
        // blocked.
        seen.push_back(source);
        // Waiting gives up the mutex, so run(), quit() and unblock() can get in while a script
        // hangs.
        wake.wait(lock, [this] { return !blocked; });
        // Cover scripts need their own answer: none of the prefixes below matches them, and they
        // would end up with the empty reply of a command.
        if (source.find("raw data of artwork") != std::string::npos)
            return cover ? std::optional(ScriptReply{std::nullopt, cover}) : std::nullopt;
        // The newline after the name tells a poll from a one-line command such as "tell
        // application "Spotify" to next track", which must not be answered with a track.
        for (const auto& [name, text] : answers)
            if (source.rfind("tell application \"" + name + "\"\n", 0) == 0)
                return ScriptReply{text, std::nullopt};
        return ScriptReply{}; // a command
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool blocked = false;
    std::set<std::string> running;
    std::map<std::string, std::string> answers;
    std::optional<std::string> cover = std::string("music-cover");
    std::vector<std::string> seen;
};

class MediaStoreTest : public ::testing::Test {
protected:
    // The main queue is shared by the whole process, so work left by one test would otherwise run
    // in the next.
    ~MediaStoreTest() override { MainQueue::shared().removeAllWork(); }

    // Runs until the scripts of the polls so far have answered on the main queue.
    void settle(MediaStore& store) {
        // One round is not enough, as an answer can start another script: a command leads to a
        // poll, and a poll with a new track leads to a cover script. Each round waits for the
        // scripts first, then runs what they queued.
        for (int i = 0; i < 3; ++i) {
            store.waitForScripts();
            clock.runDue();
        }
    }

    ManualClock clock;
    Players players;
};

} // namespace

TEST(MediaReplies, ReadTheFieldsOfAPlayersAnswer) {
    const Date at(1000);
    // Fields come as title, artist, album, playing, duration and position. A decimal comma counts
    // as a point, since AppleScript writes numbers in the user's locale: "215,5" becomes 215.5.
    const auto track =
        MediaStore::parseReply(Player::music, reply({"Song", "Artist", "Album", "true", "215,5", "12,25"}), at);
    ASSERT_TRUE(track);
    EXPECT_EQ(*track, (NowPlaying{Player::music, "Song", "Artist", "Album", true, 215.5, 12.25, at, std::nullopt}));
    // Five fields are one too few, and the whole answer is refused rather than filled up with a
    // default.
    EXPECT_FALSE(MediaStore::parseReply(Player::music, reply({"Song", "Artist", "Album", "true", "215"}), at));
    EXPECT_FALSE(MediaStore::parseReply(Player::music, "", at));
    // A number that cannot be read becomes 0 and does not cost the track. "missing value" is what
    // AppleScript writes for an absent value.
    const auto missing =
        MediaStore::parseReply(Player::music, reply({"S", "", "", "false", "missing value", "nan"}), at);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->duration, 0);
    EXPECT_EQ(missing->position, 0);
    EXPECT_FALSE(missing->isPlaying);
    const auto spotify = MediaStore::parseReply(Player::spotify, reply({"S", "A", "B", "true", "200", "1"}), at);
    ASSERT_TRUE(spotify);
    EXPECT_FALSE(spotify->artworkURL);
    // Spotify's seventh field is the cover's address, and fields after it are ignored. Without it,
    // as above, the track is kept and has no address.
    const auto cover = MediaStore::parseReply(
        Player::spotify, reply({"S", "A", "B", "true", "200", "1", "https://i.example/c.jpg", "x"}), at);
    EXPECT_EQ(cover->artworkURL, "https://i.example/c.jpg");
    // Too large for a double, so it turns into 0 and not into infinity.
    EXPECT_EQ(MediaStore::number("1e999"), 0);
}

TEST(MediaTimes, FormatWholeSecondsAndGuardValuesThatAreNoNumber) {
    // Fractions are cut off, not rounded: 59.9 stays 0:59, and 3725.2 is 3600 + 120 + 5, or
    // 1:02:05. Negative values of any size read 0:00, while NaN and huge values give dashes.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},
                 {59.9, "0:59"},
                 {-4, "0:00"},
                 {187, "3:07"},
                 {3600, "1:00:00"},
                 {3725.2, "1:02:05"},
                 {std::nan(""), "\u2014:\u2014"},
                 {1e300, "\u2014:\u2014"},
                 {-1e300, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(NowPlaying::time(c.seconds), c.text) << c.seconds;
    // The position runs on from the sample while playing: 10 at 1000 is 15 at 1005. At 2000 it
    // would be 1010 and is held at the duration, 100. A paused track stays at 10.
    NowPlaying track{Player::music, "S", "", "", true, 100, 10, Date(1000), std::nullopt};
    EXPECT_EQ(track.livePosition(Date(1005)), 15);
    EXPECT_EQ(track.livePosition(Date(2000)), 100);
    track.isPlaying = false;
    EXPECT_EQ(track.livePosition(Date(1005)), 10);
}

TEST(MediaScripts, AskEachPlayerInItsOwnWords) {
    // The stopped check has to come first and return an empty text, which parseReply() takes as no
    // track.
    EXPECT_EQ(
        MediaStore::queryScript(Player::music),
        "tell application \"Music\"\n    if player state is stopped then return \"\"\n    set t to current track\n"
        "    return (name of t) & \"\u2016\" & (artist of t) & \"\u2016\" & (album of t) & \"\u2016\" & "
        "((player state is playing) as text) & \"\u2016\" & (duration of t) & \"\u2016\" & player position\nend tell");
    // Spotify gives durations in milliseconds, hence the division. The cover's address goes last,
    // so the first six fields match Music's.
    EXPECT_NE(MediaStore::queryScript(Player::spotify)
                  .find("((duration of t) / 1000) & \"\u2016\" & player position & \"\u2016\" & (artwork url of t)"),
              std::string::npos);
}

TEST_F(MediaStoreTest, APlayingPlayerWinsAndBetweenTwoPausedSpotifyWins) {
    players.run(Player::music, reply({"M", "A", "B", "true", "100", "1"}));
    players.run(Player::spotify, reply({"S", "A", "B", "false", "100", "1"}));
    MediaStore store(players.dependencies());
    settle(store);
    ASSERT_TRUE(store.nowPlaying.get());
    EXPECT_EQ(store.nowPlaying.get()->title, "M");

    // Now both are paused, and the choice falls on Spotify.
    players.run(Player::music, reply({"M", "A", "B", "false", "100", "1"}));
    clock.advance(2);
    settle(store);
    EXPECT_EQ(store.nowPlaying.get()->title, "S");

    players.quit(Player::spotify);
    players.run(Player::music, ""); // stopped
    clock.advance(2);
    settle(store);
    EXPECT_FALSE(store.nowPlaying.get());
}

TEST_F(MediaStoreTest, AnAlbumChangeReloadsTheCoverAndAnArtistChangeDoesNot) {
    players.run(Player::music, reply({"Song", "Artist", "Album", "true", "100", "1"}));
    MediaStore store(players.dependencies());
    settle(store);
    EXPECT_EQ(store.artwork.get(), "music-cover");
    // Cover scripts stay on the line of the player's name, so this prefix does not count polls.
    const std::string coverScript = "tell application \"Music\" to get raw data";
    EXPECT_EQ(players.count(coverScript), 1u);

    clock.advance(2); // the same track again
    settle(store);
    EXPECT_EQ(players.count(coverScript), 1u);

    players.run(Player::music, reply({"Song", "Someone Else", "Album", "true", "100", "3"}));
    clock.advance(2);
    settle(store);
    EXPECT_EQ(store.nowPlaying.get()->artist, "Someone Else");
    EXPECT_EQ(players.count(coverScript), 1u);
    EXPECT_EQ(store.artwork.get(), "music-cover");

    // Set before the album changes, so the reload that follows picks up the new bytes.
    players.setCover("second-cover");
    players.run(Player::music, reply({"Song", "Someone Else", "Live Album", "true", "100", "5"}));
    clock.advance(2);
    settle(store);
    EXPECT_EQ(players.count(coverScript), 2u);
    EXPECT_EQ(store.artwork.get(), "second-cover");
}

TEST_F(MediaStoreTest, APlayerThatComesBackWithTheSameTrackShowsItsCoverAgain) {
    players.run(Player::music, reply({"Song", "Artist", "Album", "true", "100", "1"}));
    MediaStore store(players.dependencies());
    settle(store);
    EXPECT_EQ(store.artwork.get(), "music-cover");
    players.quit(Player::music);
    clock.advance(2);
    // No settle() here: with no player running, the track and cover must be gone as soon as the
    // tick has run, without any script.
    EXPECT_FALSE(store.nowPlaying.get());
    EXPECT_FALSE(store.artwork.get());
    players.run(Player::music, reply({"Song", "Artist", "Album", "true", "100", "9"}));
    clock.advance(2);
    settle(store);
    EXPECT_EQ(store.artwork.get(), "music-cover");
}

TEST_F(MediaStoreTest, ABlockedPlayerDoesNotPileUpPolls) {
    players.run(Player::music, reply({"Song", "Artist", "Album", "true", "100", "1"}));
    players.block();
    MediaStore store(players.dependencies());
    // Waits until the first poll hangs inside the player. settle() cannot be used yet, because it
    // waits for that same script.
    ASSERT_TRUE(harbex::testing::waitUntil([&] { return players.scripts().size() == 1; }));
    clock.advance(20); // ten ticks while the first poll hangs
    players.unblock();
    settle(store);
    ASSERT_TRUE(store.nowPlaying.get());
    // The one poll and its cover; none of the skipped ticks replays afterwards.
    EXPECT_EQ(players.count("tell application \"Music\"\n"), 1u);
    clock.advance(2);
    settle(store);
    EXPECT_EQ(players.count("tell application \"Music\"\n"), 2u);
}

TEST_F(MediaStoreTest, ALateSpotifyCoverIsDropped) {
    LoopbackServer server;
    std::atomic<bool> release{false};
    server.route("/first.jpg", [&](const httplib::Request&, httplib::Response& response) {
        harbex::testing::waitUntil([&] { return release.load(); });
        response.set_content("first-cover", "image/jpeg");
    });
    server.answer("/second.jpg", 200, "second-cover");
    players.run(Player::spotify, reply({"One", "A", "B", "true", "200", "1", server.url() + "/first.jpg"}));
    MediaStore store(players.dependencies());
    settle(store);
    // The first download must have reached the server before the track changes, or there would be
    // no late answer to drop.
    ASSERT_TRUE(harbex::testing::waitUntil([&] { return server.count("/first.jpg") == 1; }));

    players.run(Player::spotify, reply({"Two", "A", "B", "true", "200", "1", server.url() + "/second.jpg"}));
    clock.advance(2);
    settle(store);
    ASSERT_TRUE(clock.runUntil([&] { return store.artwork.get() == std::optional<std::string>("second-cover"); }));
    release = true;
    // The first download finishes now and finds another track playing; its answer
    // comes back through the main queue, which runs here for half a second.
    clock.runUntil([] { return false; }, 0.5);
    EXPECT_EQ(store.artwork.get(), "second-cover");
}

// A player may name any address for its cover: what comes back is taken only
// up to a cover's size, and the request gives up on a server that never answers.
TEST_F(MediaStoreTest, AWebCoverIsBoundedInSizeAndTime) {
    const HttpRequest request = MediaStore::coverRequest("https://i.example/c.jpg");
    EXPECT_EQ(request.url, "https://i.example/c.jpg");
    EXPECT_EQ(request.maximumBodyBytes, MediaStore::maximumWebCoverBytes);
    EXPECT_GT(request.timeoutSeconds, 0);
    EXPECT_LE(request.timeoutSeconds, 10);

    LoopbackServer server;
    // One byte over the limit is refused, while the cover below has exactly the limit and is
    // taken.
    server.answer("/huge.jpg", 200, std::string(MediaStore::maximumWebCoverBytes + 1, 'x'));
    server.answer("/cover.jpg", 200, std::string(MediaStore::maximumWebCoverBytes, 'c'));
    players.run(Player::spotify, reply({"One", "A", "B", "true", "200", "1", server.url() + "/huge.jpg"}));
    MediaStore store(players.dependencies());
    settle(store);
    ASSERT_TRUE(harbex::testing::waitUntil([&] { return server.count("/huge.jpg") == 1; }));
    // The answer comes back through the main queue, which runs here for half a second.
    clock.runUntil([] { return false; }, 0.5);
    EXPECT_EQ(store.artwork.get(), std::nullopt);

    // Another title makes this a new track, so the store asks for a cover again after the refused
    // one.
    players.run(Player::spotify, reply({"Two", "A", "B", "true", "200", "1", server.url() + "/cover.jpg"}));
    clock.advance(2);
    settle(store);
    ASSERT_TRUE(clock.runUntil([&] { return store.artwork.get().has_value(); }));
    EXPECT_EQ(store.artwork.get()->size(), MediaStore::maximumWebCoverBytes);
}

TEST_F(MediaStoreTest, CommandsGoToTheCurrentPlayerAndNothingRunsWithoutOne) {
    MediaStore store(players.dependencies());
    // No track is known yet, so neither call has a player to go to.
    store.send(MediaCommand::playPause);
    store.openPlayer();
    settle(store);
    EXPECT_TRUE(players.scripts().empty());
    EXPECT_TRUE(players.opened.empty());

    players.run(Player::spotify, reply({"S", "A", "B", "false", "200", "1"}));
    clock.advance(2);
    settle(store);
    // The clock stands still from here on, so the second poll counted below can only come from the
    // command.
    store.send(MediaCommand::nextTrack);
    settle(store);
    const auto scripts = players.scripts();
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "tell application \"Spotify\" to next track"), scripts.end());
    // The command is followed by a poll at once.
    EXPECT_EQ(players.count("tell application \"Spotify\"\n"), 2u);
    store.openPlayer();
    EXPECT_EQ(players.opened, std::vector<Player>{Player::spotify});
}
