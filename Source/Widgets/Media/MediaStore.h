#pragma once

#include "Foundation/Date.h"
#include "Foundation/Http/HttpClient.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Subscription.h"
#include "Platform/MprisPlayers.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harbex::media {

// The track a player reports, as sampled at `sampledAt`.
struct NowPlaying {
    // The two players a Mac has, and any player of the desktop's (over MPRIS).
    enum class Player { music, spotify, desktop };

    Player player = Player::music;
    std::string title;
    std::string artist;
    std::string album;
    bool isPlaying = false;
    double duration = 0; // seconds
    double position = 0; // seconds, at `sampledAt`
    Date sampledAt;
    std::optional<std::string> artworkURL; // Spotify's and the desktop players'
    // A desktop player: its own name ("VLC media player") and its bus name.
    std::string playerName;
    std::string busName;

    // "Music", "Spotify": the application's name, used in scripts and labels.
    static std::string name(Player player);
    // The player's name as the views show it: a desktop player's own, else name(player).
    std::string displayName() const;
    static std::string bundleIdentifier(Player player);

    // The position at `now`: advancing while playing, within 0 … duration.
    double livePosition(Date now) const;
    // "3:07", "1:02:03"; a value that is no number or too large shows as "—:—".
    static std::string time(double seconds);
    // Player|title|album: a cover is requested once per key.
    std::string artworkKey() const;

    bool operator==(const NowPlaying&) const = default;
};

// What the widget's buttons ask of the current player.
enum class MediaCommand { playPause, nextTrack, previousTrack };

// The command as a player's script says it ("next track"); the buttons are
// known by it too.
std::string_view rawValue(MediaCommand command);

// What a script gave back: its text, or raw data for a cover.
struct ScriptReply {
    std::optional<std::string> text;
    std::optional<std::string> data;
};

// Runs a script source text against a player; nothing when it failed to compile
// or run (for instance when automation was refused). Called on the store's queue.
using ScriptRunner = std::function<std::optional<ScriptReply>(const std::string& source)>;

// The source of now playing for the media widget: asks each running player for
// its track every 2 s, publishes the chosen one with its cover, and forwards the
// widget's commands. Scripts run one at a time on the queue "Harbex.MediaStore".
class MediaStore {
public:
    struct Dependencies {
        ScriptRunner runScript;                                          // none: every script fails
        std::function<std::set<std::string>()> runningBundleIdentifiers; // the workspace's when empty
        HttpClient* http = nullptr;                                      // cover downloads
        std::function<void(NowPlaying::Player)> openPlayer;              // launches or brings forward
        // The desktop's own players, beside the two above: their bus names (main
        // thread), a sample of one and a command to one (on the store's queue,
        // where they may wait), and bringing one forward.
        std::function<std::vector<std::string>()> desktopPlayers;
        std::function<std::optional<NowPlaying>(const std::string& busName)> queryDesktopPlayer;
        std::function<void(const std::string& busName, MediaCommand command)> commandDesktopPlayer;
        std::function<void(const std::string& busName)> raiseDesktopPlayer;
        // Brings forward the running app of a desktop entry ("mpv.desktop"), for
        // a player that cannot raise itself; the workspace's apps when empty.
        std::function<void(const std::string& desktopFileID)> activateDesktopApp;
        // Calls back (on the main thread) when a desktop player comes or goes.
        std::function<Subscription(std::function<void()>)> observeDesktopPlayers;
    };
    // The desktop parts of the dependencies, from the desktop's players (set
    // `activateDesktopApp` first to have it used).
    static void addDesktopPlayers(Dependencies& dependencies, MprisPlayers& players);

    static constexpr double pollInterval = 2;
    // How late a poll may be, to share a wake-up with the dock's other timers.
    static constexpr double pollTolerance = 0.5;
    static constexpr char separator[] = "\u2016";
    // A cover from the web is one image: a player may name any address, and
    // one that never ends, or serves more than a cover, is given up.
    static constexpr std::size_t maximumWebCoverBytes = 1'000'000;
    static constexpr double coverTimeoutSeconds = 10;
    static HttpRequest coverRequest(const std::string& url);

    static MediaStore& shared();

    explicit MediaStore(Dependencies dependencies);
    ~MediaStore();
    MediaStore(const MediaStore&) = delete;
    MediaStore& operator=(const MediaStore&) = delete;

    Published<std::optional<NowPlaying>> nowPlaying;
    // The encoded image of the current track's cover (views decode it).
    Published<std::optional<std::string>> artwork;

    // One poll; skipped while the previous one still waits for its players.
    void refresh();
    // Sends the command to the current player.
    void send(MediaCommand command);
    void openPlayer();

    std::vector<NowPlaying::Player> runningPlayers() const;
    static std::string queryScript(NowPlaying::Player player);
    // Reads a player's reply; nothing for an empty or short reply.
    static std::optional<NowPlaying> parseReply(NowPlaying::Player player, const std::string& reply, Date sampledAt);
    // Reads a number the way a player may write it ("215,5"); 0 when it is none.
    static double number(std::string text);
    // A desktop player's sample as a track; none while it is stopped or names no track.
    static std::optional<NowPlaying> fromDesktop(const MprisSample& sample, Date sampledAt);
    // The desktop player's method for a command (play or pause → "PlayPause").
    static std::string desktopMember(MediaCommand command);

    // Drains the script queue (tests).
    void waitForScripts();

private:
    void updateArtwork(const std::optional<NowPlaying>& track);
    // The player commands go to: the current track's, else the first running one.
    struct Target {
        NowPlaying::Player player;
        std::string busName;
    };
    std::optional<Target> currentPlayer() const;

    Dependencies deps;
    std::optional<std::string> artworkKey;
    bool pollInFlight = false;
    bool wantsFreshPoll = false; // the refresh that follows a command
    bool pollAgain = false;      // a command came while a poll was in flight
    Timer timer;
    Subscription desktopArrivals;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    std::unique_ptr<SerialQueue> queue; // last: its thread ends before the rest goes
};

} // namespace harbex::media
