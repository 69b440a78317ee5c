#pragma once

#include "Foundation/Expected.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The music players of the simulated world ("Music", "Spotify"): what each
// plays, and their answers to the scripts a controller sends them. Positions
// move with the main queue's clock while a player plays; at the end of a track
// the next one starts. The application seeds it from the world file's
// "mediaPlayers"; tests set it up in code. Safe to use from any thread.
class SimulatedMediaPlayers {
public:
    struct Track {
        std::string title, artist, album;
        double duration = 0;                    // seconds
        std::optional<std::string> artworkPath; // Music: an image file (a Mac path)
        std::optional<std::string> artworkURL;  // Spotify: the cover's address
    };
    struct Player {
        std::string name;                   // the application's name, as scripts address it
        std::string bundleIdentifier;       // how running apps know it
        std::optional<std::string> appPath; // the bundle that opens it (a Mac path)
        std::vector<Track> tracks;
        std::size_t current = 0;
        bool playing = false;
        bool stopped = false;   // no current track at all
        double position = 0;    // seconds, at `positionAt`
        double positionAt = -1; // the main queue's clock, seconds since 1970; below 0: from the first question on
    };

    static SimulatedMediaPlayers& shared();

    SimulatedMediaPlayers() = default;
    SimulatedMediaPlayers(const SimulatedMediaPlayers&) = delete;
    SimulatedMediaPlayers& operator=(const SimulatedMediaPlayers&) = delete;

    // Reads the "mediaPlayers" array of a world file; players without a name are skipped.
    Status load(const std::string& worldFile);
    void setPlayers(std::vector<Player> players);
    std::vector<Player> players() const;

    std::set<std::string> runningBundleIdentifiers() const;
    std::optional<std::string> appPath(const std::string& playerName) const;

    // What a script sent to a player gives back: the track in the "‖"-separated
    // form, a command's empty answer, or the cover's bytes in `data`. Nothing
    // for a script no player understands or a player that is not running.
    struct Answer {
        std::optional<std::string> text;
        std::optional<std::string> data;
    };
    std::optional<Answer> run(const std::string& source, double now);

    // The latest scripts that reached the players, oldest first (tests).
    std::vector<std::string> received() const;
    static constexpr std::size_t maximumLog = 64;

private:
    Player* playerNamed(const std::string& name);
    static void advance(Player& player, double now);

    mutable std::mutex mutex;
    std::vector<Player> list;
    std::vector<std::string> log;
};

} // namespace harbex
