/*
 * Runs MediaStore against fake MPRIS players on a private D-Bus session bus, from a player's
 * properties to the track and cover the store publishes and the commands it sends back.
 * startPlayer puts a player on the bus, MprisPlayers reads it through a DesktopBus, and
 * addDesktopPlayers ties that reader into the store's dependencies. Polls follow a manual clock
 * while the bus answers in real time, so the tests wait for conditions rather than count on a
 * single step. The order of construction is bus, then players, then store, as each is handed to
 * the next.
 */
#include "Platform/DesktopBus.h"
#include "Platform/MprisPlayers.h"
#include "Support/PrivateBus.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Media/MediaStore.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::media;
using namespace harbex::testing;

namespace {

constexpr const char* root = "org.mpris.MediaPlayer2";
constexpr const char* player = "org.mpris.MediaPlayer2.Player";

// A desktop media player on the test's session bus; play-pause flips its state.
std::unique_ptr<FakeBusService> startPlayer(const std::string& address, const std::string& name,
                                            const std::string& identity, const std::string& title,
                                            const std::string& status, std::optional<std::string> artUrl = std::nullopt,
                                            bool canRaise = true,
                                            std::optional<std::string> desktopEntry = std::nullopt) {
    // The well-known name needs the MPRIS prefix, since that is how a media player is told apart
    // from other services on the bus.
    auto service = std::make_unique<FakeBusService>(address, std::vector<std::string>{MprisPlayers::namePrefix + name});
    // MPRIS counts time in microseconds: the length of 247'500'000 is 247.5 seconds, and the
    // position of 48'250'000 further down is 48.25 seconds.
    std::vector<std::pair<std::string, BusValue>> metadata{
        {"mpris:trackid", BusValue::objectPath("/org/example/track/1")},
        {"xesam:title", BusValue::string(title)},
        {"xesam:artist", BusValue::strings({"The Low Tides", "Ana"})},
        {"xesam:album", BusValue::string("Night Ferry")},
        {"mpris:length", BusValue::int64(247'500'000)},
    };
    // Without a URL the key is left out altogether instead of being sent empty, so the track has
    // no cover.
    if (artUrl)
        metadata.emplace_back("mpris:artUrl", BusValue::string(*artUrl));
    std::map<std::string, BusValue> about{{"Identity", BusValue::string(identity)},
                                          {"CanRaise", BusValue::makeBoolean(canRaise)}};
    if (desktopEntry)
        about.emplace("DesktopEntry", BusValue::string(*desktopEntry));
    service->addObject(MprisPlayers::objectPath, {{root, about},
                                                  {player,
                                                   {{"PlaybackStatus", BusValue::string(status)},
                                                    {"Metadata", BusValue::properties(metadata)},
                                                    {"Position", BusValue::int64(48'250'000)}}}});
    // The handler is kept by the service itself, so it holds a plain pointer. That pointer stays
    // valid when the unique_ptr is returned, because moving the owner does not move the object.
    auto* raw = service.get();
    service->onMethod(player, "PlayPause", [raw](const std::string&, const std::vector<BusValue>&) {
        // Anything other than "Playing" turns into "Playing", so a stopped player would start as
        // well.
        const bool playing = raw->property(MprisPlayers::objectPath, player, "PlaybackStatus").asText() == "Playing";
        raw->setProperty(MprisPlayers::objectPath, player, "PlaybackStatus",
                         BusValue::string(playing ? "Paused" : "Playing"));
        return Expected<std::vector<BusValue>>(std::vector<BusValue>{});
    });
    // These do nothing but answer with an empty result; the tests look at the recorded calls, not
    // at a change of track.
    for (const char* member : {"Next", "Previous"})
        service->onMethod(player, member, [](const std::string&, const std::vector<BusValue>&) {
            return Expected<std::vector<BusValue>>(std::vector<BusValue>{});
        });
    service->onMethod(root, "Raise", [](const std::string&, const std::vector<BusValue>&) {
        return Expected<std::vector<BusValue>>(std::vector<BusValue>{});
    });
    return service;
}

class DesktopPlayersTest : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so a machine without dbus-daemon reports
    // a skip and not a failure.
    void SetUp() override {
        if (daemon.address.empty())
            GTEST_SKIP() << "dbus-daemon could not be started";
    }
    ~DesktopPlayersTest() override { MainQueue::shared().removeAllWork(); }

    // The store's dependencies work through the given players, so players must be declared before
    // the store in a test and thus be destroyed after it.
    MediaStore::Dependencies desktopOnly(MprisPlayers& players) {
        MediaStore::Dependencies deps;
        // An empty set means no other player app counts as running, which leaves the desktop
        // players as the one source of a track.
        deps.runningBundleIdentifiers = [] { return std::set<std::string>(); };
        MediaStore::addDesktopPlayers(deps, players);
        return deps;
    }

    // Polls go on in virtual time while the players answer in real time.
    bool pollUntil(MediaStore& store, const std::function<bool()>& done) {
        // Each of up to 300 rounds first gives the condition 0.1 to come true, then moves the
        // clock on by one poll interval and waits for the work this started. Its result shows at
        // the next round's check, and false means the rounds ran out.
        for (int step = 0; step < 300; ++step) {
            if (clock.runUntil(done, 0.1))
                return true;
            clock.advance(MediaStore::pollInterval);
            store.waitForScripts();
        }
        return false;
    }

    ManualClock clock;
    // The daemon must come before the bus, which reads daemon.address in its own initializer;
    // members are built in the order they are declared.
    PrivateBus daemon;
    DesktopBus bus{DesktopBus::Kind::session, daemon.address};
    TemporaryFolder folder;
};

} // namespace

TEST_F(DesktopPlayersTest, ADesktopPlayerIsNowPlayingWithItsCoverAndTakesTheWidgetsCommands) {
    // The name on disk has a space and the URL below has %20, so the cover is found only if the
    // URL is decoded into a path.
    folder.file("covers/night ferry.png", "png-bytes");
    auto vlc = startPlayer(daemon.address, "vlc", "VLC media player", "Harbour Lights", "Playing",
                           "file://" + folder.path + "/covers/night%20ferry.png");
    ASSERT_TRUE(vlc->isRunning());
    MprisPlayers players(bus);
    MediaStore store(desktopOnly(players));
    // The wait covers both values, as the cover has to be loaded from its file and need not be
    // there as soon as the track is.
    ASSERT_TRUE(
        pollUntil(store, [&] { return store.nowPlaying.get().has_value() && store.artwork.get().has_value(); }));

    const NowPlaying& track = *store.nowPlaying.get();
    EXPECT_EQ(track.player, NowPlaying::Player::desktop);
    EXPECT_EQ(track.title, "Harbour Lights");
    // The player sends its artists as a list of two, joined here with a comma.
    EXPECT_EQ(track.artist, "The Low Tides, Ana");
    EXPECT_EQ(track.album, "Night Ferry");
    EXPECT_TRUE(track.isPlaying);
    EXPECT_DOUBLE_EQ(track.duration, 247.5);
    EXPECT_DOUBLE_EQ(track.position, 48.25);
    EXPECT_EQ(track.displayName(), "VLC media player");
    EXPECT_EQ(*store.artwork.get(), "png-bytes");

    store.send(MediaCommand::playPause);
    // The new state comes back from the player, whose handler flips its status, and the store sees
    // it in a later poll. The optional is tested first because it may be empty during the wait.
    ASSERT_TRUE(pollUntil(store, [&] { return store.nowPlaying.get() && !store.nowPlaying.get()->isPlaying; }));
    store.send(MediaCommand::nextTrack);
    store.send(MediaCommand::previousTrack);
    store.openPlayer();
    // Waits for the last two requests sent; the counts of the earlier PlayPause and Next are
    // checked once these have arrived.
    ASSERT_TRUE(clock.runUntil([&] { return vlc->calls("Raise").size() == 1 && vlc->calls("Previous").size() == 1; }));
    EXPECT_EQ(vlc->calls("PlayPause").size(), 1u);
    EXPECT_EQ(vlc->calls("Next").size(), 1u);

    // A second player that plays wins over the paused one; when it quits the first is back.
    auto other = startPlayer(daemon.address, "spotify", "Spotify", "Salt Road", "Playing");
    ASSERT_TRUE(other->isRunning());
    ASSERT_TRUE(
        pollUntil(store, [&] { return store.nowPlaying.get() && store.nowPlaying.get()->title == "Salt Road"; }));
    EXPECT_FALSE(store.artwork.get()) << "a track without a cover shows none, not the last one's";
    // Destroying the fake service is how a player quits in these tests.
    other.reset();
    ASSERT_TRUE(
        pollUntil(store, [&] { return store.nowPlaying.get() && store.nowPlaying.get()->title == "Harbour Lights"; }));
    vlc.reset();
    ASSERT_TRUE(pollUntil(store, [&] { return !store.nowPlaying.get(); }));
}

TEST_F(DesktopPlayersTest, AStoppedPlayerOrNoBusGivesNothingToPlay) {
    auto stopped = startPlayer(daemon.address, "mpv", "mpv", "Lanterns", "Stopped");
    MprisPlayers players(bus);
    // The player must be known to be on the bus before the store is built. Otherwise an empty
    // result below could just mean it had not been found yet, and not that a stopped player is
    // ignored.
    ASSERT_TRUE(
        clock.runUntil([&] { return players.names() == std::vector<std::string>{"org.mpris.MediaPlayer2.mpv"}; }));
    MediaStore store(desktopOnly(players));
    // Nothing is expected to appear, so there is no condition to wait for; three full polls give a
    // wrong result time to show up.
    for (int i = 0; i < 3; ++i) {
        clock.advance(MediaStore::pollInterval);
        store.waitForScripts();
        clock.runDue();
    }
    EXPECT_FALSE(store.nowPlaying.get());

    TemporaryFolder nowhere;
    // The folder is new and empty, so no socket exists at this path and the connection cannot be
    // made.
    DesktopBus absent(DesktopBus::Kind::session, "unix:path=" + nowhere.path + "/none");
    MprisPlayers none(absent);
    MediaStore quiet(desktopOnly(none));
    // Commands without a bus have nowhere to go; the store must still finish its work, and the
    // checks below must find no player and no track.
    quiet.send(MediaCommand::playPause);
    quiet.openPlayer();
    quiet.waitForScripts();
    clock.runDue();
    EXPECT_TRUE(none.names().empty());
    EXPECT_FALSE(quiet.nowPlaying.get());
}

TEST_F(DesktopPlayersTest, OpenRaisesAPlayerThatCanAndBringsForwardTheAppOfOneThatCannot) {
    // raises is the number of Raise calls expected, and activated lists the app ids expected to be
    // brought forward, in order.
    struct Case {
        const char* name;
        bool canRaise;
        std::optional<std::string> desktopEntry;
        std::size_t raises;
        std::vector<std::string> activated;
    };
    const Case cases[] = {
        {"it raises itself", true, "vlc", 1, {}},
        {"its entry's app comes forward", false, "mpv", 0, {"mpv.desktop"}},
        {"no entry: nothing to bring forward", false, std::nullopt, 0, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The distance from the start of the array is the index, so the players are named p0, p1
        // and p2 and no case can meet the name of an earlier one.
        auto service = startPlayer(daemon.address, "p" + std::to_string(&test - cases), "Player", "Lanterns", "Playing",
                                   std::nullopt, test.canRaise, test.desktopEntry);
        ASSERT_TRUE(service->isRunning());
        MprisPlayers players(bus);
        std::vector<std::string> activated;
        MediaStore::Dependencies deps;
        deps.runningBundleIdentifiers = [] { return std::set<std::string>(); };
        // The callback stands in for the real activation and records the id, which is the desktop
        // entry with ".desktop" added. The vector it fills is declared before the store, so it
        // outlives it.
        deps.activateDesktopApp = [&](const std::string& id) { activated.push_back(id); };
        MediaStore::addDesktopPlayers(deps, players);
        MediaStore store(std::move(deps));
        ASSERT_TRUE(pollUntil(store, [&] { return store.nowPlaying.get().has_value(); }));
        // Polling has already caused GetAll calls, so the one made by openPlayer is recognised by
        // the count rising above this number.
        const std::size_t asked = service->calls("GetAll").size();
        store.openPlayer();
        // The player is asked about itself first; what follows its answer comes at once after.
        ASSERT_TRUE(clock.runUntil([&] { return service->calls("GetAll").size() > asked; }));
        // Stops early when there are more calls than expected, or when exactly the expected ones
        // have come. In the third case nothing is expected, so the last condition stays false and
        // the wait lasts its full 0.5, leaving time for an unwanted call to show. The outcome is
        // ignored because the two checks below decide.
        clock.runUntil(
            [&] {
                return service->calls("Raise").size() > test.raises || activated.size() > test.activated.size() ||
                       (service->calls("Raise").size() == test.raises && activated == test.activated &&
                        (test.raises || !test.activated.empty()));
            },
            0.5);
        EXPECT_EQ(service->calls("Raise").size(), test.raises);
        EXPECT_EQ(activated, test.activated);
    }
}
