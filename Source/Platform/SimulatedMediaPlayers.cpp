/*
 * Stands in for scriptable music applications by answering the text of scripts instead of running
 * them. A script passed to run() is logged, matched to a player by the application it names, and
 * answered after that player's position has been brought up to the caller's clock. What it asks is
 * decided by searching for a few fixed phrases. The player list and the log share one
 * non-recursive mutex: the public methods that touch them take it, while playerNamed() and
 * advance() expect it to be held already.
 */
#include "Platform/SimulatedMediaPlayers.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Platform/SystemPaths.h"

#include <cmath>
#include <sstream>

namespace harbex {

namespace {

const std::string separator = "\u2016";

// The application a script names: `tell application "Music" …`.
std::optional<std::string> addressee(const std::string& source) {
    // The first quoted name after the marker counts, so a script addressing two applications goes
    // to the first. A missing closing quote gives none.
    const std::string marker = "tell application \"";
    const auto start = source.find(marker);
    if (start == std::string::npos)
        return std::nullopt;
    const auto from = start + marker.size();
    const auto end = source.find('"', from);
    if (end == std::string::npos)
        return std::nullopt;
    return source.substr(from, end - from);
}

std::string numberText(double value) {
    std::ostringstream out;
    // Ten significant digits instead of the stream's default six: 1234.5678 stays whole rather
    // than becoming 1234.57. Trailing zeros are dropped, so 215.0 is written as 215.
    out.precision(10);
    out << value;
    return out.str();
}

} // namespace

SimulatedMediaPlayers& SimulatedMediaPlayers::shared() {
    // Built once, on first use, and never deleted, so it stays usable while other statics are
    // destroyed at exit. A world file that fails to load leaves the player list empty.
    static SimulatedMediaPlayers* players = [] {
        auto* made = new SimulatedMediaPlayers();
        if (auto file = SystemPaths::worldFile())
            (void)made->load(*file);
        return made;
    }();
    return *players;
}

Status SimulatedMediaPlayers::load(const std::string& worldFile) {
    auto text = FileSystem::readFile(worldFile);
    if (!text)
        return makeError("The world file “" + worldFile + "” can’t be read: " + text.error().message);
    auto json = parseJsonObject(*text);
    if (!json)
        return makeError("The world file “" + worldFile + "” is not a JSON object.");
    // The players are gathered in a local list and swapped in at the end, so an unreadable file
    // leaves the present ones untouched, and the mutex is not held while parsing.
    std::vector<Player> players;
    if (auto it = json->find("mediaPlayers"); it != json->end() && it->is_array()) {
        for (const auto& entry : *it) {
            if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
                continue;
            Player player;
            player.name = entry["name"].get<std::string>();
            player.bundleIdentifier = entry.value("bundleIdentifier", std::string());
            if (entry.contains("appPath") && entry["appPath"].is_string())
                player.appPath = entry["appPath"].get<std::string>();
            player.playing = entry.value("playing", false);
            player.stopped = entry.value("stopped", false);
            player.position = entry.value("position", 0.0);
            // The index is not checked against the track count here; advance() and run() reduce it
            // modulo that count before using it.
            player.current = entry.value("current", std::size_t(0));
            if (auto tracks = entry.find("tracks"); tracks != entry.end() && tracks->is_array()) {
                for (const auto& t : *tracks) {
                    if (!t.is_object())
                        continue;
                    Track track;
                    track.title = t.value("title", std::string());
                    track.artist = t.value("artist", std::string());
                    track.album = t.value("album", std::string());
                    track.duration = t.value("duration", 0.0);
                    if (t.contains("artwork") && t["artwork"].is_string())
                        track.artworkPath = t["artwork"].get<std::string>();
                    if (t.contains("artworkURL") && t["artworkURL"].is_string())
                        track.artworkURL = t["artworkURL"].get<std::string>();
                    player.tracks.push_back(std::move(track));
                }
            }
            // Without tracks there is nothing to be current, so the player counts as stopped
            // whatever the file says.
            if (player.tracks.empty())
                player.stopped = true;
            players.push_back(std::move(player));
        }
    }
    std::lock_guard lock(mutex);
    list = std::move(players);
    return {};
}

// Clears the log too, unlike load(), so received() then starts afresh.
void SimulatedMediaPlayers::setPlayers(std::vector<Player> players) {
    std::lock_guard lock(mutex);
    list = std::move(players);
    log.clear();
}

// A copy whose positions are as of each player's positionAt; reading it does not advance them.
std::vector<SimulatedMediaPlayers::Player> SimulatedMediaPlayers::players() const {
    std::lock_guard lock(mutex);
    return list;
}

// Paused and stopped players count as running too; only those without a bundle identifier are left
// out.
std::set<std::string> SimulatedMediaPlayers::runningBundleIdentifiers() const {
    std::lock_guard lock(mutex);
    std::set<std::string> running;
    for (const Player& player : list)
        if (!player.bundleIdentifier.empty())
            running.insert(player.bundleIdentifier);
    return running;
}

// None means either that no player has this name or that the player has no path.
std::optional<std::string> SimulatedMediaPlayers::appPath(const std::string& playerName) const {
    std::lock_guard lock(mutex);
    for (const Player& player : list)
        if (player.name == playerName)
            return player.appPath;
    return std::nullopt;
}

std::vector<std::string> SimulatedMediaPlayers::received() const {
    std::lock_guard lock(mutex);
    return log;
}

// The pointer leads into the list, which load() and setPlayers() replace, so it is good only while
// the mutex is held. With duplicate names the first one wins.
SimulatedMediaPlayers::Player* SimulatedMediaPlayers::playerNamed(const std::string& name) {
    for (Player& player : list)
        if (player.name == name)
            return &player;
    return nullptr;
}

// Brings the position up to `now`, moving on to the next tracks (and round
// to the first) as each one ends.
void SimulatedMediaPlayers::advance(Player& player, double now) {
    // A world file's player starts playing when it is first asked, not in 1970.
    if (player.positionAt < 0 || !std::isfinite(player.positionAt))
        player.positionAt = now;
    // A paused player skips this block but still gets the new timestamp below, so the time spent
    // paused is not added once it plays again.
    if (player.playing && !player.stopped && !player.tracks.empty()) {
        // A clock that has gone backwards adds nothing.
        player.position += std::max(0.0, now - player.positionAt);
        // Where the album stands, round after round; then which track that is.
        double album = 0, before = 0;
        player.current %= player.tracks.size();
        for (std::size_t i = 0; i < player.tracks.size(); ++i) {
            if (i == player.current)
                before = album;
            album += std::max(0.0, player.tracks[i].duration);
        }
        // An album with no total length is left out, since fmod by zero has no usable result.
        if (album > 0 && player.position >= player.tracks[player.current].duration) {
            // With tracks of 100, 200 and 50 s, the second one current and the position at 260,
            // this is fmod(100 + 260, 350) = 10, which is 10 s into the first track.
            double at = std::fmod(before + player.position, album);
            player.current = 0;
            // Stops at the last track at the latest, so the index stays valid. Tracks of zero
            // length are passed over unless they come last.
            while (player.current + 1 < player.tracks.size() &&
                   at >= std::max(0.0, player.tracks[player.current].duration)) {
                at -= std::max(0.0, player.tracks[player.current].duration);
                ++player.current;
            }
            player.position = at;
        }
    }
    player.positionAt = now;
}

std::optional<SimulatedMediaPlayers::Answer> SimulatedMediaPlayers::run(const std::string& source, double now) {
    std::lock_guard lock(mutex);
    // Logged before the player is looked up, so received() also shows scripts that address no
    // known player.
    log.push_back(source);
    // The application asks every 2 s for as long as it runs: keep only the latest.
    if (log.size() > maximumLog)
        log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() - maximumLog));
    const auto name = addressee(source);
    Player* player = name ? playerNamed(*name) : nullptr;
    if (!player)
        return std::nullopt;
    // Must come before any answer or command: replies then carry the present position, and a
    // position reset to 0 below counts from now.
    advance(*player, now);
    const bool hasTrack = !player->stopped && !player->tracks.empty();
    // The modulo is needed because advance() brings the index into range only for a player that is
    // playing.
    const Track* track = hasTrack ? &player->tracks[player->current % player->tracks.size()] : nullptr;

    // Commands must stand at the very end of the script; even a trailing line break keeps them
    // from matching.
    auto endsWith = [&source](const std::string& tail) {
        return source.size() >= tail.size() && source.compare(source.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (source.find("raw data of artwork") != std::string::npos) {
        if (!track || !track->artworkPath)
            return std::nullopt;
        auto bytes = FileSystem::readFile(SystemPaths::resolve(*track->artworkPath));
        if (!bytes)
            return std::nullopt;
        return Answer{std::nullopt, *bytes};
    }
    if (source.find("set t to current track") != std::string::npos) {
        // Empty text says that the player runs but has no track, as distinct from no answer at
        // all.
        if (!track)
            return Answer{std::string(), std::nullopt};
        std::string reply = track->title + separator + track->artist + separator + track->album + separator +
                            (player->playing ? "true" : "false") + separator + numberText(track->duration) + separator +
                            numberText(player->position);
        // Spotify's reply has a seventh field, the cover's address. Without one it holds
        // AppleScript's own words for no value, so the field count stays the same.
        if (player->name == "Spotify")
            reply += separator + track->artworkURL.value_or("missing value");
        return Answer{reply, std::nullopt};
    }
    if (endsWith(" to playpause")) {
        // Without a track the command is still answered, but changes nothing.
        if (hasTrack)
            player->playing = !player->playing;
        return Answer{std::string(), std::nullopt};
    }
    if (endsWith(" to next track") || endsWith(" to previous track")) {
        if (hasTrack) {
            const std::size_t count = player->tracks.size();
            // Like a player's back button: past the first seconds it starts the track again.
            if (endsWith(" to previous track") && player->position > 3)
                player->position = 0;
            else {
                // The count is added before subtracting because the index is unsigned: from track
                // 0 of 3, going back gives (0 + 3 - 1) % 3 = 2.
                player->current =
                    endsWith(" to next track") ? (player->current + 1) % count : (player->current + count - 1) % count;
                player->position = 0;
            }
        }
        return Answer{std::string(), std::nullopt};
    }
    return std::nullopt;
}

} // namespace harbex
