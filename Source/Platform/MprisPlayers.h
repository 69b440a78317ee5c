#pragma once

#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"
#include "Platform/BusValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class DesktopBus;

// What a desktop media player says of itself and its track.
struct MprisSample {
    std::string busName;  // "org.mpris.MediaPlayer2.vlc"
    std::string identity; // the player's own name, "VLC media player"
    std::string status;   // "Playing", "Paused" or "Stopped"
    std::string title;
    std::vector<std::string> artists;
    std::string album;
    double length = 0;   // seconds; 0 when the player gives none
    double position = 0; // seconds
    std::optional<std::string> artUrl;
    bool canRaise = false;
};

// The media players of the desktop: every application that offers the media
// player interface on the session bus ("org.mpris.MediaPlayer2.*"). The list
// follows players as they come and go. Main thread, except `sample` and
// `command`, which wait for the player and are for the media store's queue.
class MprisPlayers {
public:
    static constexpr const char* namePrefix = "org.mpris.MediaPlayer2.";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";

    static MprisPlayers& shared();
    explicit MprisPlayers(DesktopBus& bus);
    ~MprisPlayers();
    MprisPlayers(const MprisPlayers&) = delete;
    MprisPlayers& operator=(const MprisPlayers&) = delete;

    // The players on the bus now, by bus name in order.
    std::vector<std::string> names() const { return {players.begin(), players.end()}; }
    // A player came or went.
    Signal<> changed;

    // The player's state and track; none when it does not answer.
    std::optional<MprisSample> sample(const std::string& busName);
    // "PlayPause", "Next" or "Previous"; false when the player refused or did not answer.
    bool command(const std::string& busName, const std::string& member);
    // Brings the player's window forward. A player that cannot raise itself
    // (CanRaise false) is handed to `cannotRaise` with the desktop file id of
    // its entry ("mpv.desktop", from DesktopEntry) on the main thread; one
    // that names no entry stays where it is.
    void raise(const std::string& busName, std::function<void(const std::string& desktopFileID)> cannotRaise = {});

    // Reads a sample from the properties of the two interfaces ("a{sv}" each).
    static MprisSample sampleFrom(const std::string& busName, const BusValue& root, const BusValue& player);

private:
    DesktopBus& bus;
    std::set<std::string> players;
    Subscription ownerChanges;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
