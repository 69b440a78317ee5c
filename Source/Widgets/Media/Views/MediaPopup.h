#pragma once

#include "UI/View.h"
#include "Widgets/Media/MediaStore.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// The media widget's popup: a large cover beside the track's texts, its
// progress in the store's 2-second steps, the player buttons and a button that
// opens the player. With nothing playing it says what the widget can show.
struct MediaPopup {
    std::optional<media::NowPlaying> nowPlaying;
    std::optional<std::string> artwork;
    std::function<void(media::MediaCommand)> send;
    std::function<void()> openPlayer;

    static MediaPopup from(media::MediaStore& store);
    // "−3:08": the time left, never below zero, after a U+2212 minus sign.
    static std::string remainingText(const media::NowPlaying& track);

    ui::View body() const;
};

} // namespace harbex
