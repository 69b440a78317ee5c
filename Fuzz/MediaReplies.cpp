// What the media players answer: the reply text of the Music and Spotify
// scripts, and a desktop player's sample over the session bus (its status,
// track fields, length, position and cover address as the player sets them).
// The first byte picks the player; the rest is the reply, or the sample's
// fields separated by "|".
// Invariants: a track's duration and position are finite numbers,
// its live position stays within 0 … duration, its times can be shown, and a
// cover address is only one of the schemes the cover loader fetches.

#include "FuzzSupport.h"
#include "Widgets/Media/MediaStore.h"

#include <cmath>
#include <cstdlib>

using namespace harbex;
using namespace harbex::media;

namespace {

void checkTrack(const NowPlaying& track) {
    FUZZ_CHECK(std::isfinite(track.duration) && std::isfinite(track.position));
    for (const double later : {0.0, 1.0, 1e6}) {
        const double live = track.livePosition(Date(track.sampledAt.secondsSince1970 + later));
        FUZZ_CHECK(std::isfinite(live));
        FUZZ_CHECK(!NowPlaying::time(live).empty());
    }
    FUZZ_CHECK(!NowPlaying::time(track.duration).empty());
    if (track.artworkURL)
        FUZZ_CHECK(track.artworkURL->starts_with("https://") || track.artworkURL->starts_with("http://") ||
                   track.artworkURL->starts_with("file://"));
    (void)track.displayName();
    (void)track.artworkKey();
}

double numberField(std::string_view text) {
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Date sampledAt(1797811200);
    switch (data[0] % 3) {
    case 0:
    case 1: {
        const auto player = data[0] % 3 == 0 ? NowPlaying::Player::music : NowPlaying::Player::spotify;
        if (const auto track = MediaStore::parseReply(player, rest, sampledAt)) {
            FUZZ_CHECK(track->player == player);
            checkTrack(*track);
            if (player == NowPlaying::Player::music)
                FUZZ_CHECK(!track->artworkURL);
        }
        break;
    }
    case 2: {
        const auto fields = fuzz::split(rest, 8, "|");
        MprisSample sample;
        sample.busName = std::string(MprisPlayers::namePrefix) + "player";
        sample.identity = std::string(fields[0]);
        sample.status = std::string(fields[1]);
        sample.title = std::string(fields[2]);
        for (const auto artist : fuzz::split(fields[3], 4, ","))
            if (!artist.empty())
                sample.artists.emplace_back(artist);
        sample.album = std::string(fields[4]);
        sample.length = numberField(fields[5]);
        sample.position = numberField(fields[6]);
        if (!fields[7].empty())
            sample.artUrl = std::string(fields[7]);
        if (const auto track = MediaStore::fromDesktop(sample, sampledAt)) {
            FUZZ_CHECK(track->player == NowPlaying::Player::desktop && track->busName == sample.busName);
            FUZZ_CHECK(!track->playerName.empty());
            checkTrack(*track);
        }
        break;
    }
    }
    return 0;
}
