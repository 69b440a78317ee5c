#include "Widgets/Media/MediaStore.h"

#include "Platform/SimulatedMediaPlayers.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace harbex::media {

std::string NowPlaying::name(Player player) { return player == Player::music ? "Music" : "Spotify"; }

std::string NowPlaying::bundleIdentifier(Player player) {
    return player == Player::music ? "com.apple.Music" : "com.spotify.client";
}

double NowPlaying::livePosition(Date now) const {
    double live = isPlaying ? position + (now - sampledAt) : position;
    live = std::max(live, 0.0);
    return std::min(live, duration);
}

std::string NowPlaying::time(double seconds) {
    // Whole seconds must fit an integer; anything else has no time to show.
    if (std::isnan(seconds) || seconds > 1e12)
        return "\u2014:\u2014";
    const long long n = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    char buffer[48];
    if (n < 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", n / 60, n % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", n / 3600, n / 60 % 60, n % 60);
    return buffer;
}

std::string NowPlaying::artworkKey() const { return name(player) + "|" + title + "|" + album; }

MediaStore& MediaStore::shared() {
    // The players here are those of the simulated world: they answer the same
    // scripts a Mac's players would, and run beside the workspace's apps.
    static MediaStore* store = new MediaStore(Dependencies{
        [](const std::string& source) -> std::optional<ScriptReply> {
            auto answer = SimulatedMediaPlayers::shared().run(source, MainQueue::shared().now().secondsSince1970);
            if (!answer)
                return std::nullopt;
            return ScriptReply{answer->text, answer->data};
        },
        [] {
            std::set<std::string> running = SimulatedMediaPlayers::shared().runningBundleIdentifiers();
            for (const auto& app : Workspace::shared().runningApplications.get())
                if (app && app->bundleIdentifier())
                    running.insert(*app->bundleIdentifier());
            return running;
        },
        nullptr,
        [](NowPlaying::Player player) {
            if (auto path = SimulatedMediaPlayers::shared().appPath(NowPlaying::name(player)))
                Workspace::shared().openApplication(SystemPaths::resolve(*path), OpenConfiguration{}, {});
        },
    });
    return *store;
}

MediaStore::MediaStore(Dependencies dependencies)
    : deps(std::move(dependencies)), queue(std::make_unique<SerialQueue>("Harbex.MediaStore")) {
    if (!deps.runScript)
        deps.runScript = [](const std::string&) { return std::optional<ScriptReply>(); };
    if (!deps.http)
        deps.http = &HttpClient::shared();
    refresh();
    std::weak_ptr<int> alive = lifetime;
    timer = MainQueue::shared().scheduleRepeating(pollInterval, 0, [this, alive] {
        if (!alive.expired())
            refresh();
    });
}

MediaStore::~MediaStore() { timer.invalidate(); }

void MediaStore::waitForScripts() {
    queue->sync([] {});
}

std::vector<NowPlaying::Player> MediaStore::runningPlayers() const {
    std::set<std::string> running;
    if (deps.runningBundleIdentifiers) {
        running = deps.runningBundleIdentifiers();
    } else {
        for (const auto& app : Workspace::shared().runningApplications.get())
            if (app && app->bundleIdentifier())
                running.insert(*app->bundleIdentifier());
    }
    std::vector<NowPlaying::Player> players;
    if (running.count(NowPlaying::bundleIdentifier(NowPlaying::Player::spotify)))
        players.push_back(NowPlaying::Player::spotify);
    if (running.count(NowPlaying::bundleIdentifier(NowPlaying::Player::music)))
        players.push_back(NowPlaying::Player::music);
    return players;
}

std::string MediaStore::queryScript(NowPlaying::Player player) {
    const std::string app = NowPlaying::name(player);
    std::string fields = "(name of t) & \"\u2016\" & (artist of t) & \"\u2016\" & (album of t) & \"\u2016\" & "
                         "((player state is playing) as text) & \"\u2016\" & ";
    if (player == NowPlaying::Player::spotify)
        fields += "((duration of t) / 1000) & \"\u2016\" & player position & \"\u2016\" & (artwork url of t)";
    else
        fields += "(duration of t) & \"\u2016\" & player position";
    return "tell application \"" + app + "\"\n" + "    if player state is stopped then return \"\"\n" +
           "    set t to current track\n" + "    return " + fields + "\n" + "end tell";
}

double MediaStore::number(std::string text) {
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
    while (true) {
        const std::size_t found = reply.find(sep, start);
        if (found == std::string::npos) {
            parts.push_back(reply.substr(start));
            break;
        }
        parts.push_back(reply.substr(start, found - start));
        start = found + sep.size();
    }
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
    const auto players = runningPlayers();
    if (players.empty()) {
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
        pollAgain = wantsFreshPoll || pollAgain;
        wantsFreshPoll = false;
        return;
    }
    wantsFreshPoll = false;
    pollInFlight = true;
    std::weak_ptr<int> alive = lifetime;
    queue->async([this, alive, players, run = deps.runScript] {
        std::vector<NowPlaying> kept;
        for (NowPlaying::Player player : players) {
            const auto reply = run(queryScript(player));
            if (!reply || !reply->text)
                continue;
            if (auto track = parseReply(player, *reply->text, MainQueue::shared().now()))
                kept.push_back(std::move(*track));
        }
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

void MediaStore::updateArtwork(const std::optional<NowPlaying>& track) {
    const std::optional<std::string> key = track ? std::optional(track->artworkKey()) : std::nullopt;
    if (key == artworkKey)
        return;
    artworkKey = key;
    artwork = std::nullopt;
    if (!track)
        return;
    std::weak_ptr<int> alive = lifetime;
    if (track->player == NowPlaying::Player::spotify) {
        if (!track->artworkURL)
            return;
        HttpRequest request;
        request.url = *track->artworkURL;
        deps.http->send(std::move(request), [this, alive, key](HttpClient::Result result) {
            if (alive.expired() || !result || result->status < 200 || result->status > 299)
                return;
            if (artworkKey == key)
                artwork = result->body;
        });
        return;
    }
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

std::optional<NowPlaying::Player> MediaStore::currentPlayer() const {
    if (const auto& track = nowPlaying.get())
        return track->player;
    const auto players = runningPlayers();
    if (players.empty())
        return std::nullopt;
    return players.front();
}

void MediaStore::send(const std::string& command) {
    const auto player = currentPlayer();
    if (!player)
        return;
    const std::string source = "tell application \"" + NowPlaying::name(*player) + "\" to " + command;
    std::weak_ptr<int> alive = lifetime;
    queue->async([this, alive, source, run = deps.runScript] {
        run(source);
        MainQueue::shared().post([this, alive] {
            if (alive.expired())
                return;
            wantsFreshPoll = true;
            refresh();
        });
    });
}

void MediaStore::openPlayer() {
    const auto player = currentPlayer();
    if (player && deps.openPlayer)
        deps.openPlayer(*player);
}

} // namespace harbex::media
