/*
 * Finds out which media player is active, publishes its track and cover, and passes commands on to
 * it. refresh() gathers the running players on the main thread, then a serial queue asks each in
 * turn, so a slow player blocks only that queue. The result is posted back to the main queue, the
 * one place where nowPlaying, artwork and the poll flags change. Commands take the same queue and
 * ask for a fresh poll afterwards. Since callbacks may outlast the store, they hold a weak pointer
 * to `lifetime` and check it before they touch the store.
 */
#include "Widgets/Media/MediaStore.h"

#include "Foundation/FileSystem.h"
#include "Platform/DemoWorld.h"
#include "Platform/SimulatedMediaPlayers.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace harbex::media {

namespace {

// 16 << 20 is 16,777,216 bytes, 16 MiB. It limits covers read from files; covers from the web have
// their own limit in coverRequest().
constexpr std::int64_t maximumCoverBytes = 16 << 20;

// "file:///home/a/cover%20art.png" → "/home/a/cover art.png".
std::string fileURLPath(const std::string& url) {
    std::string path = url.substr(std::string("file://").size());
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Decodes only a "%" followed by two hex digits: "%20" becomes byte 32, a space, while
        // "%2" at the end and "%zz" stay as they are. Without the digit checks stoi() could throw.
        // The casts are needed because isxdigit() is undefined for negative char values.
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    return decoded;
}

} // namespace

// More than a label: queryScript() and send() put this name into their "tell application" line,
// and the demo world looks up the player's app by it.
std::string NowPlaying::name(Player player) {
    switch (player) {
    case Player::music: return "Music";
    case Player::spotify: return "Spotify";
    case Player::desktop: return "Media Player";
    }
    return "";
}

// Desktop players are known by bus name instead, so theirs is empty; runningPlayers() looks up
// only the other two.
std::string NowPlaying::bundleIdentifier(Player player) {
    switch (player) {
    case Player::music: return "com.apple.Music";
    case Player::spotify: return "com.spotify.client";
    case Player::desktop: return "";
    }
    return "";
}

std::string NowPlaying::displayName() const { return playerName.empty() ? name(player) : playerName; }

double NowPlaying::livePosition(Date now) const {
    // A poll gives a position at one moment; the time since then is added while the track plays.
    // 30 s sampled 5 s ago gives 35 s when playing and 30 s when paused. The upper limit comes
    // last: 178 + 5 in a track of 180 s gives 180, and an unknown duration of 0 gives 0.
    double live = isPlaying ? position + (now - sampledAt) : position;
    live = std::max(live, 0.0);
    return std::min(live, duration);
}

std::string NowPlaying::time(double seconds) {
    // Whole seconds must fit an integer; anything else has no time to show.
    if (std::isnan(seconds) || seconds > 1e12)
        return "\u2014:\u2014";
    // Rounds down, so 59.9 still reads 0:59, and negative times read 0:00. 125 gives "2:05" and
    // 3725 gives "1:02:05".
    const long long n = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    char buffer[48];
    if (n < 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", n / 60, n % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", n / 3600, n / 60 % 60, n % 60);
    return buffer;
}

// While this text stays the same, updateArtwork() loads nothing new, so tracks with equal player,
// title and album share one cover.
std::string NowPlaying::artworkKey() const { return displayName() + "|" + title + "|" + album; }

MediaStore& MediaStore::shared() {
    // Created on first use and never deleted, so neither its timer nor its queue is torn down at
    // exit, when other shared objects may already be gone.
    static MediaStore* store = [] {
        Dependencies deps;
        // In the demo world its players run beside the desktop's: they answer the
        // same scripts a Mac's players would, and run beside the workspace's apps.
        if (DemoWorld::isChosen()) {
            deps.runScript = [](const std::string& source) -> std::optional<ScriptReply> {
                auto answer = SimulatedMediaPlayers::shared().run(source, MainQueue::shared().now().secondsSince1970);
                // No answer is passed on as such, and refresh() then skips that player.
                if (!answer)
                    return std::nullopt;
                return ScriptReply{answer->text, answer->data};
            };
            deps.runningBundleIdentifiers = [] {
                std::set<std::string> running = SimulatedMediaPlayers::shared().runningBundleIdentifiers();
                for (const auto& app : Workspace::shared().runningApplications.get())
                    if (app && app->bundleIdentifier())
                        running.insert(*app->bundleIdentifier());
                return running;
            };
            deps.openPlayer = [](NowPlaying::Player player) {
                if (auto path = SimulatedMediaPlayers::shared().appPath(NowPlaying::name(player)))
                    Workspace::shared().openApplication(SystemPaths::resolve(*path), OpenConfiguration{}, {});
            };
        } else {
            // An empty set, not an unset function: left unset, runningPlayers() would ask the
            // Workspace. Outside the demo world only desktop players are therefore found, and no
            // scripts are run for polls.
            deps.runningBundleIdentifiers = [] { return std::set<std::string>(); };
        }
        // Fills in only the desktop members, so it can follow either branch.
        addDesktopPlayers(deps, MprisPlayers::shared());
        return new MediaStore(std::move(deps));
    }();
    return *store;
}

void MediaStore::addDesktopPlayers(Dependencies& deps, MprisPlayers& players) {
    deps.desktopPlayers = [&players] { return players.names(); };
    // refresh() calls this on the store's serial queue, not on the main thread. The time is taken
    // after the sample is back, so livePosition() doesn't count the wait for it.
    deps.queryDesktopPlayer = [&players](const std::string& busName) -> std::optional<NowPlaying> {
        auto sample = players.sample(busName);
        return sample ? fromDesktop(*sample, MainQueue::shared().now()) : std::nullopt;
    };
    deps.commandDesktopPlayer = [&players](const std::string& busName, MediaCommand command) {
        players.command(busName, desktopMember(command));
    };
    // An activation function the caller has already set is kept. The default brings forward the
    // first app with that identifier that hasn't ended, and does nothing when there is none.
    auto activate = deps.activateDesktopApp;
    if (!activate) {
        activate = [](const std::string& desktopFileID) {
            for (const auto& app : Workspace::shared().runningApplicationsWithIdentifier(desktopFileID)) {
                if (!app->isTerminated()) {
                    app->activate();
                    return;
                }
            }
        };
    }
    deps.raiseDesktopPlayer = [&players, activate](const std::string& busName) { players.raise(busName, activate); };
    deps.observeDesktopPlayers = [&players](std::function<void()> changed) { return players.changed.connect(changed); };
}

// Turns a bus sample into a track, or into nothing when there is none worth showing: the status
// must be "Playing" or "Paused" and the title must not be empty.
std::optional<NowPlaying> MediaStore::fromDesktop(const MprisSample& sample, Date sampledAt) {
    if (sample.status != "Playing" && sample.status != "Paused")
        return std::nullopt;
    if (sample.title.empty())
        return std::nullopt;
    NowPlaying track;
    track.player = NowPlaying::Player::desktop;
    track.title = sample.title;
    // The comma goes in only once there is text before it: "A" and "B" become "A, B", and an empty
    // first name leaves no stray comma.
    for (const auto& artist : sample.artists)
        track.artist += (track.artist.empty() ? "" : ", ") + artist;
    track.album = sample.album;
    track.isPlaying = sample.status == "Playing";
    // The finite test is needed beside max(), because std::max(NaN, 0.0) returns NaN and every
    // later position would inherit it.
    track.duration = std::isfinite(sample.length) ? std::max(sample.length, 0.0) : 0;
    track.position = std::isfinite(sample.position) ? std::max(sample.position, 0.0) : 0;
    track.sampledAt = sampledAt;
    // Other schemes are dropped, since updateArtwork() can only read files and load web addresses.
    if (sample.artUrl && (sample.artUrl->starts_with("file://") || sample.artUrl->starts_with("https://") ||
                          sample.artUrl->starts_with("http://")))
        track.artworkURL = sample.artUrl;
    // Without an identity the part of the bus name after namePrefix serves as the name, so the bus
    // name must begin with that prefix.
    track.playerName =
        sample.identity.empty() ? sample.busName.substr(std::string(MprisPlayers::namePrefix).size()) : sample.identity;
    track.busName = sample.busName;
    return track;
}

// These words are script commands that send() places after "to", so their spelling and spaces
// matter.
std::string_view rawValue(MediaCommand command) {
    switch (command) {
    case MediaCommand::playPause: return "playpause";
    case MediaCommand::nextTrack: return "next track";
    case MediaCommand::previousTrack: return "previous track";
    }
    return {};
}

// The names of the methods in the MPRIS player interface, which differ from the script words
// above.
std::string MediaStore::desktopMember(MediaCommand command) {
    switch (command) {
    case MediaCommand::playPause: return "PlayPause";
    case MediaCommand::nextTrack: return "Next";
    case MediaCommand::previousTrack: return "Previous";
    }
    return "";
}

MediaStore::MediaStore(Dependencies dependencies)
    : deps(std::move(dependencies)), queue(std::make_unique<SerialQueue>("Harbex.MediaStore")) {
    if (!deps.runScript)
        deps.runScript = [](const std::string&) { return std::optional<ScriptReply>(); };
    if (!deps.http)
        deps.http = &HttpClient::shared();
    refresh();
    std::weak_ptr<int> alive = lifetime;
    timer = MainQueue::shared().scheduleRepeating(pollInterval, pollTolerance, [this, alive] {
        if (!alive.expired())
            refresh();
    });
    // A desktop player that comes or goes shows at once, not at the next poll.
    if (deps.observeDesktopPlayers)
        desktopArrivals = deps.observeDesktopPlayers([this, alive] {
            if (!alive.expired())
                refresh();
        });
}

// Jobs still on the queue work with their own copies of the dependencies and reach the store only
// in main-queue blocks that check `lifetime`. That check holds as long as the store is destroyed
// on the main thread.
MediaStore::~MediaStore() { timer.invalidate(); }

void MediaStore::waitForScripts() {
    // The queue is serial, so the empty job ends only after all earlier ones. What they posted to
    // the main queue may still be waiting there.
    queue->sync([] {});
}

std::vector<NowPlaying::Player> MediaStore::runningPlayers() const {
    std::set<std::string> running;
    // A supplied function replaces the Workspace entirely; the two sets are not merged here.
    if (deps.runningBundleIdentifiers) {
        running = deps.runningBundleIdentifiers();
    } else {
        for (const auto& app : Workspace::shared().runningApplications.get())
            if (app && app->bundleIdentifier())
                running.insert(*app->bundleIdentifier());
    }
    std::vector<NowPlaying::Player> players;
    // The order counts: with nothing playing, refresh() and currentPlayer() fall back to the first
    // entry, so Spotify goes before Music.
    if (running.count(NowPlaying::bundleIdentifier(NowPlaying::Player::spotify)))
        players.push_back(NowPlaying::Player::spotify);
    if (running.count(NowPlaying::bundleIdentifier(NowPlaying::Player::music)))
        players.push_back(NowPlaying::Player::music);
    return players;
}

// The script returns its fields in the order in which parseReply() reads them by index: title,
// artist, album, playing, duration, position and, for Spotify, the cover's address. The mark
// between them must equal `separator`. A stopped player returns "", which parseReply() takes as no
// track.
std::string MediaStore::queryScript(NowPlaying::Player player) {
    const std::string app = NowPlaying::name(player);
    std::string fields = "(name of t) & \"\u2016\" & (artist of t) & \"\u2016\" & (album of t) & \"\u2016\" & "
                         "((player state is playing) as text) & \"\u2016\" & ";
    // Spotify gives the duration in milliseconds, so 215000 becomes 215; Music's is already in
    // seconds.
    if (player == NowPlaying::Player::spotify)
        fields += "((duration of t) / 1000) & \"\u2016\" & player position & \"\u2016\" & (artwork url of t)";
    else
        fields += "(duration of t) & \"\u2016\" & player position";
    return "tell application \"" + app + "\"\n" + "    if player state is stopped then return \"\"\n" +
           "    set t to current track\n" + "    return " + fields + "\n" + "end tell";
}

double MediaStore::number(std::string text) {
    // Some locales write a decimal comma: "215,5" is read as 215.5. Text with both marks, such as
    // "1,234.5", becomes "1.234.5", which is no number as a whole and gives 0.
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty())
        return 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be the number ("missing value" is none), and a number that
    // is not finite would break every position computed from it.
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return 0;
    return value;
}

std::optional<NowPlaying> MediaStore::parseReply(NowPlaying::Player player, const std::string& reply, Date sampledAt) {
    if (reply.empty())
        return std::nullopt;
    std::vector<std::string> parts;
    const std::string sep(separator);
    std::size_t start = 0;
    // Empty fields are kept, so a track without an artist still has its album at index 2. The rest
    // after the last separator is the final part.
    while (true) {
        const std::size_t found = reply.find(sep, start);
        if (found == std::string::npos) {
            parts.push_back(reply.substr(start));
            break;
        }
        parts.push_back(reply.substr(start, found - start));
        start = found + sep.size();
    }
    // Indexes up to 5 are read below, so a shorter reply is no track.
    if (parts.size() < 6)
        return std::nullopt;
    NowPlaying track;
    track.player = player;
    track.title = parts[0];
    track.artist = parts[1];
    track.album = parts[2];
    track.isPlaying = parts[3] == "true";
    track.duration = number(parts[4]);
    track.position = number(parts[5]);
    track.sampledAt = sampledAt;
    if (player == NowPlaying::Player::spotify && parts.size() > 6) {
        const std::string& url = parts[6];
        if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0)
            track.artworkURL = url;
    }
    return track;
}

void MediaStore::refresh() {
    // The players are listed here on the main thread; the queue gets only these copies.
    const auto players = runningPlayers();
    const std::vector<std::string> desktop = deps.desktopPlayers ? deps.desktopPlayers() : std::vector<std::string>();
    // With no player at all nothing is queued, and the values are cleared only if a track was
    // showing, so idle polls publish nothing.
    if (players.empty() && desktop.empty()) {
        if (nowPlaying.get()) {
            nowPlaying = std::nullopt;
            artwork = std::nullopt;
        }
        // A player that comes back with the same track must load its cover again.
        artworkKey.reset();
        return;
    }
    // A player that does not answer must not pile up polls behind it.
    if (pollInFlight) {
        // A refresh after a command is remembered and run once the current poll ends; one from the
        // timer is simply dropped. The "or" keeps a request noted earlier.
        pollAgain = wantsFreshPoll || pollAgain;
        wantsFreshPoll = false;
        return;
    }
    wantsFreshPoll = false;
    // From here until the posted block below clears it, no second poll can start.
    pollInFlight = true;
    std::weak_ptr<int> alive = lifetime;
    // `run` and `query` are copied so that the queue never reads `deps` while the main thread uses
    // it.
    queue->async([this, alive, players, desktop, run = deps.runScript, query = deps.queryDesktopPlayer] {
        std::vector<NowPlaying> kept;
        for (NowPlaying::Player player : players) {
            const auto reply = run(queryScript(player));
            if (!reply || !reply->text)
                continue;
            if (auto track = parseReply(player, *reply->text, MainQueue::shared().now()))
                kept.push_back(std::move(*track));
        }
        // The desktop's players come after a Mac's two, in the order of their names.
        for (const auto& busName : desktop)
            if (auto track = query ? query(busName) : std::nullopt)
                kept.push_back(std::move(*track));
        // The first playing track wins, otherwise the first one found: with Spotify paused and a
        // desktop player playing, the desktop player is shown.
        std::optional<NowPlaying> choice;
        for (const NowPlaying& track : kept)
            if (track.isPlaying) {
                choice = track;
                break;
            }
        if (!choice && !kept.empty())
            choice = kept.front();
        MainQueue::shared().post([this, alive, choice] {
            if (alive.expired())
                return;
            // Must be cleared before the refresh() below, which would otherwise take this poll for
            // one still running and return.
            pollInFlight = false;
            if (choice != nowPlaying.get())
                nowPlaying = choice;
            updateArtwork(choice);
            if (pollAgain) {
                // A command went out while this poll ran: its answer may predate it.
                pollAgain = false;
                refresh();
            }
        });
    });
}

HttpRequest MediaStore::coverRequest(const std::string& url) {
    HttpRequest request;
    request.url = url;
    // The time and size limits keep a slow or endless answer from holding the request open or
    // filling memory.
    request.timeoutSeconds = coverTimeoutSeconds;
    request.maximumBodyBytes = maximumWebCoverBytes;
    return request;
}

void MediaStore::updateArtwork(const std::optional<NowPlaying>& track) {
    const std::optional<std::string> key = track ? std::optional(track->artworkKey()) : std::nullopt;
    // Each poll ends up here, so the same track must cost nothing.
    if (key == artworkKey)
        return;
    // Stored before loading starts, so later polls don't load the same cover twice and a late
    // answer can be matched against it. The old cover goes at once, so it never stands beside the
    // new title.
    artworkKey = key;
    artwork = std::nullopt;
    if (!track)
        return;
    std::weak_ptr<int> alive = lifetime;
    if (track->player == NowPlaying::Player::desktop && track->artworkURL &&
        track->artworkURL->starts_with("file://")) {
        // A cover the player keeps in a file of its own.
        queue->async([this, alive, key, path = fileURLPath(*track->artworkURL)] {
            // Only a plain file of a cover's size: a player may name anything.
            std::optional<std::string> data;
            auto info = FileSystem::fileInfo(path);
            if (info && info->isRegularFile && info->size <= maximumCoverBytes)
                if (auto bytes = FileSystem::readFile(path))
                    data = std::move(*bytes);
            MainQueue::shared().post([this, alive, key, data] {
                // The track may have changed while the file was read; a cover whose key is no
                // longer current is dropped.
                if (alive.expired() || !data || artworkKey != key)
                    return;
                artwork = data;
            });
        });
        return;
    }
    // Covers with a web address, from Spotify or a desktop player. The request doesn't use the
    // serial queue, so a slow server holds up no polls; an answer outside 200 to 299 leaves the
    // cover empty.
    if (track->player != NowPlaying::Player::music) {
        if (!track->artworkURL)
            return;
        deps.http->send(coverRequest(*track->artworkURL), [this, alive, key](HttpClient::Result result) {
            if (alive.expired() || !result || result->status < 200 || result->status > 299)
                return;
            if (artworkKey == key)
                artwork = result->body;
        });
        return;
    }
    // Music's script reports no address, so the image bytes are fetched by a second script, on the
    // queue where all scripts take turns.
    queue->async([this, alive, key, run = deps.runScript] {
        const auto reply = run("tell application \"Music\" to get raw data of artwork 1 of current track");
        std::optional<std::string> data = reply ? reply->data : std::nullopt;
        MainQueue::shared().post([this, alive, key, data] {
            if (alive.expired() || !data || artworkKey != key)
                return;
            artwork = data;
        });
    });
}

std::optional<MediaStore::Target> MediaStore::currentPlayer() const {
    // The shown track comes first, so a command reaches the player the user sees. Without one, a
    // running Spotify or Music is taken and then the first desktop player, so play can also start
    // a player that has no track yet.
    if (const auto& track = nowPlaying.get())
        return Target{track->player, track->busName};
    const auto players = runningPlayers();
    if (!players.empty())
        return Target{players.front(), ""};
    const auto desktop = deps.desktopPlayers ? deps.desktopPlayers() : std::vector<std::string>();
    if (!desktop.empty())
        return Target{NowPlaying::Player::desktop, desktop.front()};
    return std::nullopt;
}

void MediaStore::send(MediaCommand command) {
    const auto target = currentPlayer();
    if (!target)
        return;
    std::weak_ptr<int> alive = lifetime;
    // Runs on the queue once the command is done and hops to the main thread. The flag is set
    // before refresh(), which reads it to decide whether a poll already under way must be followed
    // by another.
    auto answered = [this, alive] {
        MainQueue::shared().post([this, alive] {
            if (alive.expired())
                return;
            wantsFreshPoll = true;
            refresh();
        });
    };
    if (target->player == NowPlaying::Player::desktop) {
        // The target is fixed when the command is given, so a track change while the job waits
        // does not redirect it.
        queue->async([target = *target, command, control = deps.commandDesktopPlayer, answered] {
            if (control)
                control(target.busName, command);
            answered();
        });
        return;
    }
    // For Spotify and the next track this gives: tell application "Spotify" to next track.
    const std::string source =
        "tell application \"" + NowPlaying::name(target->player) + "\" to " + std::string(rawValue(command));
    queue->async([source, run = deps.runScript, answered] {
        // The reply is ignored; the poll that follows shows what the command did.
        run(source);
        answered();
    });
}

void MediaStore::openPlayer() {
    const auto target = currentPlayer();
    if (!target)
        return;
    // A desktop player is raised through its bus name, the others are opened as apps. Either call
    // is made right here and not on the queue, so it doesn't wait behind a poll.
    if (target->player == NowPlaying::Player::desktop) {
        if (deps.raiseDesktopPlayer)
            deps.raiseDesktopPlayer(target->busName);
        return;
    }
    if (deps.openPlayer)
        deps.openPlayer(target->player);
}

} // namespace harbex::media
